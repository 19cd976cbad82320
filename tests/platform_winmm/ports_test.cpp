// System MIDI ports: a private JACK server (dummy driver) with one MIDI input
// port of this test as the receiver, seen by the layer as an output device.
#include "testing/midi_testing.h"

#include <rtmidi/RtMidi.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

typedef std::vector<unsigned char> Bytes;

// RtMidi reports through the callback instead of throwing once one is set.
void NoteFailure(RtMidiError::Type type, const std::string &, void *failed)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        *static_cast<bool *>(failed) = true;
}

class JackServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v jackd >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "jackd is not installed (Debian: jackd2)";
        std::string name = "velorin-test-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        server = fork();
        if (server == 0) {
            int none = open("/dev/null", O_RDWR);
            dup2(none, 1);
            dup2(none, 2);
            execlp("jackd", "jackd", "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256", (char *)nullptr);
            _exit(127);
        }
        // The receiving port appears once the server takes clients.
        for (int i = 0; i < 100 && !receiver; i++) {
            try {
                std::unique_ptr<RtMidiIn> in(new RtMidiIn(RtMidi::UNIX_JACK, "VelorinTest"));
                bool failed = false;
                in->setErrorCallback(NoteFailure, &failed);
                in->openVirtualPort("receiver");
                if (!failed)
                    receiver = std::move(in);
            } catch (const RtMidiError &) {
            }
            if (!receiver)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(receiver) << "the JACK server did not start";
    }

    void TearDown() override
    {
        receiver.reset();
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    // The messages that arrived within a moment, in order.
    std::vector<Bytes> Received(size_t expected)
    {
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

    pid_t server = 0;
    std::unique_ptr<RtMidiIn> receiver;
};

} // namespace

TEST_F(JackServer, PortIsListedOpenedAndPlayed)
{
    UINT count = midiOutGetNumDevs();
    UINT found = count;
    MIDIOUTCAPSA caps;
    for (UINT id = 0; id < count; id++)
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::string(caps.szPname) == "VelorinTest:receiver")
            found = id;
    ASSERT_LT(found, count) << "the receiving port is not among " << count << " devices";
    EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);

    HMIDIOUT out = nullptr, second = (HMIDIOUT)0x1234;
    ASSERT_EQ(midiOutOpen(&out, found, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutOpen(&second, found, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    midiOutShortMsg(out, 0x05C0);
    midiOutShortMsg(out, 0x7F3C90);
    midiOutShortMsg(out, 0x3C90);
    midiOutShortMsg(out, 0x7F4090);
    EXPECT_EQ(Received(4), (std::vector<Bytes>{{0xC0, 0x05}, {0x90, 0x3C, 0x7F}, {0x90, 0x3C, 0x00}, {0x90, 0x40, 0x7F}}));

    ASSERT_EQ(midiOutReset(out), (MMRESULT)MMSYSERR_NOERROR);
    std::vector<Bytes> expected = {{0x80, 0x40, 0x00}};
    for (unsigned char channel = 0; channel < 16; channel++)
        expected.push_back({(unsigned char)(0xB0 | channel), 123, 0});
    EXPECT_EQ(Received(expected.size()), expected);
    EXPECT_EQ(midiOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
}
