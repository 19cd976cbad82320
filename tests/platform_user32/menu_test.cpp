// Menus: tables of calls with their documented results, what the bar shows,
// the WM_COMMAND a choice posts, and the keyboard's way to the bar.
#include "user32_fixture.h"

#include "testing/menu_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

namespace {

class MenuTest : public User32Test {
protected:
    HWND hwnd = nullptr;
    HMENU bar = nullptr, devices = nullptr, volume = nullptr;

    void SetUp() override
    {
        User32Test::SetUp();
        hwnd = CreateTopLevel("TestWindow");
        bar = CreateMenu();
        devices = CreatePopupMenu();
        volume = CreatePopupMenu();
        ASSERT_TRUE(AppendMenuA(bar, MF_STRING, 256, "&Exit"));
        ASSERT_TRUE(AppendMenuA(bar, MF_STRING, 512, "&Instrument"));
        ASSERT_TRUE(AppendMenuA(devices, MF_STRING, 1023, "Built-in Synthesizer"));
        ASSERT_TRUE(AppendMenuA(devices, MF_STRING, 1024, "Port A"));
        ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, (UINT_PTR)devices, "&Output Device"));
        ASSERT_TRUE(AppendMenuA(volume, MF_STRING, 1280, "128"));
        ASSERT_TRUE(AppendMenuA(volume, MF_STRING, 1281, "112"));
        ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, (UINT_PTR)volume, "Default Key &Volume"));
        ASSERT_TRUE(AppendMenuA(bar, MF_STRING, 2816, "&About"));
    }

    // WM_COMMANDs the window got, as (id, high word, lParam, posted).
    std::vector<RecordedMessage> Commands(const std::vector<RecordedMessage> &all)
    {
        std::vector<RecordedMessage> commands;
        for (const RecordedMessage &m : all)
            if (m.message == WM_COMMAND)
                commands.push_back(m);
        return commands;
    }

    // A key event where Qt delivers it while a pop-up or the bar has the keyboard.
    static void KeyWhereFocused(bool press, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                             : QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &event);
    }

    // Alt+V as a user types it: the presses reach the window, which opens the
    // pop-up; the releases then go where Qt sends them, to the pop-up.
    void OpenVolumeWithAltV()
    {
        FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
        FeedKey(hwnd, true, 0x2F, Qt::Key_V, Qt::AltModifier);
        PumpMessages();
        if (!QApplication::activePopupWidget())
            return;
        KeyWhereFocused(false, Qt::Key_V, Qt::AltModifier);
        KeyWhereFocused(false, Qt::Key_Alt);
    }

    std::vector<RecordedMessage> KeyMessages(const std::vector<RecordedMessage> &all)
    {
        std::vector<RecordedMessage> keys;
        for (const RecordedMessage &m : all)
            if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR)
                keys.push_back(m);
        return keys;
    }

    void ShowActive()
    {
        ShowWindow(hwnd, SW_SHOW);
        FrameWidgetOf(hwnd)->activateWindow();
        SetFocus(hwnd);
        PumpMessages();
    }
};

TEST_F(MenuTest, BarShowsItemsAndPopupsInOrderAndTakesItsHeightFromTheClientArea)
{
    RECT before, after;
    GetClientRect(hwnd, &before);
    Log.clear();
    ASSERT_TRUE(SetMenu(hwnd, bar));
    GetClientRect(hwnd, &after);
    EXPECT_EQ(GetMenu(hwnd), bar);
    // The frame keeps its size: the client area loses the bar's height and is told so.
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
    ASSERT_FALSE(Only({WM_SIZE}).empty());
    EXPECT_EQ(HIWORD(Only({WM_SIZE}).back().lParam), after.bottom);

    std::vector<ShownMenuItem> shown = ShownMenuBar(hwnd);
    ASSERT_EQ(shown.size(), 5u);
    const char *texts[] = {"&Exit", "&Instrument", "&Output Device", "Default Key &Volume", "&About"};
    UINT ids[] = {256, 512, 0, 0, 2816};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i].text, texts[i]);
        EXPECT_EQ(shown[i].id, ids[i]);
        EXPECT_EQ(shown[i].popup, ids[i] == 0);
    }
    ASSERT_EQ(shown[2].items.size(), 2u);
    EXPECT_EQ(shown[2].items[1].text, "Port A");
    EXPECT_EQ(shown[2].items[1].id, 1024u);

    // Items appended after SetMenu show at once.
    ASSERT_TRUE(AppendMenuA(bar, MF_STRING, 1536, "Show &Keys"));
    EXPECT_EQ(ShownMenuBar(hwnd).back().text, "Show &Keys");
}

