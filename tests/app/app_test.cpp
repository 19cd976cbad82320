// The program from start to exit as a user meets it: the window, the sound of
// the keys played with the keyboard and the mouse, switching away, closing.
#include "tests/display/program_fixture.h"

#include "testing/menu_testing.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

using namespace program_test;

namespace {

const DWORD AllNotesOff = 0x7BB0;

DWORD On(int note) { return NoteOnMessage(note, 127); }
DWORD Off(int note) { return NoteOnMessage(note, 0); }

class AppTest : public ProgramTest {};

TEST_F(AppTest, StartsMaximisedWithTheOutputOpenAndNothingHeld)
{
    EXPECT_TRUE(FrameWidgetOf(MainWindow)->isVisible());
    EXPECT_TRUE(FrameWidgetOf(MainWindow)->isMaximized());
    EXPECT_FALSE(FrameWidgetOf(MainWindow)->windowIcon().isNull()); // the program's icon 101
    EXPECT_TRUE(ShownMessageBoxes().empty());
    // The output is opened once and told the first instrument.
    std::vector<MidiEvent> events = RecordedMidiEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, MidiEventKind::Open);
    EXPECT_EQ(events[0].device, -1);
    EXPECT_EQ(events[1].kind, MidiEventKind::ShortMsg);
    EXPECT_EQ(events[1].message, 0xC0u);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(Held().empty());
    EXPECT_EQ(KeyButtons[0], nullptr);
    EXPECT_EQ(ChordButtons[0], nullptr);
    EXPECT_EQ(MenuCaptionHeight, GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_GT(MenuCaptionHeight, 0);
}

TEST_F(AppTest, TheRandomSeedIsTheLocalTimeInMilliseconds)
{
    SYSTEMTIME now;
    FILETIME count;
    GetLocalTime(&now);
    SystemTimeToFileTime(&now, &count);
    DWORD milliseconds = (DWORD)((((ULONGLONG)count.dwHighDateTime << 32) | count.dwLowDateTime) / 10000);
    int32_t age = (int32_t)(milliseconds - RandomSeed);
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 30000);
}

TEST_F(AppTest, ComputerKeyboardPlaysAndReleasesNotes)
{
    ClearRecordedMidi();
    Key(true, 0x10); // Q: middle C
    EXPECT_EQ(SentSince(), std::vector<DWORD>{On(60)});
    EXPECT_EQ(Held(), std::vector<int>{16});
    Key(true, 0x10, true); // auto-repeat changes nothing
    EXPECT_TRUE(SentSince().empty());
    Key(true, 0x03); // 2: C#4
    EXPECT_EQ(SentSince(), std::vector<DWORD>{On(61)});
    EXPECT_EQ(Held(), (std::vector<int>{16, 3}));
    Key(false, 0x10);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(60)});
    EXPECT_EQ(Held(), std::vector<int>{3});
    Key(false, 0x03);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(61)});
    EXPECT_TRUE(Held().empty());
    // Keys without a note: F (the boundary without a black key) and F1.
    Key(true, 0x21);
    Key(false, 0x21);
    Key(true, 0x3B);
    Key(false, 0x3B);
    EXPECT_TRUE(SentSince().empty());
}

struct ClickCase {
    const char *what;
    int dx, dy; // from (KeyboardLeft, KeyboardTop)
    std::vector<DWORD> sent;
};

TEST_F(AppTest, MouseClicksFindTheKeyUnderThePointer)
{
    int W = WhiteKeyWidth, d4 = 15 * W;
    const ClickCase cases[] = {
        // Upper 100 pixels: the left and right thirds of a column are black keys.
        {"left third of D4 at the last black row", d4 + 2, 100, {Off(61), On(61), Off(61)}},
        {"left third of D4 just below", d4 + 2, 101, {Off(62), On(62), Off(62)}},
        {"middle third of D4", d4 + W / 3 + 1, 50, {Off(62), On(62), Off(62)}},
        {"right third of D4", d4 + (2 * W) / 3 + 1, 50, {Off(63), On(63), Off(63)}},
        {"left third of C4: no black key there", 14 * W + 2, 50, {Off(60), On(60), Off(60)}},
        {"last pixel of the keyboard", 35 * W - 1, 149, {Off(95), On(95), Off(95)}},
        // The press is ignored on the edges, so its button-up has nothing to release.
        {"left edge", 0, 120, {}},
        {"right edge", 35 * W, 120, {}},
        {"top edge", d4 + 18, 0, {}},
        {"below the keyboard", d4 + 18, 150, {}},
    };
    for (const ClickCase &c : cases) {
        SCOPED_TRACE(c.what);
        ClearRecordedMidi();
        Click(KeyboardLeft + c.dx, KeyboardTop + c.dy);
        EXPECT_EQ(SentSince(), c.sent);
        EXPECT_TRUE(Held().empty());
    }
}

