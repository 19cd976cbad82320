// The "LISTBOX" class: its messages, selection by keys, click and drag, and a
// subclass procedure that sees the list's messages and may destroy it.
#include "user32_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

// Drives a list box of 128 rows by messages, keys and mouse, and watches it through a subclass
// procedure. SetUp creates an owner and the list, fills it, then installs SubclassProc and keeps
// the previous procedure in ListBoxProc, to which SubclassProc hands messages on. The log, the
// recorded selections and the destroy switch are globals because a window procedure has no access
// to the fixture; SetUp resets them for each test. Input has to be pumped before the results are
// read.
WNDPROC ListBoxProc = nullptr;
std::vector<Logged> SubclassLog;
// One entry for each WM_LBUTTONUP, so its size also counts the button-ups.
std::vector<LRESULT> SelectionAtButtonUp;
bool DestroyOnButtonUp = false;

// Runs before the list's own procedure, and is entered again for messages sent while it is
// working: the LB_GETCURSEL below passes through here and is logged too. Tests therefore filter
// the log with SubclassSaw.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before any handling, so a WM_DESTROY caused by the DestroyWindow below comes after
    // its WM_LBUTTONUP.
    SubclassLog.push_back({hwnd, message, wParam, lParam});
    if (message == WM_LBUTTONUP) {
        // Asked before the message is passed on, so the answer shows whether the selection was
        // already made when the program hears of the button.
        SelectionAtButtonUp.push_back(SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
        if (DestroyOnButtonUp) {
            DestroyWindow(hwnd);
            return 0; // nothing left to pass the message to
        }
    }
    return CallWindowProcA(ListBoxProc, hwnd, message, wParam, lParam);
}

class ListBoxTest : public User32Test {
protected:
    HWND owner = nullptr, list = nullptr;

    // CloseBoxAndAltF4Destroy calls this a second time within one test, so everything the checks
    // count is reset here.
    void SetUp() override
    {
        User32Test::SetUp();
        SubclassLog.clear();
        SelectionAtButtonUp.clear();
        DestroyOnButtonUp = false;
        owner = CreateTopLevel("TestWindow");
        ShowWindow(owner, SW_SHOW);
        // Without WS_CHILD the parent argument makes owner the owner, so the list is a window of
        // its own that is destroyed along with it. Without LBS_SORT the rows stay in the order
        // they were added.
        list = CreateWindowExA(0, "LISTBOX", "Instruments", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_VSCROLL,
                               0, 40, 240, 300, owner, nullptr, ProgramInstance(), nullptr);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 128; ++i) {
            char text[16];
            snprintf(text, sizeof text, "%03d Item", i);
            // LB_ADDSTRING returns the new row's index, so row i holds the text numbered i, from 0
            // to 127.
            ASSERT_EQ(SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text), i);
        }
        // Done after the filling, so the 128 LB_ADDSTRING messages are not in SubclassLog.
        ListBoxProc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
        ASSERT_NE(ListBoxProc, nullptr);
        SetFocus(list);
        PumpMessages();
    }

    LRESULT Selection() { return SendMessageA(list, LB_GETCURSEL, 0, 0); }

    QAbstractItemView *View() { return qobject_cast<QAbstractItemView *>(ClientWidgetOf(list)); }

    // The row has to be scrolled into view for its centre to be a point that can be clicked; the
    // tests use rows 1 to 6 of an unscrolled list.
    QPoint CentreOf(int row)
    {
        return View()->visualRect(View()->model()->index(row, 0)).center();
    }

    void Key(int evdev, Qt::Key key)
    {
        FeedKey(list, true, evdev, key);
        FeedKey(list, false, evdev, key);
        PumpMessages();
    }

    // Keeps the order in which the messages arrived, so the result can be compared with an
    // expected sequence as well as counted.
    std::vector<UINT> SubclassSaw(std::initializer_list<UINT> kinds)
    {
        std::vector<UINT> seen;
        for (const Logged &m : SubclassLog)
            for (UINT k : kinds)
                if (m.message == k)
                    seen.push_back(m.message);
        return seen;
    }
};