TEST_F(MenuTest, CallsAndTheirDocumentedResults)
{
    HWND child = CreateChild("TestWindow", hwnd, 0, 0, 10, 10);
    HMENU held = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, (UINT_PTR)held, "Held"));
    struct Case {
        const char *what;
        BOOL result;
        BOOL expected;
    } cases[] = {
        {"append to no menu", AppendMenuA((HMENU)0x1234, MF_STRING, 1, "x"), FALSE},
        {"append without text", AppendMenuA(bar, MF_STRING, 1, nullptr), FALSE},
        {"a pop-up held twice", AppendMenuA(volume, MF_POPUP, (UINT_PTR)held, "again"), FALSE},
        {"a bar as a pop-up", AppendMenuA(volume, MF_POPUP, (UINT_PTR)CreateMenu(), "bar"), FALSE},
        {"a pop-up as a bar", SetMenu(hwnd, volume), FALSE},
        {"a bar on a child", SetMenu(child, bar), FALSE},
        {"a bar on no window", SetMenu((HWND)0x4321, bar), FALSE},
        {"modify a pop-up entry", ModifyMenuA(bar, 2, MF_BYPOSITION | MF_STRING, 7, "x"), FALSE},
        {"modify no item", ModifyMenuA(bar, 9999, MF_BYCOMMAND | MF_STRING, 7, "x"), FALSE},
        {"draw without a bar", DrawMenuBar(hwnd), FALSE},
        {"the bar", SetMenu(hwnd, bar), TRUE},
        {"draw", DrawMenuBar(hwnd), TRUE},
        {"the bar on a second window", SetMenu(CreateTopLevel("TestWindow"), bar), FALSE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(GetMenu(child), nullptr);
}

TEST_F(MenuTest, CheckMarksMoveByCommandIntoPopupsAndAnIdWithoutItemIsIgnored)
{
    SetMenu(hwnd, bar);
    struct Step {
        UINT id;
        UINT flags;
        DWORD result;
    } steps[] = {
        {1280, MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED},
        {1280, MF_BYCOMMAND | MF_CHECKED, MF_CHECKED},
        {1024, MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED},
        {1280, MF_BYCOMMAND | MF_UNCHECKED, MF_CHECKED},
        {1281, MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED},
        {768 + 5, MF_BYCOMMAND | MF_CHECKED, (DWORD)-1}, // no such item
        {0, MF_BYPOSITION | MF_CHECKED, MF_UNCHECKED},   // "&Exit" by position
    };
    for (const Step &s : steps)
        EXPECT_EQ(CheckMenuItem(bar, s.id, s.flags), s.result) << s.id;
    std::vector<ShownMenuItem> shown = ShownMenuBar(hwnd);
    EXPECT_FALSE(shown[2].items[0].checked);
    EXPECT_TRUE(shown[2].items[1].checked);
    EXPECT_FALSE(shown[3].items[0].checked);
    EXPECT_TRUE(shown[3].items[1].checked);
    EXPECT_EQ(CheckMenuItem((HMENU)0x1234, 1280, MF_CHECKED), (DWORD)-1);
}

TEST_F(MenuTest, ChoosingPostsTheCommandAndLeavesCheckMarksToTheProgram)
{
    SetMenu(hwnd, bar);
    CheckMenuItem(bar, 1281, MF_BYCOMMAND | MF_CHECKED);
    StartMessageRecording();
    for (UINT id : {256u, 1281u, 1280u, 2816u})
        ASSERT_TRUE(ClickMenuItem(hwnd, id)) << id;
    EXPECT_FALSE(ClickMenuItem(hwnd, 9999));
    PumpMessages();
    std::vector<RecordedMessage> commands = Commands(StopMessageRecording());
    ASSERT_EQ(commands.size(), 4u);
    UINT expected[] = {256, 1281, 1280, 2816};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(commands[i].wParam, (WPARAM)expected[i]); // high word 0
        EXPECT_EQ(commands[i].lParam, 0);
        EXPECT_TRUE(commands[i].posted);
    }
    std::vector<ShownMenuItem> shown = ShownMenuBar(hwnd);
    EXPECT_TRUE(shown[3].items[1].checked);
    EXPECT_FALSE(shown[3].items[0].checked);
}

