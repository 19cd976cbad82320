// The chord panel: its buttons, the selection they make, and what a played
// key then sounds and draws.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

// Semitones above the root of each chord's tones, in the order they sound.
const std::vector<int> ChordOffsets[9] = {
    {}, {4, 7}, {3, 7}, {3, 6}, {4, 8}, {4, 7, 10}, {4, 7, 11}, {3, 7, 10}, {3, 6, 9},
};

// Tone j (0 = third) is an octave lower from the inversion's tone on.
std::vector<int> ChordNotes(int root, int chord, int inversion)
{
    std::vector<int> notes = {root};
    for (size_t j = 0; j < ChordOffsets[chord].size(); j++)
        notes.push_back(root + ChordOffsets[chord][j] - (inversion >= 1 && inversion <= (int)j + 1 ? 12 : 0));
    return notes;
}

const char *const ChordTexts[9] = {"No Chord       ", "Major Triad    ", "Minor Triad    ",
                                   "Dimished Triad ", "Augmented Triad", "Dominant 7th   ",
                                   "Major 7th      ", "Minor 7th      ", "Diminished 7th "};
const char *const InversionTexts[4] = {"No Inversion ", "1st Inversion", "2nd Inversion", "3rd Inversion"};

class ChordPanelTest : public PanelTest {
protected:
    void ExpectPanelAt(int panelSize)
    {
        const int inversionY[4] = {30, 60, 90, 150};
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(Place(ChordButtons[i]), QRect(panelSize + 50, 30 * i, 135, 30)) << "chord " << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Place(InversionButtons[i]), QRect(panelSize + 185, inversionY[i], 120, 30)) << "inversion " << i;
    }

    // Exactly the selected chord and inversion are checked.
    void ExpectChecks(int chord, int inversion)
    {
        EXPECT_EQ(CheckedOf(ChordButtons, 9), std::vector<int>{chord});
        EXPECT_EQ(CheckedOf(InversionButtons, 4), std::vector<int>{inversion});
        EXPECT_EQ(ChordType, chord);
        EXPECT_EQ(Inversion, inversion);
    }
};

} // namespace

TEST_F(ChordPanelTest, ShowPlacesLabelledButtonsAndHideRemovesThem)
{
    Command(ChordsCommand);
    EXPECT_EQ(ChordsShown, 1);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(Label(ChordButtons[i]), ChordTexts[i]);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Label(InversionButtons[i]), InversionTexts[i]);
    ExpectChecks(0, 0);
    ExpectPanelAt(252);
    EXPECT_EQ(ButtonWidgetCount(), 13);

    Command(ChordsCommand);
    EXPECT_EQ(ChordsShown, 0);
    EXPECT_EQ(ChordButtons[0], nullptr);
    EXPECT_EQ(ButtonWidgetCount(), 0);
}

TEST_F(ChordPanelTest, ResizeMovesTheButtonsAndKeepsTheSelection)
{
    Command(ChordsCommand);
    Push(ChordButtons[6]);
    Push(InversionButtons[3]);
    struct Size {
        int height, panelSize;
    };
    // From a height of 722 on PanelSize is capped at 252: chords at x 302, inversions at 437.
    for (Size s : {Size{722, 252}, Size{700, 230}, Size{471, 1}, Size{1000, 252}}) {
        SCOPED_TRACE(s.height);
        Resize(1280, s.height);
        ExpectPanelAt(s.panelSize);
        ExpectChecks(6, 3);
        EXPECT_EQ(ButtonWidgetCount(), 13); // the old buttons are gone, not hidden
    }
    Resize(1280, 722);
    EXPECT_EQ(Place(ChordButtons[0]).x(), 302);
    EXPECT_EQ(Place(InversionButtons[0]).x(), 437);
}

