// MIDI input: the program started with a test input device, fed messages as a
// MIDI keyboard sends them, and what it plays and holds in answer.
#include "tests/display/program_fixture.h"

#include <thread>

using namespace program_test;

namespace {

// Checks the path from a MIDI input message through the program's window to the notes it sends out
// and the keys it holds. The fixture lists one input device before the program starts; messages
// are then injected and the queue pumped, because the playing happens while the window handles its
// messages. Tests clear the recorded output first, so that SentSince returns only what their own
// input caused. The last fixture lists no device and checks that the computer keyboard still
// plays.
class MidiInput : public ProgramTest {
protected:
    void SetUp() override
    {
        midiSetup.inputs = {{"Keyboard", MMSYSERR_NOERROR}};
        StartProgram();
    }

    // One message from the keyboard, handled as the window gets it.
    void Receive(DWORD message)
    {
        ASSERT_TRUE(InjectMidiShortMsg(0, message));
        PumpMessages();
    }
};

// A release goes out as a note-on with velocity 0, not with status 0x80: Off(60) is 0x3C90.
DWORD Off(int note) { return NoteOnMessage(note, 0); }

} // namespace

TEST_F(MidiInput, OpenedAndStartedAtStartUpClosedAtExit)
{
    EXPECT_EQ(MidiInOpened, 1);
    EXPECT_EQ(RecordedMidiInputCalls(), std::vector<std::string>{"0 open"});
    // This empties the record of output messages only. The list of input calls keeps "0 open", so
    // it appears again after the exit.
    ClearRecordedMidi();
    DestroyWindow(MainWindow);
    EXPECT_EQ(RecordedMidiInputCalls(), (std::vector<std::string>{"0 open", "0 close"}));
    EXPECT_EQ(midiInStart(MidiIn), (MMRESULT)MMSYSERR_INVALHANDLE);
    // A note that comes in now has no window left to play on.
    EXPECT_FALSE(InjectMidiShortMsg(0, 0x643C90));
    ASSERT_FALSE(RecordedMidiMessages(-1).empty());
    // Controller 123 on channel 1, all notes off, has to be the first message sent on the way out.
    EXPECT_EQ(RecordedMidiMessages(-1)[0], 0x7BB0u);
}

// Each row follows the ones before it: a note-off releases what a row above pressed.
TEST_F(MidiInput, FilterAndRaisedVelocity)
{
    const int C4 = NoteToKey(60), D4 = NoteToKey(62);
    struct Row {
        const char *what;
        // The status is the low byte, then note, then velocity: 0x643C90 is status 0x90, note 60,
        // velocity 100. Velocity is raised by 25 and capped at 127, so 101 plays 126 while 102 and
        // 110 both play 127. In 0x3C the status is left out, so the low byte is the note and the
        // byte above it velocity 0.
        DWORD received;
        std::vector<DWORD> sent;
        // Keys, not notes: note 1 has no key, so it sounds while this list stays empty.
        std::vector<int> held;
    } rows[] = {
        {"note-on 60 velocity 100 plays 125", 0x643C90, {NoteOnMessage(60, 125)}, {C4}},
        {"note-off on channel 4 releases it", 0x3C83, {Off(60)}, {}},
        {"velocity 110 plays 127", 0x6E3C90, {NoteOnMessage(60, 127)}, {C4}},
        {"note-on velocity 0 releases", 0x3C90, {Off(60)}, {}},
        {"velocity 1 plays 26", 0x013E90, {NoteOnMessage(62, 26)}, {D4}},
        {"release velocity is not used", 0x7F3E80, {Off(62)}, {}},
        {"velocity 102 plays 127", 0x663C90, {NoteOnMessage(60, 127)}, {C4}},
        {"velocity 101 plays 126", 0x653E90, {NoteOnMessage(62, 126)}, {C4, D4}},
        {"running status note-on with velocity 0", 0x3C, {Off(60)}, {D4}},
        {"note-on on channel 2 is ignored", 0x643D91, {}, {D4}},
        {"note-on on channel 16 is ignored", 0x643D9F, {}, {D4}},
        {"controller ignored", 0x7F40B0, {}, {D4}},
        {"program change ignored", 0x05C0, {}, {D4}},
        {"pitch bend ignored", 0x4000E0, {}, {D4}},
        {"aftertouch ignored", 0x403CA0, {}, {D4}},
        {"clock ignored", 0xF8, {}, {D4}},
        {"active sensing ignored", 0xFE, {}, {D4}},
        {"note-off on channel 16", 0x403E8F, {Off(62)}, {}},
        {"a note without a key sounds", 0x50190, {NoteOnMessage(1, 30)}, {}},
        {"and is released", 0x0180, {Off(1)}, {}},
    };
    ClearRecordedMidi();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Receive(row.received);
        EXPECT_EQ(SentSince(), row.sent);
        EXPECT_EQ(Held(), row.held);
    }
}

TEST_F(MidiInput, OneNotePlaysTheChordSelected)
{
    ChordType = 1; // major triad
    ClearRecordedMidi();
    Receive(0x503C90);
    // Velocity 80 + 25 = 105 applies to all three tones, and the single release below must end all
    // three.
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{NoteOnMessage(60, 105), NoteOnMessage(64, 105), NoteOnMessage(67, 105)}));
    Receive(0x3C80);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(60), Off(64), Off(67)}));
}

// The keyboard's own thread posts while the window works: nothing is lost and
// the order holds.
TEST_F(MidiInput, MessagesFromTheInputThreadArriveInOrder)
{
    ClearRecordedMidi();
    const int Notes = 500;
    std::thread keyboard([] {
        for (int i = 0; i < Notes; i++) {
            int note = 36 + i % 60;
            // The second pair has no status byte and relies on the running 0x90, so five bytes
            // make a note-on and its release.
            InjectMidiBytes(0, {0x90, (unsigned char)note, 64, (unsigned char)note, 0});
        }
    });
    std::vector<DWORD> sent;
    QElapsedTimer timer;
    timer.start();
    // The time limit turns a lost message into a wrong count below instead of an endless loop.
    while (sent.size() < 2 * Notes && timer.elapsed() < 10000) {
        PumpMessages();
        std::vector<DWORD> more = SentSince();
        sent.insert(sent.end(), more.begin(), more.end());
    }
    // Join before the ASSERTs: a failed one returns from the test, and destroying a thread that is
    // still joinable ends the process.
    keyboard.join();
    ASSERT_EQ(sent.size(), 2u * Notes);
    for (int i = 0; i < Notes; i++) {
        int note = 36 + i % 60;
        ASSERT_EQ(sent[2 * i], NoteOnMessage(note, 89)) << i;
        ASSERT_EQ(sent[2 * i + 1], Off(note)) << i;
    }
    EXPECT_TRUE(Held().empty());
}

class NoMidiInput : public ProgramTest {};

TEST_F(NoMidiInput, TheProgramPlaysWithoutIt)
{
    EXPECT_EQ(MidiInOpened, 0);
    EXPECT_TRUE(RecordedMidiInputCalls().empty());
    ClearRecordedMidi();
    Key(true, 0x10);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{NoteOnMessage(60, 127)});
    DestroyWindow(MainWindow);
    // A device that was never opened must not be closed at exit either.
    EXPECT_TRUE(RecordedMidiInputCalls().empty());
}