TEST_F(MenuTest, ModifyReplacesTextAndIdInPlace)
{
    SetMenu(hwnd, bar);
    CheckMenuItem(bar, 1024, MF_BYCOMMAND | MF_CHECKED);
    ASSERT_TRUE(ModifyMenuA(bar, 512, MF_BYCOMMAND | MF_STRING, 512, "Hide &Keys"));
    ASSERT_TRUE(ModifyMenuA(bar, 1024, MF_BYCOMMAND | MF_STRING, 1030, "Port B"));
    ASSERT_TRUE(DrawMenuBar(hwnd));
    std::vector<ShownMenuItem> shown = ShownMenuBar(hwnd);
    EXPECT_EQ(shown[1].text, "Hide &Keys");
    EXPECT_EQ(shown[1].id, 512u);
    EXPECT_EQ(shown[2].items[1].text, "Port B");
    EXPECT_EQ(shown[2].items[1].id, 1030u);
    EXPECT_FALSE(shown[2].items[1].checked); // a plain string item
    StartMessageRecording();
    ClickMenuItem(hwnd, 1030);
    PumpMessages();
    std::vector<RecordedMessage> commands = Commands(StopMessageRecording());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 1030u);
}

TEST_F(MenuTest, F10AndAltAloneReachTheBarAndEscLeavesIt)
{
    SetMenu(hwnd, bar);
    ShowActive();
    QWidget *client = ClientWidgetOf(hwnd);
    ASSERT_TRUE(client->hasFocus());

    FeedKey(hwnd, true, 0x44, Qt::Key_F10);
    FeedKey(hwnd, false, 0x44, Qt::Key_F10);
    PumpMessages();
    MenuKeyboardState state = MenuKeyboard(hwnd);
    EXPECT_TRUE(state.barHasKeyboard);
    EXPECT_EQ(state.highlighted, "&Exit");
    PressFocusedKey(Qt::Key_Right);
    EXPECT_EQ(MenuKeyboard(hwnd).highlighted, "&Instrument");
    PressFocusedKey(Qt::Key_Escape);
    PumpMessages();
    EXPECT_FALSE(MenuKeyboard(hwnd).barHasKeyboard);
    EXPECT_EQ(MenuKeyboard(hwnd).highlighted, "");
    EXPECT_TRUE(client->hasFocus()); // the keys play again

    FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(hwnd, false, 0x38, Qt::Key_Alt);
    PumpMessages();
    EXPECT_TRUE(MenuKeyboard(hwnd).barHasKeyboard);
    // Enter on a command on the bar carries it out and gives the keys back.
    StartMessageRecording();
    PressFocusedKey(Qt::Key_Return, "\r");
    PumpMessages();
    std::vector<RecordedMessage> commands = Commands(StopMessageRecording());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 256u);
    EXPECT_TRUE(client->hasFocus());
}

