// The note reading test: its random notes, the small staff they are written
// on, how the user moves it on, and how it ends.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

// The documented generator: state * 214013 + 2531011, bits 16..30.
int FirstDraw(DWORD seed)
{
    return (int)(((seed * 214013u + 2531011u) >> 16) & 0x7FFF);
}

int NoteOfDraw(int r)
{
    return 36 + 49 * r / 32768;
}

// A seed whose first draw gives the note.
DWORD SeedFor(int note)
{
    for (DWORD seed = 0;; seed++)
        if (NoteOfDraw(FirstDraw(seed)) == note)
            return seed;
}

class ReadingTest : public PanelTest {
protected:
    void StartWith(int note)
    {
        RandomSeed = SeedFor(note);
        LastTestNote = note == 36 ? 37 : 36;
        Command(TestCommand);
        ASSERT_EQ(TestActive, 1);
        ASSERT_EQ(TestNote, note);
    }

    int X0() const { return PanelSize + 325; }

    // The computer key of a note, if it has one.
    static int ScanCodeOf(int note)
    {
        for (int s = 1; s <= 53; s++)
            if (KeyNote(s) == note)
                return s;
        return -1;
    }

    // Plays the note and releases it, the given way; MIDI input is a note-on
    // and a note-off as the input callback posts them.
    void Play(int note, char how)
    {
        Hold(note, how);
        Release(note, how);
    }

    // k: computer keyboard, m: mouse, i: MIDI input.
    void Hold(int note, char how)
    {
        QPoint p = KeyPoint(note);
        if (how == 'k') {
            Key(true, ScanCodeOf(note));
        } else if (how == 'm') {
            Mouse(QEvent::MouseMove, p.x(), p.y(), Qt::NoButton, Qt::NoButton);
            Mouse(QEvent::MouseButtonPress, p.x(), p.y(), Qt::LeftButton, Qt::LeftButton);
        } else {
            PostMessageA(MainWindow, WM_USER, 0x90, note | 100 << 8);
            PumpMessages();
        }
    }

    void Release(int note, char how)
    {
        QPoint p = KeyPoint(note);
        if (how == 'k') {
            Key(false, ScanCodeOf(note));
        } else if (how == 'm') {
            Mouse(QEvent::MouseButtonRelease, p.x(), p.y(), Qt::LeftButton, Qt::NoButton);
        } else {
            PostMessageA(MainWindow, WM_USER, 0x80, note | 64 << 8);
            PumpMessages();
        }
    }
};

} // namespace

TEST_F(ReadingTest, NotesFollowTheGeneratorAndNeverRepeat)
{
    // Seed 1 gives the draws 41, 18467, 6334, 26500: the first note (36) is
    // the start value of the last note and is drawn again.
    RandomSeed = 1;
    Command(TestCommand);
    EXPECT_EQ(TestNote, 63);
    std::vector<int> notes = {TestNote};
    for (int i = 0; i < 150; i++) {
        Play(TestNote, 'm');
        ASSERT_GE(TestNote, 36);
        ASSERT_LE(TestNote, 84);
        ASSERT_NE(TestNote, notes.back()) << i;
        notes.push_back(TestNote);
    }
    EXPECT_EQ(notes[1], 45);
    EXPECT_EQ(notes[2], 75);
    // The next test does not begin with the note the last one ended on.
    int last = TestNote;
    Command(TestCommand);
    RandomSeed = SeedFor(last);
    Command(TestCommand);
    EXPECT_NE(TestNote, last);
    EXPECT_EQ(LastTestNote, TestNote);
    std::set<int> seen(notes.begin(), notes.end());
    EXPECT_GT(seen.size(), 40u); // the whole range comes round
}

