// The MIDI output functions against the recording test devices: the device
// table, capabilities, opening, sending, resetting and closing.
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

// Drives the midiOut functions against test devices that record what reaches them, then compares
// the returned codes and the recorded events. A test first installs its device table with
// UseTestMidiDevices, or names a log file and outputs in the environment, then opens, sends and
// closes through handles. Recorded events carry the port's id, or -1 for the mapper. The record
// builds up from call to call, so the tests clear it where only the events of the next step should
// count.
const char LongName[] = "A port whose name is longer than thirty-one characters";

// Ids follow the list order, 0 to 3, and the second value is the code that an open of that port
// returns. Ports 0 and 1 open, 2 and 3 refuse, yet all four count as devices. The mapper is left
// at its default, which the tests using this table need to be present.
TestMidiSetup ThreePorts()
{
    TestMidiSetup setup;
    setup.outputs = {{"Port A", MMSYSERR_NOERROR},
                     {LongName, MMSYSERR_NOERROR},
                     {"Busy Port", MMSYSERR_ALLOCATED},
                     {"Gone Port", MIDIERR_NODEVICE}};
    return setup;
}

// A non-null value that no open handed out. It serves as a bad handle, and as a starting value
// that shows whether a failed open really wrote null.
const HMIDIOUT Garbage = (HMIDIOUT)0x1234;

} // namespace