TEST_F(MenuTest, AltLetterOpensAPopupOrCarriesOutACommandOnTheBar)
{
    SetMenu(hwnd, bar);
    ShowActive();
    StartMessageRecording();
    FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(hwnd, true, 0x17, Qt::Key_I, Qt::AltModifier); // "&Instrument"
    FeedKey(hwnd, false, 0x17, Qt::Key_I, Qt::AltModifier);
    FeedKey(hwnd, false, 0x38, Qt::Key_Alt);
    PumpMessages();
    std::vector<RecordedMessage> all = StopMessageRecording();
    std::vector<RecordedMessage> commands = Commands(all);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 512u);
    // The program saw the key first, as WM_SYSKEYDOWN; Alt was not alone.
    int keyMenus = 0;
    for (const RecordedMessage &m : all)
        keyMenus += m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_KEYMENU;
    EXPECT_EQ(keyMenus, 1);
    EXPECT_FALSE(MenuKeyboard(hwnd).barHasKeyboard);

    FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(hwnd, true, 0x2F, Qt::Key_V, Qt::AltModifier); // "Default Key &Volume"
    FeedKey(hwnd, false, 0x2F, Qt::Key_V, Qt::AltModifier);
    FeedKey(hwnd, false, 0x38, Qt::Key_Alt);
    PumpMessages();
    EXPECT_EQ(MenuKeyboard(hwnd).openPopup, "Default Key &Volume");
    // Keys in the pop-up choose its item; menu tracking ends with WM_CAPTURECHANGED.
    Log.clear();
    PressFocusedKey(Qt::Key_Down);
    PressFocusedKey(Qt::Key_Return, "\r");
    PumpMessages();
    std::vector<Logged> chosen = Only({WM_COMMAND});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(chosen[0].wParam == 1280u || chosen[0].wParam == 1281u);
    EXPECT_EQ(MenuKeyboard(hwnd).openPopup, "");
    EXPECT_FALSE(Only({WM_CAPTURECHANGED}).empty());
    EXPECT_TRUE(ClientWidgetOf(hwnd)->hasFocus());
}

TEST_F(MenuTest, AMnemonicWithoutEntryLeavesTheKeyboardWithTheWindow)
{
    SetMenu(hwnd, bar);
    ShowActive();
    FeedKey(hwnd, true, 0x2C, Qt::Key_Z, Qt::AltModifier);
    FeedKey(hwnd, false, 0x2C, Qt::Key_Z, Qt::AltModifier);
    PumpMessages();
    EXPECT_FALSE(MenuKeyboard(hwnd).barHasKeyboard);
    EXPECT_TRUE(ClientWidgetOf(hwnd)->hasFocus());
}

// Qt's pop-up takes the releases of the keys that opened it; Windows keeps one
// key state for the thread, so the next press of the same key is a first
// press (bit 30 clear), which the program does not drop as a repeat, and Alt
// alone reaches the bar again.
TEST_F(MenuTest, KeysReleasedInAPopupAreUpWhenTheWindowHasTheKeyboardAgain)
{
    SetMenu(hwnd, bar);
    ShowActive();
    OpenVolumeWithAltV();
    ASSERT_EQ(MenuKeyboard(hwnd).openPopup, "Default Key &Volume");
    PressFocusedKey(Qt::Key_Down);
    KeyWhereFocused(true, Qt::Key_Return);
    PumpMessages();
    ASSERT_EQ(MenuKeyboard(hwnd).openPopup, "");

    StartMessageRecording();
    FeedKey(hwnd, false, 0x1C, Qt::Key_Return); // Return's release comes to the window
    FeedKey(hwnd, true, 0x2F, Qt::Key_V);
    FeedKey(hwnd, false, 0x2F, Qt::Key_V);
    PumpMessages();
    std::vector<RecordedMessage> keys = KeyMessages(StopMessageRecording());
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, (UINT)WM_KEYUP);
    EXPECT_EQ(keys[0].wParam, (WPARAM)VK_RETURN);
    EXPECT_EQ(keys[1].message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(keys[1].wParam, (WPARAM)'V');
    EXPECT_EQ(keys[1].lParam & (1 << 30), 0) << "the V pressed after the menu reads as a repeat";

    FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(hwnd, false, 0x38, Qt::Key_Alt);
    PumpMessages();
    EXPECT_TRUE(MenuKeyboard(hwnd).barHasKeyboard) << "Alt alone after the menu does not reach the bar";
}