TEST_F(AppTest, DraggingWithTheButtonDownSlidesFromKeyToKey)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, c4 = ColumnX(14);
    Mouse(QEvent::MouseMove, c4 + 18, KT + 130, Qt::NoButton, Qt::NoButton);
    ClearRecordedMidi();
    Mouse(QEvent::MouseButtonPress, c4 + 18, KT + 130, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(60), On(60)}));
    // Lower part: C4 reaches to its right edge inclusive.
    Mouse(QEvent::MouseMove, c4 + W, KT + 130, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(SentSince().empty());
    Mouse(QEvent::MouseMove, c4 + W + 1, KT + 130, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(60), Off(62), On(62)}));
    EXPECT_EQ(Held(), std::vector<int>{17});
    // Up into the black keys: D4's upper part ends at two thirds of the column.
    int d4 = ColumnX(15);
    Mouse(QEvent::MouseMove, d4 + (2 * W) / 3, KT + 50, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(SentSince().empty());
    Mouse(QEvent::MouseMove, d4 + (2 * W) / 3 + 1, KT + 50, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(62), Off(63), On(63)}));
    // Off the keyboard the note ends; the button-up there releases the key it pressed last.
    Mouse(QEvent::MouseMove, d4 + 26, KT - 10, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(63)});
    Mouse(QEvent::MouseButtonRelease, d4 + 26, KT - 10, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(63)});
    EXPECT_TRUE(Held().empty());
}

// A key played on the computer keyboard during a drag is not the mouse's: the
// next move releases the mouse's note, and the key sounds until its own key-up.
TEST_F(AppTest, TheGlissandoSlidesTheMouseNoteWhateverElseIsPlayed)
{
    int KT = KeyboardTop, c4 = ColumnX(14), e4 = ColumnX(16);
    Mouse(QEvent::MouseMove, c4 + 18, KT + 130, Qt::NoButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, c4 + 18, KT + 130, Qt::LeftButton, Qt::LeftButton);
    Key(true, 0x11); // W: D4
    ClearRecordedMidi();
    Mouse(QEvent::MouseMove, e4 + 18, KT + 130, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(60), Off(64), On(64)}));
    Mouse(QEvent::MouseButtonRelease, e4 + 18, KT + 130, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(64)});
    Key(false, 0x11);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(62)});
    EXPECT_TRUE(Held().empty());
}

// One note-off ends a note however many keys hold it, so a note held twice
// (from two inputs, or a tone two held chords share) sounds, drawn pressed,
// until the last of its keys is let go.
TEST_F(AppTest, ANoteHeldTwiceSoundsUntilItsLastKeyIsLetGo)
{
    int KT = KeyboardTop;
    auto midi = [](int status, int note, int velocity) {
        SendMessageA(MainWindow, WM_USER, status, note | velocity << 8);
        PumpMessages();
    };
    SCOPED_TRACE("computer keyboard and MIDI keyboard");
    Key(true, 0x10); // Q: C4
    midi(0x90, 60, 100);
    ClearRecordedMidi();
    Key(false, 0x10);
    EXPECT_TRUE(SentSince().empty());
    EXPECT_EQ(Held(), std::vector<int>{16});
    EXPECT_EQ(Pixel(ColumnX(14) + 18, KT + 130), Blue);
    midi(0x80, 60, 64);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(60)});
    EXPECT_TRUE(Held().empty());

    SCOPED_TRACE("a MIDI keyboard's key struck twice ends at its one note-off");
    midi(0x90, 62, 100);
    midi(0x90, 62, 90);
    ClearRecordedMidi();
    midi(0x90, 62, 0);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(62)});
    EXPECT_TRUE(Held().empty());

    SCOPED_TRACE("two major triads sharing E4");
    ChordType = 1;
    Key(true, 0x10); // C4: 60 64 67
    Key(true, 0x12); // E4: 64 68 71
    ClearRecordedMidi();
    Key(false, 0x10);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(60), Off(67)}));
    Key(false, 0x12);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(64), Off(68), Off(71)}));
    EXPECT_TRUE(Held().empty());
}

