// MIDI output: opening and closing the chosen device, and the bytes of the four
// messages, seen on the layer's recording test devices.
#include <gtest/gtest.h>

#include "midi/midi.h"
#include "testing/midi_testing.h"

namespace {

class MidiOutput : public testing::Test {
protected:
    void SetUp() override
    {
        TestMidiSetup setup;
        setup.outputs = {{"Port A", MMSYSERR_NOERROR}, {"Busy Port", MMSYSERR_ALLOCATED}};
        UseTestMidiDevices(setup);
    }
};

struct Event {
    MidiEventKind kind;
    int device;
    DWORD message;
    bool operator==(const Event &other) const
    {
        return kind == other.kind && device == other.device && message == other.message;
    }
};

std::ostream &operator<<(std::ostream &out, const Event &e)
{
    static const char *const kinds[] = {"open", "message", "reset", "close"};
    return out << kinds[(int)e.kind] << " " << e.device << " 0x" << std::hex << e.message << std::dec;
}

// What reached the devices since the last call.
std::vector<Event> Events()
{
    std::vector<Event> events;
    for (const MidiEvent &e : RecordedMidiEvents())
        events.push_back({e.kind, e.device, e.kind == MidiEventKind::ShortMsg ? e.message : 0});
    ClearRecordedMidi();
    return events;
}

Event Opened(int device)
{
    return {MidiEventKind::Open, device, 0};
}

Event ShortMessage(int device, DWORD message)
{
    return {MidiEventKind::ShortMsg, device, message};
}

Event Closed(int device)
{
    return {MidiEventKind::Close, device, 0};
}

using EventList = std::vector<Event>;

} // namespace

TEST_F(MidiOutput, OpeningSendsTheProgram)
{
    EXPECT_EQ(OutputDevice, -1); // the mapper by default
    EXPECT_EQ(Program, 0);
    OpenOutput();
    EXPECT_NE(MidiOut, nullptr);
    EXPECT_EQ(Events(), EventList({Opened(-1), ShortMessage(-1, 0x00C0)}));

    // Another device keeps the instrument chosen before.
    Program = 5;
    CloseOutput();
    OutputDevice = 0;
    OpenOutput();
    EXPECT_EQ(Events(), EventList({Closed(-1), Opened(0), ShortMessage(0, 0x05C0)}));
}

TEST_F(MidiOutput, AFailedOpenLeavesNoDeviceAndSendsNothing)
{
    OutputDevice = 0;
    OpenOutput();
    CloseOutput();
    Events();
    for (int device : {1, 7}) { // busy, and a device that is not there
        SCOPED_TRACE(device);
        OutputDevice = device;
        OpenOutput();
        EXPECT_EQ(MidiOut, nullptr);
        SendNoteOn(60, 100); // lost without complaint
        SendAllNotesOff();
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(MidiOutput, ClosingSendsNothingFirst)
{
    OpenOutput();
    SendNoteOn(60, 100);
    Events();
    CloseOutput();
    EXPECT_EQ(Events(), EventList({Closed(-1)}));
}

TEST_F(MidiOutput, Encodings)
{
    OpenOutput();
    Events();
    SendNoteOn(60, 127);
    SendNoteOn(0, 1);
    SendNoteOn(127, 64);
    SendNoteOff(60);
    SendProgramChange(5);
    SendProgramChange(127);
    SendAllNotesOff();
    EXPECT_EQ(RecordedMidiMessages(-1),
              std::vector<DWORD>({0x7F3C90, 0x010090, 0x407F90, 0x3C90, 0x05C0, 0x7FC0, 0x7BB0}));
}

// Out-of-range data would spill into the neighbouring bytes: velocities and
// programs are pinned to 0..127, and a note outside 0..127 is not sent at all
// (pinning it would sound a different note).
TEST_F(MidiOutput, ValuesOutsideADataByte)
{
    OpenOutput();
    Events();
    SendNoteOn(60, 200);
    SendNoteOn(60, 500);
    SendNoteOn(60, -5);
    SendProgramChange(300);
    SendProgramChange(-1);
    SendNoteOn(128, 100);
    SendNoteOn(-3, 100);
    SendNoteOff(-3);
    SendNoteOff(200);
    EXPECT_EQ(RecordedMidiMessages(-1), std::vector<DWORD>({0x7F3C90, 0x7F3C90, 0x3C90, 0x7FC0, 0x00C0}));
}