TEST_F(ChordPanelTest, EveryChordAndInversionSoundsAndDraws)
{
    Command(ChordsCommand);
    const int Q = 0x10; // C4, note 60
    for (int chord = 0; chord < 9; chord++) {
        for (int inversion = 0; inversion < 4; inversion++) {
            SCOPED_TRACE(testing::Message() << "chord " << chord << " inversion " << inversion);
            Push(ChordButtons[chord]);
            Push(InversionButtons[inversion]);
            ExpectChecks(chord, inversion);
            std::vector<int> expected = ChordNotes(60, chord, inversion);
            SentSince();
            Key(true, Q);
            std::vector<DWORD> sent = SentSince();
            EXPECT_EQ(NotesOn(sent), expected);
            std::vector<int> drawn = expected;
            std::sort(drawn.begin(), drawn.end());
            EXPECT_EQ(PressedKeys(), drawn);
            Key(false, Q);
            EXPECT_EQ(NotesOff(SentSince()), expected);
            EXPECT_TRUE(PressedKeys().empty());
        }
    }
    // The rule's documented cases: the dominant seventh on G4 in third
    // inversion, and a triad in third inversion keeps root position.
    EXPECT_EQ(ChordNotes(67, 5, 3), (std::vector<int>{67, 71, 74, 65}));
    EXPECT_EQ(ChordNotes(60, 1, 3), (std::vector<int>{60, 64, 67}));
}

TEST_F(ChordPanelTest, SelectionStaysInForceWhileHidden)
{
    Command(ChordsCommand);
    Push(ChordButtons[7]);   // "Minor 7th      "
    Push(InversionButtons[2]);
    Command(ChordsCommand);
    SentSince();
    Key(true, 0x10);
    EXPECT_EQ(NotesOn(SentSince()), (std::vector<int>{60, 63, 55, 58}));
    Key(false, 0x10);
    Command(ChordsCommand);
    ExpectChecks(7, 2);
}

// The button takes the keyboard as it is pressed: the key-up of a key held
// then would go to the button, so its note ends there and then.
TEST_F(ChordPanelTest, PushGivesTheKeyboardBackAndForgetsHeldKeys)
{
    Command(ChordsCommand);
    Key(true, 0x10);
    ASSERT_EQ(Held().size(), 1u);
    SentSince();
    Push(ChordButtons[1]);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{0x3C90});
    EXPECT_EQ(GetFocus(), MainWindow);
    if (QApplication::activeWindow()) {
        EXPECT_EQ(QApplication::focusWidget(), ClientWidgetOf(MainWindow));
    }
    EXPECT_TRUE(Held().empty());
    // Pushing the checked button again changes nothing.
    Push(ChordButtons[1]);
    ExpectChecks(1, 0);
    // A click from no panel button still ends the same way.
    SetFocus(ChordButtons[4]);
    Key(true, 0x11);
    SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)0);
    EXPECT_EQ(GetFocus(), MainWindow);
    EXPECT_TRUE(Held().empty());
    ExpectChecks(1, 0);
}

TEST_F(ChordPanelTest, DoubleClickSelectsOnceAndOtherCodesDoNothing)
{
    Command(ChordsCommand);
    HWND button = ChordButtons[3];
    QWidget *w = ClientWidgetOf(button);
    int x = w->width() / 2, y = w->height() / 2;
    StartMessageRecording();
    FeedMouse(button, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    FeedMouse(button, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    FeedMouse(button, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
    FeedMouse(button, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    PumpMessages();
    std::vector<WPARAM> commands;
    for (const RecordedMessage &m : StopMessageRecording())
        if (m.hwnd == MainWindow && m.message == WM_COMMAND)
            commands.push_back(m.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(0, BN_CLICKED), MAKEWPARAM(0, BN_DOUBLECLICKED)}));
    ExpectChecks(3, 0);

    // BN_DOUBLECLICKED alone: no selection, the focus stays on the button, held keys stay.
    SetFocus(ChordButtons[5]);
    Key(true, 0x10);
    std::vector<int> held = Held();
    ASSERT_FALSE(held.empty());
    SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, BN_DOUBLECLICKED), (LPARAM)ChordButtons[5]);
    ExpectChecks(3, 0);
    EXPECT_EQ(GetFocus(), ChordButtons[5]);
    EXPECT_EQ(Held(), held);
}

// Hiding the key panel leaves the chord selection alone, so the chord panel
// never shows two checked chords.
TEST_F(ChordPanelTest, HidingTheKeyPanelKeepsTheChordSelection)
{
    Command(ChordsCommand);
    Command(KeysCommand);
    Push(ChordButtons[5]);
    Push(ShowScaleButton);
    Command(KeysCommand);
    EXPECT_EQ(ScaleShown, 0);
    ExpectChecks(5, 0);
    Push(ChordButtons[2]);
    ExpectChecks(2, 0);
    SentSince();
    Key(true, 0x10);
    EXPECT_EQ(NotesOn(SentSince()), (std::vector<int>{60, 63, 67}));
}
