// The MIDI input functions against the injecting test devices: the device table,
// the documented results, the callback's messages and the turning of byte
// streams into short messages.
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace {

// Feeds bytes and short messages into test inputs and checks what the midiIn functions return and
// what the callback receives. The fixture installs three inputs before each test and empties
// Calls, the list that Record fills and the tests read. Data gets through only between a start and
// the next stop, reset or close, so the usual path is open, start, inject, compare, close. The
// tests read Calls right after injecting and so count on the callback having run by then.
const char LongName[] = "An input whose name is longer than thirty-one characters";

// One callback call with its arguments as they came. For MIM_DATA, param1 is the packed message
// and param2 its time in milliseconds.
struct Call {
    HMIDIIN handle;
    UINT message;
    DWORD_PTR instance, param1, param2;
};

// Global because the callback gets no pointer to the fixture. It outlives a single test, so it has
// to be emptied before each use.
std::vector<Call> Calls;

// Notes opens and closes as well as data, so a test can check the whole sequence. Its parameters
// have to fit the callback type, as the cast to DWORD_PTR at the open hides a mismatch from the
// compiler.
void CALLBACK Record(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
{
    Calls.push_back({handle, message, instance, param1, param2});
}

// Picks the messages out of Calls in order of arrival, leaving out MIM_OPEN and MIM_CLOSE.
std::vector<DWORD> DataReceived()
{
    std::vector<DWORD> data;
    for (const Call &call : Calls)
        if (call.message == MIM_DATA)
            data.push_back((DWORD)call.param1);
    return data;
}

class MidiIn : public testing::Test {
protected:
    // Inputs 0 and 1 open, while 2 is listed but refuses with MMSYSERR_ALLOCATED.
    void SetUp() override
    {
        TestMidiSetup setup;
        setup.inputs = {{"Keyboard", MMSYSERR_NOERROR}, {LongName, MMSYSERR_NOERROR}, {"Busy", MMSYSERR_ALLOCATED}};
        UseTestMidiDevices(setup);
        Calls.clear();
    }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failed open the test goes on with a null handle. The 77 is an arbitrary instance
    // value for the callback to hand back.
    HMIDIIN OpenStarted(int device = 0)
    {
        HMIDIIN in = nullptr;
        EXPECT_EQ(midiInOpen(&in, device, (DWORD_PTR)Record, 77, CALLBACK_FUNCTION), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(midiInStart(in), (MMRESULT)MMSYSERR_NOERROR);
        return in;
    }
};

const HMIDIIN Garbage = (HMIDIIN)0x1234;

} // namespace

TEST_F(MidiIn, DeviceTableAndCapabilities)
{
    ASSERT_EQ(midiInGetNumDevs(), 3u);
    MIDIINCAPSA caps;
    memset(&caps, 0x55, sizeof caps);
    ASSERT_EQ(midiInGetDevCapsA(0, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Keyboard");
    ASSERT_EQ(midiInGetDevCapsA(1, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, std::string(LongName).substr(0, 31).c_str());
    // No mapper on the input side: -1 is just an id no device has.
    EXPECT_EQ(midiInGetDevCapsA(3, &caps, sizeof caps), (MMRESULT)MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiInGetDevCapsA((UINT_PTR)-1, &caps, sizeof caps), (MMRESULT)MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiInGetDevCapsA(0, nullptr, sizeof caps), (MMRESULT)MMSYSERR_INVALPARAM);
    // A short structure gets what fits.
    char small[6];
    // Only 4 of the 6 bytes are offered. The fifth keeping its 0x55 shows that the copy stops at
    // the given size.
    memset(small, 0x55, sizeof small);
    ASSERT_EQ(midiInGetDevCapsA(0, (LPMIDIINCAPSA)small, 4), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(small[4], 0x55);
}

TEST_F(MidiIn, DocumentedResults)
{
    HMIDIIN in = Garbage;
    struct Case {
        const char *what;
        // Null only in the first row. The other rows share `in`, which is set to Garbage before
        // each call.
        LPHMIDIIN handle;
        UINT id;
        DWORD_PTR callback;
        DWORD flags;
        MMRESULT expected;
    } cases[] = {
        {"no handle pointer", nullptr, 0, (DWORD_PTR)Record, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},
        {"window callback", &in, 0, 1, CALLBACK_WINDOW, MMSYSERR_INVALFLAG},
        {"unknown flag", &in, 0, (DWORD_PTR)Record, CALLBACK_FUNCTION | 0x100, MMSYSERR_INVALFLAG},
        {"function without function", &in, 0, 0, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},
        {"id past the devices", &in, 3, (DWORD_PTR)Record, CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
        {"id -1", &in, (UINT)-1, (DWORD_PTR)Record, CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
        {"device refuses", &in, 2, (DWORD_PTR)Record, CALLBACK_FUNCTION, MMSYSERR_ALLOCATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        in = Garbage;
        EXPECT_EQ(midiInOpen(c.handle, c.id, c.callback, 0, c.flags), c.expected);
        if (c.handle) {
            EXPECT_EQ(in, nullptr);
        }
    }
    // The four functions have the same signature, so one loop can try the bad handle on each.
    for (auto function : {midiInStart, midiInStop, midiInReset, midiInClose})
        EXPECT_EQ(function(Garbage), (MMRESULT)MMSYSERR_INVALHANDLE);

    HMIDIIN first = OpenStarted(), second = Garbage;
    // Input 0 opens without trouble by itself, so this refusal comes from `first` still holding
    // it.
    EXPECT_EQ(midiInOpen(&second, 0, (DWORD_PTR)Record, 0, CALLBACK_FUNCTION), (MMRESULT)MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(midiInClose(first), (MMRESULT)MMSYSERR_NOERROR);
    // A closed handle stays invalid, even after the device is opened again.
    HMIDIIN again = nullptr;
    // A null callback is fine with CALLBACK_NULL, although CALLBACK_FUNCTION refused it above.
    ASSERT_EQ(midiInOpen(&again, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_NE(again, first);
    for (auto function : {midiInStart, midiInStop, midiInReset, midiInClose})
        EXPECT_EQ(function(first), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInStart(again), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_TRUE(InjectMidiShortMsg(0, 0x403C90)); // no callback to call: nothing happens
    EXPECT_EQ(midiInClose(again), (MMRESULT)MMSYSERR_NOERROR);
    // Injection reports whether the input is open: true above even without a callback, false once
    // closed.
    EXPECT_FALSE(InjectMidiShortMsg(0, 0x403C90));
    // Starts and refused opens leave no entry, so just the two successful openings and their
    // closes remain.
    EXPECT_EQ(RecordedMidiInputCalls(), (std::vector<std::string>{"0 open", "0 close", "0 open", "0 close"}));
}

// The thread that opens an input plays what comes in: it gets ahead of the
// processes at the normal priority (here, as root, by itself; a desktop user's
// through rtkit, tested with the requests in realtime_test).
TEST_F(MidiIn, TheOpeningThreadGetsAheadOfNormalProcesses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may raise a thread's priority itself";
    // On Linux the nice value belongs to the thread, so the raised priority ends with this one and
    // does not leak into later tests.
    std::thread opener([] {
        // Starts from the normal nice value, so that the -10 found below can come only from the
        // open. Lower values run ahead of higher ones.
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 0), 0);
        HMIDIIN in = nullptr;
        ASSERT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), -10);
        midiInClose(in);
    });
    opener.join();
}

TEST_F(MidiIn, CallbackSeesOpenDataOnlyWhileStartedAndClose)
{
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 1, (DWORD_PTR)Record, 77, CALLBACK_FUNCTION), (MMRESULT)MMSYSERR_NOERROR);
    InjectMidiShortMsg(1, 0x403C90); // before the start: dropped
    ASSERT_EQ(midiInStart(in), (MMRESULT)MMSYSERR_NOERROR);
    InjectMidiShortMsg(1, 0x643C90);
    InjectMidiShortMsg(1, 0x05C0);
    ASSERT_EQ(midiInStop(in), (MMRESULT)MMSYSERR_NOERROR);
    InjectMidiShortMsg(1, 0x3C80); // stopped: dropped
    ASSERT_EQ(midiInStart(in), (MMRESULT)MMSYSERR_NOERROR);
    InjectMidiShortMsg(1, 0x403E90);
    ASSERT_EQ(midiInReset(in), (MMRESULT)MMSYSERR_NOERROR);
    InjectMidiShortMsg(1, 0x3E80); // reset stops too
    ASSERT_EQ(midiInClose(in), (MMRESULT)MMSYSERR_NOERROR);

    std::vector<UINT> kinds;
    // The open and close calls have to carry the same handle and instance as the data. MIM_OPEN
    // must therefore already know the handle that midiInOpen gives back.
    for (const Call &call : Calls) {
        kinds.push_back(call.message);
        EXPECT_EQ(call.handle, in);
        EXPECT_EQ(call.instance, 77u);
    }
    // Six messages were injected and three arrive. The dropped ones are not delivered late by the
    // next start, and MIM_CLOSE comes even though the input was stopped.
    EXPECT_EQ(kinds, (std::vector<UINT>{MIM_OPEN, MIM_DATA, MIM_DATA, MIM_DATA, MIM_CLOSE}));
    EXPECT_EQ(DataReceived(), (std::vector<DWORD>{0x643C90, 0x05C0, 0x403E90}));
    // The second parameter is the time in milliseconds since the start: small and in order.
    EXPECT_LE(Calls[1].param2, Calls[2].param2);
    // Index 0 is the open, so 3 is the message after the second start. The bound is wide enough
    // for a slow machine.
    EXPECT_LT(Calls[3].param2, 10000u);
}

// Bytes as a port delivers them, split in any way, and the short messages the
// callback gets from them.
TEST_F(MidiIn, ByteStreamsBecomeShortMessages)
{
    typedef std::vector<unsigned char> Bytes;
    struct Case {
        const char *what;
        // Each piece is injected by its own call, so a message begun in one has to be finished by
        // the next.
        std::vector<Bytes> pieces;
        // Packed with the status lowest: 0x90, 60, 100 becomes 0x643C90. With running status the
        // pair 62, 0 then gives 0x3E90. A clock byte inside a note comes out first, as the note is
        // not yet complete.
        std::vector<DWORD> expected;
    } cases[] = {
        {"note on and off", {{0x90, 60, 100, 0x80, 60, 64}}, {0x643C90, 0x403C80}},
        {"running status", {{0x90, 60, 100, 62, 0, 64, 90}}, {0x643C90, 0x3E90, 0x5A4090}},
        {"split anywhere", {{0x90}, {60}, {100, 62}, {0}}, {0x643C90, 0x3E90}},
        {"two-byte messages", {{0xC0, 5, 7, 0xD3, 40}}, {0x05C0, 0x07C0, 0x28D3}},
        {"real-time inside a message", {{0x90, 0xF8, 60, 0xFE, 100}}, {0xF8, 0xFE, 0x643C90}},
        {"undefined real-time bytes", {{0xF9, 0xFD, 0x90, 60, 100}}, {0x643C90}},
        {"system exclusive skipped", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 60, 1}}, {0x13C90}},
        {"exclusive split, clock inside", {{0xF0, 0x43, 0x10}, {0xF8, 0x4C, 0xF7}, {0x80, 60, 0}}, {0xF8, 0x3C80}},
        {"exclusive cut short by a status", {{0xF0, 1, 2, 0x90, 60, 100}}, {0x643C90}},
        {"exclusive ends running status", {{0x90, 60, 100, 0xF0, 0xF7, 62, 100}}, {0x643C90}},
        {"stray data bytes", {{60, 100, 0xF7, 61, 0x90, 62, 1}}, {0x13E90}},
        {"system common", {{0xF2, 0x10, 0x20, 0xF3, 4, 0xF6, 0xF1, 0x31}}, {0x2010F2, 0x04F3, 0xF6, 0x31F1}},
        {"system common ends running status", {{0x90, 60, 100, 0xF6, 62, 100}}, {0x643C90, 0xF6}},
        {"undefined system common", {{0xF4, 1, 0xF5, 2, 3, 0xB0, 123, 0}}, {0x7BB0}},
        {"status cut short", {{0x90, 60, 0x80, 61, 0}}, {0x3D80}},
        {"nothing", {{}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Calls.clear();
        // Opened anew for each row, so no row builds on a status or half a message from the one
        // before.
        HMIDIIN in = OpenStarted();
        for (const Bytes &piece : c.pieces)
            ASSERT_TRUE(InjectMidiBytes(0, piece));
        EXPECT_EQ(DataReceived(), c.expected);
        midiInClose(in);
    }
}

TEST_F(MidiIn, ResetForgetsHalfAMessage)
{
    HMIDIIN in = OpenStarted();
    // One whole note, then a note-on for 62 that still lacks its velocity.
    InjectMidiBytes(0, {0x90, 60, 100, 0x90, 62});
    midiInReset(in);
    midiInStart(in);
    // The leading 100 would complete note 62 as 0x643E90 had the reset kept the half. Without a
    // status it is dropped, and 66, 100 then runs on the new 0x90.
    InjectMidiBytes(0, {100, 0x90, 64, 100, 66, 100});
    // Stopping keeps the running status of the port; a reset does not.
    midiInStop(in);
    midiInStart(in);
    // No status byte here: 67, 100 becomes 0x644390 only because 0x90 outlasted the stop.
    InjectMidiBytes(0, {67, 100});
    EXPECT_EQ(DataReceived(), (std::vector<DWORD>{0x643C90, 0x644090, 0x644290, 0x644390}));
    midiInClose(in);
}