TEST_F(AppTest, DraggingWithShiftHeldSoundsNothingNew)
{
    int KT = KeyboardTop, c4 = ColumnX(14);
    Click(c4 + 18, KT + 130);
    Mouse(QEvent::MouseButtonPress, c4 + 18, KT + 130, Qt::LeftButton, Qt::LeftButton);
    ClearRecordedMidi();
    FeedMouse(MainWindow, QEvent::MouseMove, c4 + 60, KT + 130, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    PumpMessages();
    EXPECT_TRUE(SentSince().empty());
}

// The issue as a user meets it: C4 pressed with the mouse, the pointer moved
// onto E4 with Shift held (no glissando), the button let go over E4.
TEST_F(AppTest, LettingGoOverAnotherKeyReleasesTheKeyPressed)
{
    int KT = KeyboardTop, c4 = ColumnX(14), e4 = ColumnX(16);
    Mouse(QEvent::MouseMove, c4 + 18, KT + 130, Qt::NoButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, c4 + 18, KT + 130, Qt::LeftButton, Qt::LeftButton);
    ClearRecordedMidi();
    FeedMouse(MainWindow, QEvent::MouseMove, e4 + 18, KT + 130, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    PumpMessages();
    FeedMouse(MainWindow, QEvent::MouseButtonRelease, e4 + 18, KT + 130, Qt::LeftButton, Qt::NoButton,
              Qt::ShiftModifier);
    PumpMessages();
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(60)});
    EXPECT_TRUE(Held().empty());
    EXPECT_EQ(Pixel(c4 + 18, KT + 130), White);
}