TEST_F(ListBoxTest, MessagesAndTheirDocumentedResults)
{
    EXPECT_EQ(Selection(), LB_ERR); // nothing selected yet
    // The rows run in order on one list, each starting from the selection the last one left. Index
    // 128 is one past the end, so it fails and clears the selection. The LB_ADDSTRING without text
    // must add nothing, or the one after it would return 129 instead of 128.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        LRESULT selectionAfter;
    } cases[] = {
        {LB_SETCURSEL, 40, 0, 40, 40},
        {LB_GETCOUNT, 0, 0, 128, 40},
        {LB_SETCURSEL, 128, 0, LB_ERR, LB_ERR},
        {LB_SETCURSEL, 127, 0, 127, 127},
        {LB_SETCURSEL, (WPARAM)-1, 0, LB_ERR, LB_ERR}, // -1 clears, and says LB_ERR
        {LB_ADDSTRING, 0, 0, LB_ERR, LB_ERR},
        {LB_ADDSTRING, 0, (LPARAM) "087 Syn Brass & Lead", 128, LB_ERR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SendMessageA(list, c.message, c.wParam, c.lParam), c.result) << std::hex << c.message;
        EXPECT_EQ(Selection(), c.selectionAfter) << std::hex << c.message;
    }
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndKeyUpReachesTheSubclass)
{
    SendMessageA(list, LB_SETCURSEL, 40, 0);
    // A page as on Windows for the same client area: rows of the system
    // font's cell, 16 pixels, with the last row of a page kept in view.
    RECT client;
    GetClientRect(list, &client);
    int page = client.bottom / 16;
    // Makes a page step at least 2 rows, so that Page Down cannot be mistaken for Down.
    ASSERT_GT(page, 2);
    // Each key starts from the selection before it. With a client height of 288 a page is 18 rows,
    // and Page Down goes from 41 to 41 + 18 - 1 = 58. Down on row 127 and Up on row 0 stay where
    // they are.
    struct Case {
        int evdev;
        Qt::Key key;
        LRESULT selection;
    } cases[] = {
        {108, Qt::Key_Down, 41},  {108, Qt::Key_Down, 42},      {103, Qt::Key_Up, 41},
        {109, Qt::Key_PageDown, 41 + page - 1}, {104, Qt::Key_PageUp, 41}, {107, Qt::Key_End, 127},
        {108, Qt::Key_Down, 127}, {102, Qt::Key_Home, 0},        {103, Qt::Key_Up, 0},
    };
    for (const Case &c : cases) {
        Key(c.evdev, c.key);
        EXPECT_EQ(Selection(), c.selection) << c.key;
    }
    Key(0x1C, Qt::Key_Return);
    ASSERT_FALSE(SubclassSaw({WM_KEYUP}).empty());
    // Selection() must not be called between the key and this check: its LB_GETCURSEL would pass
    // through the subclass and become the last entry.
    EXPECT_EQ(SubclassLog.back().message, (UINT)WM_KEYUP);
    EXPECT_EQ(SubclassLog.back().wParam, (WPARAM)VK_RETURN);
}

TEST_F(ListBoxTest, ClickAndDragSelectBeforeTheButtonUpReachesTheSubclass)
{
    QPoint at = CentreOf(3);
    FeedMouse(list, QEvent::MouseButtonPress, at.x(), at.y(), Qt::LeftButton, Qt::LeftButton);
    FeedMouse(list, QEvent::MouseButtonRelease, at.x(), at.y(), Qt::LeftButton, Qt::NoButton);
    PumpMessages();
    ASSERT_EQ(SelectionAtButtonUp.size(), 1u);
    EXPECT_EQ(SelectionAtButtonUp[0], 3);

    QPoint from = CentreOf(1), to = CentreOf(6);
    FeedMouse(list, QEvent::MouseButtonPress, from.x(), from.y(), Qt::LeftButton, Qt::LeftButton);
    // The move carries the held left button, which makes it a drag; the selection has to follow it
    // from row 1 to row 6.
    FeedMouse(list, QEvent::MouseMove, to.x(), to.y(), Qt::NoButton, Qt::LeftButton);
    FeedMouse(list, QEvent::MouseButtonRelease, to.x(), to.y(), Qt::LeftButton, Qt::NoButton);
    PumpMessages();
    ASSERT_EQ(SelectionAtButtonUp.size(), 2u);
    EXPECT_EQ(SelectionAtButtonUp[1], 6);
    // A move without the button selects nothing.
    FeedMouse(list, QEvent::MouseMove, from.x(), from.y());
    PumpMessages();
    EXPECT_EQ(Selection(), 6);
}

