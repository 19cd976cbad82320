// System MIDI ports: a private JACK server (dummy driver) with ports of this
// test on the other end, seen by the layer as output and input devices.
#include "testing/midi_testing.h"
#include "tests/support/jack_server.h"

#include <rtmidi/RtMidi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

typedef std::vector<unsigned char> Bytes;

class JackPorts : public testing::Test {
protected:
    // A failed assertion here leaves receiver and sender null; googletest then skips the test body
    // but still runs TearDown, where reset() on a null pointer does nothing.
    void SetUp() override
    {
        std::string failure = server.Start();
        ASSERT_EQ(failure, "");
        // Created only now: RtMidi's JACK ports crash when no server runs.
        receiver.reset(new RtMidiIn(RtMidi::UNIX_JACK, "VelorinTest"));
        receiver->openVirtualPort("receiver");
        sender.reset(new RtMidiOut(RtMidi::UNIX_JACK, "VelorinKeys"));
        sender->openVirtualPort("keyboard");
    }

    void TearDown() override
    {
        receiver.reset();
        sender.reset();
        server.Stop();
    }

    // The messages that arrived within a moment, in order.
    std::vector<Bytes> Received(size_t expected)
    {
        // Polls until the expected number is reached or 3 seconds pass, so a missing message shows
        // as a short list. Surplus messages stay queued for the next call.
        std::vector<Bytes> messages;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (messages.size() < expected && std::chrono::steady_clock::now() < until) {
            Bytes message;
            receiver->getMessage(&message);
            if (message.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else
                messages.push_back(message);
        }
        return messages;
    }

    // When no name matches, the returned count is one past the last id, so the caller's open fails
    // instead of reaching some other device.
    UINT OutputNamed(const std::string &name)
    {
        UINT count = midiOutGetNumDevs();
        MIDIOUTCAPSA caps;
        for (UINT id = 0; id < count; id++)
            if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.szPname == name) {
                EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
                return id;
            }
        ADD_FAILURE() << name << " is not among " << count << " output devices";
        return count;
    }

    TestJackServer server;
    std::unique_ptr<RtMidiIn> receiver;
    std::unique_ptr<RtMidiOut> sender;
};

// Guards InputData, which the callback fills on another thread. Nothing here empties the vector,
// so a further test using KeepData must clear it first.
std::mutex InputLock;
std::vector<DWORD> InputData;

void CALLBACK KeepData(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    std::lock_guard<std::mutex> lock(InputLock);
    if (message == MIM_DATA)
        InputData.push_back((DWORD)param1);
}

} // namespace

TEST_F(JackPorts, OutputPortIsListedOpenedAndPlayed)
{
    UINT found = OutputNamed("VelorinTest:receiver");
    // second starts non-null so that the check below shows a refused open setting the handle to
    // null.
    HMIDIOUT out = nullptr, second = (HMIDIOUT)0x1234;
    ASSERT_EQ(midiOutOpen(&out, found, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutOpen(&second, found, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    // The status sits in the low byte: 0x05C0 arrives as C0 05, and 0x7F3C90 as 90 3C 7F.
    midiOutShortMsg(out, 0x05C0);
    midiOutShortMsg(out, 0x7F3C90);
    // Velocity 0 ends note 0x3C, so after the next line only 0x40 is still held.
    midiOutShortMsg(out, 0x3C90);
    midiOutShortMsg(out, 0x7F4090);
    EXPECT_EQ(Received(4), (std::vector<Bytes>{{0xC0, 0x05}, {0x90, 0x3C, 0x7F}, {0x90, 0x3C, 0x00}, {0x90, 0x40, 0x7F}}));

    ASSERT_EQ(midiOutReset(out), (MMRESULT)MMSYSERR_NOERROR);
    // Reset owes a note-off for 0x40 alone, then controller 123 (all notes off) on each of the 16
    // channels, B0 7B 00 to BF 7B 00: 17 messages.
    std::vector<Bytes> expected = {{0x80, 0x40, 0x00}};
    for (unsigned char channel = 0; channel < 16; channel++)
        expected.push_back({(unsigned char)(0xB0 | channel), 123, 0});
    EXPECT_EQ(Received(expected.size()), expected);
    EXPECT_EQ(midiOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
}

// An unplugged device: the port the layer plays into disappears in the middle.
TEST_F(JackPorts, OutputPortThatGoesAwayReportsItsError)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, OutputNamed("VelorinTest:receiver"), 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(Received(1).size(), 1u);
    receiver.reset();
    MMRESULT result = MMSYSERR_NOERROR;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The loss need not be noticed at once, so sends may still succeed for a while: retry every 10
    // ms, for 3 seconds at most, until one fails.
    while (result == MMSYSERR_NOERROR && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = midiOutShortMsg(out, 0x3C90);
    }
    EXPECT_EQ(result, (MMRESULT)MMSYSERR_NODRIVER);
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3E90), (MMRESULT)MMSYSERR_NODRIVER); // and stays gone
    EXPECT_EQ(midiOutReset(out), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
    // Opened again, the device that is gone fails to open.
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MIDIERR_NODEVICE);
}

TEST_F(JackPorts, InputPortReachesTheCallbackOnItsThread)
{
    UINT count = midiInGetNumDevs(), found = count;
    MIDIINCAPSA caps;
    for (UINT id = 0; id < count; id++)
        if (midiInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::string(caps.szPname) == "VelorinKeys:keyboard")
            found = id;
    ASSERT_LT(found, count) << "the keyboard port is not among " << count << " input devices";
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, found, (DWORD_PTR)KeepData, 0, CALLBACK_FUNCTION), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), (MMRESULT)MMSYSERR_NOERROR);
    // RtMidi connects the port at open; give JACK a cycle to make the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Four messages go out but three are awaited: the system exclusive one is no short message, so
    // it must not appear as MIM_DATA. {0x90, 60, 100} comes back packed as 0x643C90.
    std::vector<Bytes> sent = {{0x90, 60, 100}, {0xF8}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x80, 60, 64}};
    for (Bytes &message : sent)
        sender->sendMessage(&message);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        {
            // The inner scope releases the lock before the sleep; otherwise the callback could
            // hardly get in to add its data.
            std::lock_guard<std::mutex> lock(InputLock);
            if (InputData.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // InputLock is taken only after the close: KeepData locks it for every notification, so
    // holding it across these calls could deadlock with a callback.
    ASSERT_EQ(midiInStop(in), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiInReset(in), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiInClose(in), (MMRESULT)MMSYSERR_NOERROR);
    std::lock_guard<std::mutex> lock(InputLock);
    EXPECT_EQ(InputData, (std::vector<DWORD>{0x643C90, 0xF8, 0x403C80}));
}

// libjack starts a server unless told not to; the layer tells it through the
// open option, never through the environment, which other threads may be reading.
TEST(PortsEnvironment, ListingLeavesTheEnvironmentAlone)
{
    // Removed first, so that finding it still unset at the end shows that neither listing call put
    // it there.
    unsetenv("JACK_NO_START_SERVER");
    midiOutGetNumDevs();
    midiInGetNumDevs();
    EXPECT_EQ(getenv("JACK_NO_START_SERVER"), nullptr);
}