// Opened from the keyboard, a pop-up highlights its first item, so that Return
// chooses it; Left and Right from it open the neighbour's pop-up the same way.
TEST_F(MenuTest, APopupOpenedFromTheKeyboardHighlightsItsFirstItem)
{
    SetMenu(hwnd, bar);
    ShowActive();
    OpenVolumeWithAltV();
    EXPECT_EQ(MenuKeyboard(hwnd).popupItem, "128");
    PressFocusedKey(Qt::Key_Left);
    MenuKeyboardState state = MenuKeyboard(hwnd);
    EXPECT_EQ(state.openPopup, "&Output Device");
    EXPECT_EQ(state.popupItem, "Built-in Synthesizer");
    // Esc closes the pop-up and leaves its entry highlighted on the bar; a
    // second Esc leaves the bar.
    PressFocusedKey(Qt::Key_Escape);
    PumpMessages();
    state = MenuKeyboard(hwnd);
    EXPECT_EQ(state.openPopup, "");
    EXPECT_TRUE(state.barHasKeyboard);
    EXPECT_EQ(state.highlighted, "&Output Device");
    PressFocusedKey(Qt::Key_Escape);
    PumpMessages();
    EXPECT_FALSE(MenuKeyboard(hwnd).barHasKeyboard);

    Log.clear();
    OpenVolumeWithAltV();
    PressFocusedKey(Qt::Key_Return, "\r");
    PumpMessages();
    std::vector<Logged> chosen = Only({WM_COMMAND});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].wParam, 1280u);
}

// F10 reaches the bar when it is released, and the bar shows which item the
// keyboard is on; arrows move along the bar without opening pop-ups.
TEST_F(MenuTest, F10ReachesTheBarOnItsReleaseWithTheFirstItemShown)
{
    SetMenu(hwnd, bar);
    ShowActive();
    auto *frame = qobject_cast<QMainWindow *>(FrameWidgetOf(hwnd));
    QMenuBar *menuBar = qobject_cast<QMenuBar *>(frame->menuWidget());
    QRect first = menuBar->actionGeometry(menuBar->actions().first());
    QImage plain = menuBar->grab(first).toImage();

    FeedKey(hwnd, true, 0x44, Qt::Key_F10);
    PumpMessages();
    EXPECT_FALSE(MenuKeyboard(hwnd).barHasKeyboard);
    FeedKey(hwnd, false, 0x44, Qt::Key_F10);
    PumpMessages();
    ASSERT_TRUE(MenuKeyboard(hwnd).barHasKeyboard);
    EXPECT_NE(menuBar->grab(first).toImage(), plain) << "the highlighted item looks like the others";

    PressFocusedKey(Qt::Key_Right);
    PressFocusedKey(Qt::Key_Right);
    MenuKeyboardState state = MenuKeyboard(hwnd);
    EXPECT_EQ(state.highlighted, "&Output Device");
    EXPECT_EQ(state.openPopup, "");
    EXPECT_EQ(menuBar->grab(first).toImage(), plain);
    PressFocusedKey(Qt::Key_Down);
    EXPECT_EQ(MenuKeyboard(hwnd).popupItem, "Built-in Synthesizer");
    CloseMenuPopups();
}

// A window with a system menu has it in the bar's keyboard cycle, between the
// last item and the first, as on Windows: Alt, Left, Left is on the last item.
// The stop opens nothing (the window manager's menu is not the program's).
// (The test window is WS_OVERLAPPEDWINDOW, which has a system menu.)
TEST_F(MenuTest, TheSystemMenuIsAStopBetweenTheLastItemAndTheFirst)
{
    SetMenu(hwnd, bar);
    ShowActive();
    FeedKey(hwnd, true, 0x44, Qt::Key_F10);
    FeedKey(hwnd, false, 0x44, Qt::Key_F10);
    PumpMessages();
    ASSERT_EQ(MenuKeyboard(hwnd).highlighted, "&Exit");

    StartMessageRecording();
    PressFocusedKey(Qt::Key_Left);
    EXPECT_EQ(MenuKeyboard(hwnd).highlighted, "");
    PressFocusedKey(Qt::Key_Return, "\r");
    PumpMessages();
    EXPECT_TRUE(Commands(StopMessageRecording()).empty()) << "Return on the system menu's stop chose something";
    MenuKeyboardState state = MenuKeyboard(hwnd);
    EXPECT_TRUE(state.barHasKeyboard);
    EXPECT_EQ(state.openPopup, "");

    const struct {
        int key;
        const char *highlighted;
    } steps[] = {{Qt::Key_Left, "&About"}, {Qt::Key_Right, ""}, {Qt::Key_Right, "&Exit"}, {Qt::Key_Right, "&Instrument"}};
    for (const auto &step : steps) {
        PressFocusedKey(step.key);
        EXPECT_EQ(MenuKeyboard(hwnd).highlighted, step.highlighted);
    }
}

} // namespace