TEST_F(ListBoxTest, AClickOnTheScrollBarIsNoButtonUpOfTheList)
{
    QScrollBar *bar = qobject_cast<QAbstractScrollArea *>(View())->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The list is still at its top, so a press near the bar's lower end scrolls forward from 0.
    QPoint at(bar->width() / 2, bar->height() - 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Sent straight to the scroll bar, since FeedMouse addresses the list's window. sendEvent
    // delivers at once and does not take the event over, so events on the stack will do.
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &release);
    PumpMessages();
    EXPECT_TRUE(SubclassSaw({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_GT(bar->value(), 0); // it scrolled
}

TEST_F(ListBoxTest, DestroyingFromInsideTheSubclassIsSafeAndWmDestroyReachesIt)
{
    // The subclass now destroys the list while its WM_LBUTTONUP is still being handled.
    DestroyOnButtonUp = true;
    QPoint at = CentreOf(2);
    FeedMouse(list, QEvent::MouseButtonPress, at.x(), at.y(), Qt::LeftButton, Qt::LeftButton);
    FeedMouse(list, QEvent::MouseButtonRelease, at.x(), at.y(), Qt::LeftButton, Qt::NoButton);
    PumpMessages();
    EXPECT_FALSE(IsWindow(list));
    // Exactly one of each, in this order: the destruction starts inside the button-up, and the
    // subclass is still installed when WM_DESTROY comes.
    EXPECT_EQ(SubclassSaw({WM_LBUTTONUP, WM_DESTROY}), (std::vector<UINT>{WM_LBUTTONUP, WM_DESTROY}));
    QApplication::processEvents(); // the deferred deletion of the Qt widgets
    EXPECT_TRUE(IsWindow(owner));
}

TEST_F(ListBoxTest, CloseBoxAndAltF4Destroy)
{
    FrameWidgetOf(list)->close();
    PumpMessages();
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(SubclassSaw({WM_DESTROY}).size(), 1u);

    // The first list is gone, so the second way of closing needs a new one. SetUp also empties
    // SubclassLog, so the count of 1 below is for the new list alone.
    SetUp();
    FeedKey(list, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(list, true, 0x3E, Qt::Key_F4, Qt::AltModifier);
    PumpMessages();
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(SubclassSaw({WM_DESTROY}).size(), 1u);
}

TEST_F(ListBoxTest, FocusMovesAcrossTheTwoWindows)
{
    EXPECT_EQ(GetFocus(), list);
    EXPECT_TRUE(ClientWidgetOf(list)->hasFocus());
    Log.clear();
    // SetUp has already given the list the focus, so its messages are counted from here on as
    // differences. Log was just cleared, so the owner's count can be exact.
    size_t listFocused = SubclassSaw({WM_SETFOCUS}).size();
    size_t listLost = SubclassSaw({WM_KILLFOCUS}).size();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(owner), list);
    PumpMessages();
    EXPECT_EQ(GetFocus(), owner);
    EXPECT_EQ(Only({WM_SETFOCUS}).size(), 1u);
    EXPECT_EQ(SubclassSaw({WM_KILLFOCUS}).size(), listLost + 1);
    EXPECT_TRUE(ClientWidgetOf(owner)->hasFocus());
    EXPECT_EQ(SetFocus(list), owner);
    PumpMessages();
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SubclassSaw({WM_SETFOCUS}).size(), listFocused + 1);
    EXPECT_TRUE(ClientWidgetOf(list)->hasFocus());
    // The owned list goes with its owner.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(list));
}

} // namespace