TEST_F(ReadingTest, StaffLedgerLinesAndAccidentals)
{
    struct Case {
        int note;
        const char *glyph;
        int glyphDy; // from the note's test-staff y
        std::vector<int> ledgers; // y - KT of the "__" drawn
    };
    const Case cases[] = {
        {36, "w", 0, {-359, -347}},  {37, "#w", 0, {-359, -347}}, {60, "w", 0, {-441}},
        {61, "#w", 0, {-441}},       {80, "bw", -6, {-521}},      {84, "w", 0, {-521, -533}},
        {54, "bw", -6, {}},          {67, "w", 0, {}},
    };
    const int allLedgers[5] = {-359, -347, -441, -521, -533};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        StartWith(c.note);
        int KT = KeyboardTop, x0 = X0();
        EXPECT_EQ(TestNoteY, NoteY[c.note] - 250);
        EXPECT_GT(TextMatch(MusicFont, "==", x0, KT - 462, Black), 0.8);
        EXPECT_GT(TextMatch(MusicFont, "==", x0, KT - 371, Black), 0.8);
        EXPECT_GT(TextMatch(MusicFont, "&", x0, KT - 474, Black), 0.8);
        EXPECT_GT(TextMatch(MusicFont, "?", x0, KT - 408, Black), 0.8);
        int noteX = x0 + StaffCharWidth + NoteHeadWidth / 2;
        EXPECT_GT(TextMatch(MusicFont, c.glyph, noteX, TestNoteY + c.glyphDy, Black), 0.9);
        for (int y : allLedgers) {
            bool drawn = std::find(c.ledgers.begin(), c.ledgers.end(), y) != c.ledgers.end();
            double match = TextMatch(MusicFont, "__", x0 + StaffCharWidth, KT + y, Black);
            // A ledger line missing right beside the note's own line would be hidden by the head.
            if (drawn) {
                EXPECT_GT(match, 0.8) << y;
            } else if (std::abs(KT + y - (TestNoteY + c.glyphDy)) > 20) {
                EXPECT_LT(match, 0.5) << y;
            }
        }
        Command(TestCommand);
    }
}

TEST_F(ReadingTest, AdvancesOnTheReleaseOfTheRightKeyOnly)
{
    for (char how : {'k', 'm', 'i'}) {
        SCOPED_TRACE(how);
        StartWith(54);
        // A wrong note is played and shown as usual; the test note stays.
        Play(55, how);
        EXPECT_EQ(TestNote, 54);
        // Pressing and holding the right key does not move on either.
        Hold(54, how);
        EXPECT_EQ(TestNote, 54);
        Release(54, how);
        EXPECT_NE(TestNote, 54);
        Command(TestCommand);
    }
}

TEST_F(ReadingTest, AccidentalFollowsTheTestNoteAndComesBack)
{
    Command(KeysCommand); // key 6 shows the accidental in force
    StartWith(44);       // Ab: "bw"
    EXPECT_EQ(Accidental, 2);
    Play(44, 'k');
    int now = TestNote;
    EXPECT_EQ(Accidental, now % 2 == 1 ? 1 : 2);
    Command(TestCommand);
    EXPECT_EQ(Accidental, 1);
    EXPECT_EQ(Label(KeyButtons[6]), "F#");

    // Flats chosen before the test are back after it, whatever the last note.
    Command(FlatsCommand);
    StartWith(49); // C#: "#w"
    EXPECT_EQ(Accidental, 1);
    Command(TestCommand);
    EXPECT_EQ(Accidental, 2);
    EXPECT_EQ(Label(KeyButtons[6]), "Gb");
}

TEST_F(ReadingTest, StoppingClearsTheStaff)
{
    StartWith(60);
    RECT area = TestRect;
    EXPECT_GT(CountInk(area.left, area.top, area.right, area.bottom), 0);
    Command(TestCommand);
    EXPECT_EQ(TestActive, 0);
    EXPECT_EQ(CountInk(area.left, area.top, area.right, area.bottom), 0);
    // The scene is back: the treble clef of the grand staff.
    EXPECT_GT(TextMatch(MusicFont, "&", KeyboardLeft, KeyboardTop - 224, Black), 0.8);
}

TEST_F(ReadingTest, ResizeAndDeactivationEndTheTest)
{
    Command(FlatsCommand);
    StartWith(61);
    Resize(1280, 900);
    EXPECT_EQ(TestActive, 0);
    EXPECT_EQ(Accidental, 2);

    StartWith(61);
    RECT area = TestRect;
    SendMessageA(MainWindow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    PumpMessages();
    EXPECT_EQ(TestActive, 0);
    EXPECT_EQ(Accidental, 2);
    // The staff goes with the test.
    EXPECT_EQ(CountInk(area.left, area.top, area.right, area.bottom), 0);
    // Playing the old note afterwards draws nothing up there.
    Play(61, 'k');
    EXPECT_EQ(CountInk(area.left, area.top, area.right, area.bottom), 0);
}