// Switching to another application releases the notes of the keys held from
// the computer keyboard and the mouse, chords and all: their key-ups and
// button-ups go to the other application.
TEST_F(AppTest, SwitchingAwayReleasesTheNotesOfHeldKeys)
{
    int KT = KeyboardTop, e4 = ColumnX(16);
    struct Case { int chordType; std::vector<DWORD> released; };
    const Case cases[] = {
        {0, {Off(60), Off(62), Off(64)}},
        // E4 sounds on while the mouse's E major holds it.
        {1, {Off(60), Off(67), Off(62), Off(66), Off(69), Off(64), Off(68), Off(71)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chordType);
        ChordType = c.chordType;
        Key(true, 0x10); // Q: C4
        Key(true, 0x11); // W: D4
        Mouse(QEvent::MouseMove, e4 + 18, KT + 130, Qt::NoButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, e4 + 18, KT + 130, Qt::LeftButton, Qt::LeftButton);
        ClearRecordedMidi();
        SendMessageA(MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
        PumpMessages();
        EXPECT_EQ(SentSince(), c.released);
        EXPECT_TRUE(Held().empty());
        for (int column : {14, 15, 16})
            EXPECT_EQ(Pixel(ColumnX(column) + 18, KT + 130), White) << column;
        // The button-up may still come back; its key is released already.
        Mouse(QEvent::MouseButtonRelease, e4 + 18, KT + 130, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(SentSince().empty());
        // The message came without a real focus change: lift the keys for the layer.
        Key(false, 0x10);
        Key(false, 0x11);
        ClearRecordedMidi();
    }
}

// A MIDI keyboard sends its own note-offs whatever the focus does: its notes
// sound on as played when the window is left, and end at its note-off.
TEST_F(AppTest, SwitchingAwayLeavesTheMidiKeyboardsNotesSounding)
{
    Key(true, 0x10); // Q: C4 from the computer keyboard
    SendMessageA(MainWindow, WM_USER, 0x90, 48 | 100 << 8); // C3 and E4 from the MIDI keyboard
    SendMessageA(MainWindow, WM_USER, 0x90, 64 | 100 << 8);
    ClearRecordedMidi();
    SendMessageA(MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    PumpMessages();
    EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(60)});
    EXPECT_TRUE(Held().empty());
    SendMessageA(MainWindow, WM_USER, 0x80, 48 | 64 << 8);
    SendMessageA(MainWindow, WM_USER, 0x90, 64);
    EXPECT_EQ(SentSince(), (std::vector<DWORD>{Off(48), Off(64)}));
}

// Whatever takes the keyboard or the mouse away from the window also takes the
// key-ups and button-ups of the keys held then: a menu (opened from the
// keyboard, with Alt alone or from the bar by a click, which ends with the
// capture), a panel button that takes the focus. Their notes end at once, and
// nothing sounds once every key is up again. A key let go while Alt is held
// arrives as a system key-up and ends its note there and then.
TEST_F(AppTest, NotesEndWhenTheKeyboardIsTakenAway)
{
    HWND button = NULL;
    struct Case {
        const char *what;
        std::function<void()> take; // with Q (C4) held
        std::function<void()> giveBack;
    };
    auto alt = [](bool press, int scanCode, Qt::Key key) {
        FeedKey(MainWindow, press, scanCode, key, Qt::AltModifier);
        PumpMessages();
    };
    auto closeMenus = [] {
        for (int i = 0; i < 3; i++) {
            MenuKeyboardState menu = MenuKeyboard(MainWindow);
            if (!menu.barHasKeyboard && menu.openPopup.empty())
                break;
            PressFocusedKey(Qt::Key_Escape);
            PumpMessages();
        }
    };
    const Case cases[] = {
        {"Alt+V opens the volume menu",
         [&] { alt(true, 0x38, Qt::Key_Alt); alt(true, 0x2F, Qt::Key_V); },
         [&] {
             closeMenus();
             alt(false, 0x2F, Qt::Key_V);
             FeedKey(MainWindow, false, 0x38, Qt::Key_Alt);
             PumpMessages();
             closeMenus();
         }},
        {"Alt alone puts the bar in keyboard mode",
         [&] { alt(true, 0x38, Qt::Key_Alt); FeedKey(MainWindow, false, 0x38, Qt::Key_Alt); PumpMessages(); },
         closeMenus},
        {"Q let go while Alt is held",
         [&] { alt(true, 0x38, Qt::Key_Alt); alt(false, 0x10, Qt::Key_Q); },
         [&] { FeedKey(MainWindow, false, 0x38, Qt::Key_Alt); PumpMessages(); closeMenus(); }},
        {"a panel button pressed",
         [&] {
             SendMessageA(MainWindow, WM_COMMAND, 1536, 0); // Show Keys
             button = KeyButtons[10];
             FeedMouse(button, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton, Qt::LeftButton);
             PumpMessages();
         },
         [&] {
             FeedMouse(button, QEvent::MouseButtonRelease, 10, 10, Qt::LeftButton, Qt::NoButton);
             PumpMessages();
             SendMessageA(MainWindow, WM_COMMAND, 1536, 0); // Hide Keys
         }},
        {"a menu loop begun by a click on the bar ends",
         [&] { SendMessageA(MainWindow, WM_CAPTURECHANGED, 0, 0); },
         [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Key(true, 0x10);
        ClearRecordedMidi();
        c.take();
        EXPECT_EQ(SentSince(), std::vector<DWORD>{Off(60)});
        EXPECT_TRUE(Held().empty());
        c.giveBack();
        // Q's own key-up, if it still comes, finds its note ended already.
        Key(false, 0x10);
        std::vector<DWORD> after = SentSince();
        EXPECT_TRUE(std::find(after.begin(), after.end(), On(60)) == after.end());
        // And Q plays as before.
        Key(true, 0x10);
        Key(false, 0x10);
        EXPECT_EQ(SentSince(), (std::vector<DWORD>{On(60), Off(60)}));
    }
}

TEST_F(AppTest, ComingBackRepaintsTheWholeWindow)
{
    int middleOfC4 = ColumnX(14) + WhiteKeyWidth / 2;
    Key(true, 0x10);
    ASSERT_EQ(Pixel(middleOfC4, KeyboardTop + 130), Blue);
    SendMessageA(MainWindow, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    PumpMessages();
    EXPECT_EQ(Pixel(middleOfC4, KeyboardTop + 130), White);
    EXPECT_EQ(Held(), std::vector<int>{16}); // activation keeps the list
}

TEST_F(AppTest, ADoubleClickOnTheCaptionLeavesTheWindowMaximised)
{
    const WPARAM caption = 2;
    EXPECT_EQ(SendMessageA(MainWindow, WM_NCLBUTTONDBLCLK, caption, MAKELPARAM(100, 5)), 0);
    PumpFor(50);
    EXPECT_TRUE(FrameWidgetOf(MainWindow)->isMaximized());
}

TEST_F(AppTest, ClosingTheWindowSilencesResetsAndClosesTheOutput)
{
    Key(true, 0x10);
    ClearRecordedMidi();
    SendMessageA(MainWindow, WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(MainWindow));
    int exitCode = -1;
    EXPECT_TRUE(QuitRequested(&exitCode));
    EXPECT_EQ(exitCode, 0);
    std::vector<MidiEvent> events = RecordedMidiEvents();
    // The window is deactivated before it is destroyed, as on Windows, which
    // releases the held key first; then the output is silenced and closed.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, MidiEventKind::ShortMsg);
    EXPECT_EQ(events[0].message & 0xFFFF, 0x3C90u) << "the held key's release";
    EXPECT_EQ(events[1].kind, MidiEventKind::ShortMsg);
    EXPECT_EQ(events[1].message, AllNotesOff);
    EXPECT_EQ(events[2].kind, MidiEventKind::Reset);
    EXPECT_EQ(events.back().kind, MidiEventKind::Close);
    for (const MidiEvent &e : events)
        EXPECT_EQ(e.device, -1);
}

class StartWithoutFont : public ProgramTest {
protected:
    void SetUp() override {}
};

TEST_F(StartWithoutFont, SaysSoOnceBeforeTheWindowShowsAndRunsOn)
{
    std::vector<ShownMessageBox> boxes;
    bool windowShown = true;
    SetMessageBoxHook([&](const ShownMessageBox &box) {
        boxes.push_back(box);
        windowShown = FrameWidgetOf(box.owner) && FrameWidgetOf(box.owner)->isVisible();
        return IDOK;
    });
    StartProgram(false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Couldn't load the MAESTRO_.TTF font!\n"
                             "Make sure it's in the Velorin folder,\n"
                             "or the folder that Windows7 moves data files to.");
    EXPECT_EQ(boxes[0].caption, "Error"); // the system's default caption
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
    EXPECT_EQ(boxes[0].owner, MainWindow);
    EXPECT_FALSE(boxes[0].ownerVisible);
    EXPECT_FALSE(windowShown);
    // The program runs on: painted, and it plays.
    EXPECT_TRUE(FrameWidgetOf(MainWindow)->isVisible());
    EXPECT_NE(MusicFont, nullptr);
    ClearRecordedMidi();
    Key(true, 0x10);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{On(60)});
    EXPECT_EQ(Pixel(ColumnX(14) + WhiteKeyWidth / 2, KeyboardTop + 130), Blue);
    EXPECT_EQ(ShownMessageBoxes().size(), 1u);
}

class WinMainTest : public ProgramTest {
protected:
    void SetUp() override { PrepareProcess(); }
};

TEST_F(WinMainTest, ShowsTheWindowMaximisedWhateverTheShowCommandAndEndsWithZero)
{
    // Looked at from inside the message loop, as soon as the window is shown
    // maximised; closed then, or after ten seconds in vain.
    bool maximised = false, visible = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!MainWindow)
            return;
        maximised = FrameWidgetOf(MainWindow)->isMaximized();
        visible = FrameWidgetOf(MainWindow)->isVisible();
        if ((maximised && visible) || waited.elapsed() > 10000) {
            watch.stop();
            PostMessageA(MainWindow, WM_CLOSE, 0, 0);
        }
    });
    watch.start(10);
    char commandLine[] = "";
    EXPECT_EQ(WinMain(ProgramInstance(), NULL, commandLine, SW_SHOWMINIMIZED), 0);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(Instance, ProgramInstance());
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_EQ(RecordedMidiEvents().back().kind, MidiEventKind::Close);
}

static LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(WinMainTest, EndsAtOnceWhenTheWindowClassCannotBeRegistered)
{
    WNDCLASSA taken = {};
    taken.lpfnWndProc = OtherProc;
    taken.lpszClassName = "Velorin";
    ASSERT_NE(RegisterClassA(&taken), 0);
    char commandLine[] = "";
    EXPECT_EQ(WinMain(ProgramInstance(), NULL, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_EQ(MainWindow, nullptr);
    EXPECT_TRUE(RecordedMidiEvents().empty());
}

} // namespace