TEST(MidiOutDevices, CapabilitiesOfMapperAndPorts)
{
    UseTestMidiDevices(ThreePorts());
    // The mapper is not counted, while the ports that refuse to open are.
    ASSERT_EQ(midiOutGetNumDevs(), 4u);
    struct Case {
        // As wide as a pointer, because a 32-bit -1 widened to 64 bits differs from a full-width
        // -1, and both have to name the mapper.
        UINT_PTR id;
        const char *name;
        WORD technology;
    } cases[] = {
        {0, "Port A", MOD_MIDIPORT},
        {1, LongName, MOD_MIDIPORT}, // cut to 31 characters
        {3, "Gone Port", MOD_MIDIPORT},
        {MIDI_MAPPER, "Built-in Synthesizer", MOD_SWSYNTH},
        {(UINT_PTR)-1, "Built-in Synthesizer", MOD_SWSYNTH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        MIDIOUTCAPSA caps;
        // Filling the structure first keeps a field that the call leaves untouched from passing by
        // a lucky zero.
        memset(&caps, 0x55, sizeof caps);
        ASSERT_EQ(midiOutGetDevCapsA(c.id, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
        // The name field holds 32 characters with its terminator, so 31 remain. A shorter name
        // passes through substr whole.
        EXPECT_STREQ(caps.szPname, std::string(c.name).substr(0, 31).c_str());
        EXPECT_EQ(caps.wTechnology, c.technology);
        EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    }
    MIDIOUTCAPSA caps;
    ASSERT_EQ(midiOutGetDevCapsA(1, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    // The cut name has to fill the field exactly, with the terminator in its last element, index
    // 31.
    EXPECT_EQ(strlen(caps.szPname), 31u);
    EXPECT_EQ(caps.szPname[31], '\0');

    // 4 is the first id past the four ports. The 32-bit -2 lies right beside the mapper's id, so
    // taking just any huge id for the mapper would fail here.
    for (UINT_PTR bad : {(UINT_PTR)4, (UINT_PTR)100, (UINT_PTR)(UINT)-2}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(midiOutGetDevCapsA(bad, &caps, sizeof caps), (MMRESULT)MMSYSERR_BADDEVICEID);
    }
    // With a valid id, the null pointer alone decides the result, for a port as for the mapper.
    EXPECT_EQ(midiOutGetDevCapsA(0, nullptr, sizeof caps), (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, nullptr, sizeof caps), (MMRESULT)MMSYSERR_INVALPARAM);
}

TEST(MidiOutDevices, WithoutMapperTheMapperIsNoDevice)
{
    TestMidiSetup setup;
    // Without a mapper its id is refused for the capabilities and for an open alike, while the
    // port is still counted.
    setup.hasMapper = false;
    setup.outputs = {{"Only Port", MMSYSERR_NOERROR}};
    UseTestMidiDevices(setup);
    MIDIOUTCAPSA caps;
    EXPECT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, &caps, sizeof caps), (MMRESULT)MMSYSERR_BADDEVICEID);
    HMIDIOUT out = Garbage;
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
}

TEST(MidiOutDevices, FailingOpensReturnTheirCodeAndClearTheHandle)
{
    UseTestMidiDevices(ThreePorts());
    HMIDIOUT first = nullptr;
    // Stays open during the table below. Port 0 opens without trouble by itself, so the refusal in
    // its row can come only from this handle holding it.
    ASSERT_EQ(midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    struct Case {
        UINT id;
        DWORD flags;
        MMRESULT expected;
    } cases[] = {
        {2, CALLBACK_NULL, MMSYSERR_ALLOCATED},      // the device says it is busy
        {3, CALLBACK_NULL, MIDIERR_NODEVICE},        // the port went away
        {4, CALLBACK_NULL, MMSYSERR_BADDEVICEID},    // one past the last device
        {(UINT)-2, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {0, CALLBACK_NULL, MMSYSERR_ALLOCATED},      // already open through `first`
        {1, CALLBACK_FUNCTION, MMSYSERR_INVALFLAG},  // the output offers no callbacks
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Set anew for each row, or the null left by one failure would hide that the next one
        // wrote nothing.
        HMIDIOUT out = Garbage;
        EXPECT_EQ(midiOutOpen(&out, c.id, 0, 0, c.flags), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(midiOutOpen(nullptr, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_INVALPARAM);
    // Only the one successful open reached a device.
    auto events = RecordedMidiEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MidiEventKind::Open);
    EXPECT_EQ(events[0].device, 0);
}

TEST(MidiOutDevices, OpenSendResetCloseAreRecordedInOrder)
{
    UseTestMidiDevices(ThreePorts());
    HMIDIOUT mapper = nullptr, port = nullptr;
    ASSERT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&port, 1, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    // Both are open at the same time, so the handle alone decides which device gets a message.
    ASSERT_NE(mapper, port);
    EXPECT_EQ(midiOutShortMsg(mapper, 0x05C0), (MMRESULT)MMSYSERR_NOERROR);
    // The status sits in the lowest byte and the data bytes above it: 0x7F3C90 is status 0x90,
    // note 0x3C (60), velocity 0x7F (127).
    EXPECT_EQ(midiOutShortMsg(port, 0x7F3C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(mapper, 0x3C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(mapper, 0x7BB0), (MMRESULT)MMSYSERR_NOERROR);
    // The port closes first although it opened last, so the record shows the order of the calls
    // and not that of the opens.
    EXPECT_EQ(midiOutClose(port), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(mapper), (MMRESULT)MMSYSERR_NOERROR);

    struct Expected {
        MidiEventKind kind;
        int device;
        DWORD message;
        // Counted from the status and not from the highest byte that is set: 0x3C90 is a note-on
        // with velocity 0 and still three bytes long. Opens and closes have message 0 and length
        // 0.
        int length;
    } expected[] = {
        {MidiEventKind::Open, -1, 0, 0},          {MidiEventKind::Open, 1, 0, 0},
        {MidiEventKind::ShortMsg, -1, 0x05C0, 2}, {MidiEventKind::ShortMsg, 1, 0x7F3C90, 3},
        {MidiEventKind::ShortMsg, -1, 0x3C90, 3}, {MidiEventKind::ShortMsg, -1, 0x7BB0, 3},
        {MidiEventKind::Close, 1, 0, 0},          {MidiEventKind::Close, -1, 0, 0},
    };
    auto events = RecordedMidiEvents();
    // Has to stop the test on a mismatch, as the loop indexes both lists with the same i.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].device, expected[i].device);
        EXPECT_EQ(events[i].message, expected[i].message);
        EXPECT_EQ(events[i].length, expected[i].length);
        if (i > 0) {
            // Two events may share a time, but a later one may not lie before an earlier one.
            EXPECT_GE(events[i].nanoseconds, events[i - 1].nanoseconds);
        }
    }
    // Takes the short messages of one device alone: three of the eight events, without opens,
    // closes or the port's note.
    EXPECT_EQ(RecordedMidiMessages(-1), (std::vector<DWORD>{0x05C0, 0x3C90, 0x7BB0}));
    ClearRecordedMidi();
    EXPECT_TRUE(RecordedMidiEvents().empty());
    // The device can be opened again once closed.
    ASSERT_EQ(midiOutOpen(&port, 1, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutClose(port);
}

TEST(MidiOutDevices, MessageLengthFollowsTheStatus)
{
    UseTestMidiDevices();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    struct Case {
        // The rows depend on their order, since one handle keeps its running status from row to
        // row. 0x00403E starts with 0x3E, below 0x80, so it borrows 0x90 from the row before. 0x40
        // is accepted after the program change but refused at the end, where song select has
        // cleared the status.
        DWORD message;
        MMRESULT result;
        int length; // 0: nothing reaches the device
    } cases[] = {
        {0x7F3C90, MMSYSERR_NOERROR, 3}, // note-on
        {0x00403E, MMSYSERR_NOERROR, 3}, // running status: note-on 62, velocity 64
        {0xAA05C0, MMSYSERR_NOERROR, 2}, // program change: the third byte is not sent
        {0x000040, MMSYSERR_NOERROR, 2}, // running status after a program change
        {0x2000E0, MMSYSERR_NOERROR, 3}, // pitch bend
        {0x0030D0, MMSYSERR_NOERROR, 2}, // channel pressure
        {0x0000F8, MMSYSERR_NOERROR, 1}, // timing clock
        {0x0000FF, MMSYSERR_NOERROR, 1}, // system reset
        {0x0000F0, MMSYSERR_INVALPARAM, 0}, // system exclusive needs a long message
        {0x000005F3, MMSYSERR_NOERROR, 2}, // song select ends running status
        {0x000040, MMSYSERR_INVALPARAM, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Also drops the event of the open, so that a single event left over belongs to this row.
        ClearRecordedMidi();
        EXPECT_EQ(midiOutShortMsg(out, c.message), c.result);
        auto events = RecordedMidiEvents();
        ASSERT_EQ(events.size(), c.length ? 1u : 0u);
        if (c.length) {
            // The value is recorded as it was passed, unused bytes included: 0xAA05C0 keeps its
            // 0xAA, and only the length of 2 tells that it is not sent.
            EXPECT_EQ(events[0].message, c.message);
            EXPECT_EQ(events[0].length, c.length);
        }
    }
    midiOutClose(out);
}

TEST(MidiOutDevices, BadOrClosedHandlesAreRefused)
{
    UseTestMidiDevices(ThreePorts());
    HMIDIOUT closed = nullptr;
    ASSERT_EQ(midiOutOpen(&closed, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(closed), (MMRESULT)MMSYSERR_NOERROR);
    HMIDIOUT reopened = nullptr;
    // Opens the same port again, so the old handle is tried while its device is in use. Were
    // handles reused, the calls below would reach the new opening.
    ASSERT_EQ(midiOutOpen(&reopened, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_NE(reopened, closed); // a closed handle never comes back to life
    ClearRecordedMidi();
    for (HMIDIOUT bad : {(HMIDIOUT) nullptr, Garbage, closed}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(midiOutShortMsg(bad, 0x7F3C90), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutReset(bad), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutClose(bad), (MMRESULT)MMSYSERR_INVALHANDLE);
    }
    // Neither a message, a reset nor a close got through to the port that is open.
    EXPECT_TRUE(RecordedMidiEvents().empty());
    midiOutClose(reopened);
}

TEST(MidiOutDevices, ResetTurnsOffSoundingNotesAndEveryChannel)
{
    UseTestMidiDevices();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(out, 0x7F3C90); // note 60 on, channel 1
    midiOutShortMsg(out, 0x7F4090); // note 64 on
    midiOutShortMsg(out, 0x4090);   // note 64 off as note-on velocity 0
    midiOutShortMsg(out, 0x502499); // drum 36 on channel 10
    ClearRecordedMidi();
    ASSERT_EQ(midiOutReset(out), (MMRESULT)MMSYSERR_NOERROR);

    // Note-offs for the notes still on: 60 on channel 1 (0x3C80) and 36 on channel 10 (0x2489).
    // Note 64 is missing because its velocity 0 already ended it. Then controller 123 (0x7B)
    // follows on the 16 channels, 18 messages in all.
    std::vector<DWORD> expected = {0x3C80, 0x2489};
    for (DWORD channel = 0; channel < 16; channel++)
        expected.push_back(0x7BB0 | channel);
    auto events = RecordedMidiEvents();
    ASSERT_FALSE(events.empty());
    // The reset is recorded ahead of the messages it causes. The message list below leaves it out.
    EXPECT_EQ(events[0].kind, MidiEventKind::Reset);
    EXPECT_EQ(RecordedMidiMessages(-1), expected);

    // Nothing is left sounding: a second reset only sends All Notes Off.
    ClearRecordedMidi();
    midiOutReset(out);
    EXPECT_EQ(RecordedMidiMessages(-1).size(), 16u);
    midiOutClose(out);
}

TEST(MidiOutDevices, LogFileNamedInTheEnvironment)
{
    // An array and not a pointer to a literal, because mkstemp writes the final name over the X
    // characters.
    char path[] = "/tmp/velorin-midi-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Gone after the test, also when an assertion ends it early.
    struct Unlink {
        // Points into the array above, which is declared earlier and so outlives this object.
        const char *path;
        ~Unlink() { unlink(path); }
    } removeLog{path};
    setenv("VELORIN_MIDI_LOG", path, 1);
    // The commas separate the port names, and their order gives the ids: Port A is 0, Port B is 1.
    setenv("VELORIN_MIDI_OUTPUTS", "Port A,Port B", 1);

    ASSERT_EQ(midiOutGetNumDevs(), 2u);
    MIDIOUTCAPSA caps;
    ASSERT_EQ(midiOutGetDevCapsA(1, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Port B");
    HMIDIOUT mapper = nullptr, port = nullptr;
    ASSERT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(mapper, 0x00C0);
    midiOutShortMsg(mapper, 0x7F3C90);
    // Velocity 0 ends note 60, so the reset below finds nothing sounding and the log shows no
    // note-off after it.
    midiOutShortMsg(mapper, 0x3C90);
    midiOutShortMsg(mapper, 0x7BB0);
    midiOutReset(mapper);
    midiOutClose(mapper);
    ASSERT_EQ(midiOutOpen(&port, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(port, 0x05C0);

    // Read before the close: every line is flushed as it is written.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // A line starts with the device, and messages are in upper-case hex without leading zeros, so
    // 0x05C0 reads 0x5C0.
    std::string expected = "-1 open\n-1 0xC0\n-1 0x7F3C90\n-1 0x3C90\n-1 0x7BB0\n-1 reset\n";
    for (int channel = 0; channel < 16; channel++)
        expected += "-1 0x7BB" + std::string(1, "0123456789ABCDEF"[channel]) + "\n";
    // The port is still open when the file is read, hence no closing line for device 0.
    expected += "-1 close\n0 open\n0 0x5C0\n";
    EXPECT_EQ(text.str(), expected);
    midiOutClose(port);
}
