// "BUTTON" radio buttons: creation, the check mark the program sets, and what
// mouse and keys make of them (the notifications the parent receives).
#include "user32_fixture.h"

#include <QApplication>
#include <QFrame>
#include <QRadioButton>

namespace {

const DWORD RadioStyle = WS_CHILD | WS_VISIBLE | WS_DLGFRAME | BS_RADIOBUTTON;

// For a child window the menu argument carries the control id, so an id is passed as a cast number
// and the default nullptr means id 0. A refused creation comes back as nullptr, which the callers
// check where it matters.
HWND CreateButton(HWND parent, const char *label, int x = 10, int y = 10, int width = 135, int height = 30,
                  DWORD style = RadioStyle, HMENU id = nullptr)
{
    return CreateWindowExA(0, "BUTTON", label, style, x, y, width, height, parent, id, ProgramInstance(), nullptr);
}

// The radio button seen on screen is a Qt child inside the control's client widget, so it has to
// be searched for. The result is null if the handle has no widget or the widget holds no radio
// button.
QRadioButton *FaceOf(HWND button)
{
    QWidget *widget = ClientWidgetOf(button);
    return widget ? widget->findChild<QRadioButton *>() : nullptr;
}

// The WM_COMMAND notifications the parent got, as (id, code, control).
struct Notification {
    WORD id;
    WORD code;
    HWND control;
    bool operator==(const Notification &o) const { return id == o.id && code == o.code && control == o.control; }
};

// Unpacks each logged WM_COMMAND: the low word of wParam is the id, the high word the code, and
// lParam the control. A double-click code of 5 from id 7 arrives as 0x00050007. Tests that count
// pushes clear Log first, since earlier entries stay in it.
std::vector<Notification> Notifications()
{
    std::vector<Notification> result;
    for (const Logged &m : Only({WM_COMMAND}))
        result.push_back({LOWORD(m.wParam), HIWORD(m.wParam), (HWND)m.lParam});
    return result;
}

class ButtonTest : public User32Test {
protected:
    // The parent is shown before any button exists because Qt reports a child as visible only when
    // its ancestors are. Pumping here gets the messages of that start-up out of the way before the
    // test body runs.
    void SetUp() override
    {
        User32Test::SetUp();
        parent = CreateTopLevel("TestWindow", 400, 300);
        ShowWindow(parent, SW_SHOW);
        PumpMessages();
    }

    // The buttons argument is what is still held after the event, so a release passes Qt::NoButton
    // while the button that changed is the left one. A move changes none. Messages are pumped
    // before returning, so callers can check the outcome at once.
    void Mouse(HWND button, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        FeedMouse(button, type, x, y, changed, buttons);
        PumpMessages();
    }

    HWND parent = nullptr;
};

} // namespace

TEST_F(ButtonTest, CreationKeepsLabelIdAndPlace)
{
    HWND a = CreateButton(parent, "No Chord       ", 302, 0, 135, 30);
    HWND b = CreateButton(parent, "F#", 126, 252, 50, 30, RadioStyle, (HMENU)7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FaceOf(a)->text().toStdString(), "No Chord       "); // blanks kept
    EXPECT_EQ(FaceOf(b)->text().toStdString(), "F#");
    EXPECT_EQ(ClientWidgetOf(a)->geometry(), QRect(302, 0, 135, 30));
    EXPECT_EQ(ClientWidgetOf(b)->geometry(), QRect(126, 252, 50, 30));
    EXPECT_TRUE(ClientWidgetOf(a)->isVisible());
    EXPECT_EQ(ClientWidgetOf(a)->parentWidget(), ClientWidgetOf(parent));
    // WS_DLGFRAME in the style is what this frame stands for.
    EXPECT_EQ(static_cast<QFrame *>(ClientWidgetOf(a))->frameShape(), QFrame::WinPanel);
    // Class names compare without case; only radio buttons are offered.
    EXPECT_NE(CreateWindowExA(0, "Button", "x", RadioStyle, 0, 0, 50, 30, parent, nullptr, ProgramInstance(), nullptr),
              nullptr);
    // Without BS_RADIOBUTTON the type bits are 0, which means a push button, and that is refused.
    // So is a child button without a parent, below.
    EXPECT_EQ(CreateButton(parent, "push", 0, 0, 50, 30, WS_CHILD | WS_VISIBLE), nullptr);
    EXPECT_EQ(CreateButton(nullptr, "orphan", 0, 0, 50, 30), nullptr);
    // Nothing was pushed by creating them.
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ButtonTest, CheckMarkIsTheProgramsAlone)
{
    HWND a = CreateButton(parent, "a", 0, 0);
    HWND b = CreateButton(parent, "b", 0, 30);
    struct Step {
        HWND button;
        WPARAM set;
        LRESULT a, b; // BM_GETCHECK of both afterwards
    };
    // Radio buttons of one parent are not exclusive: each keeps what it was told.
    const Step steps[] = {
        {a, BST_CHECKED, BST_CHECKED, BST_UNCHECKED},
        {b, BST_CHECKED, BST_CHECKED, BST_CHECKED},
        {a, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
        {a, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
        {b, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED},
    };
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // After each step both buttons are checked, not just the one addressed, and the answer to
    // BM_GETCHECK is compared with the Qt face so that the two cannot drift apart.
    for (const Step &s : steps) {
        EXPECT_EQ(SendMessageA(s.button, BM_SETCHECK, s.set, 0), 0);
        EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), s.a);
        EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), s.b);
        EXPECT_EQ(FaceOf(a)->isChecked(), s.a == BST_CHECKED);
        EXPECT_EQ(FaceOf(b)->isChecked(), s.b == BST_CHECKED);
    }

    // Clicks never move it, checked or not.
    for (WPARAM state : {BST_UNCHECKED, BST_CHECKED}) {
        // BS_RADIOBUTTON, unlike the automatic kind, leaves the mark to the program, so a full
        // click has to leave both starting states as they were.
        SendMessageA(a, BM_SETCHECK, state, 0);
        Mouse(a, QEvent::MouseButtonPress, 20, 15, Qt::LeftButton);
        Mouse(a, QEvent::MouseButtonRelease, 20, 15, Qt::NoButton);
        EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), (LRESULT)state);
        EXPECT_EQ(FaceOf(a)->isChecked(), state == BST_CHECKED);
    }
}

TEST_F(ButtonTest, MouseGesturesAndTheirNotifications)
{
    using E = QEvent;
    struct Event {
        E::Type type;
        int x, y;
        Qt::MouseButtons buttons;
    };
    // The codes are listed in the order the parent must receive them; an empty list means that the
    // gesture must stay silent.
    struct Case {
        const char *name;
        std::vector<Event> events;
        std::vector<WORD> codes;
    };
    // In a double-click Qt sends MouseButtonDblClick in place of the second press, so the last
    // release must not count as another click. In the drags, y = -40 and x = 200 lie outside the
    // 135 by 30 button, and where the release happens decides whether it counts.
    const Case cases[] = {
        {"click", {{E::MouseButtonPress, 20, 15, Qt::LeftButton}, {E::MouseButtonRelease, 20, 15, Qt::NoButton}},
         {BN_CLICKED}},
        {"double-click: the second click is told apart and is no push",
         {{E::MouseButtonPress, 20, 15, Qt::LeftButton},
          {E::MouseButtonRelease, 20, 15, Qt::NoButton},
          {E::MouseButtonDblClick, 20, 15, Qt::LeftButton},
          {E::MouseButtonRelease, 20, 15, Qt::NoButton}},
         {BN_CLICKED, BN_DOUBLECLICKED}},
        {"released outside: abandoned",
         {{E::MouseButtonPress, 20, 15, Qt::LeftButton},
          {E::MouseMove, 200, 15, Qt::LeftButton},
          {E::MouseButtonRelease, 200, 15, Qt::NoButton}},
         {}},
        {"dragged off and back",
         {{E::MouseButtonPress, 20, 15, Qt::LeftButton},
          {E::MouseMove, 20, -40, Qt::LeftButton},
          {E::MouseMove, 30, 10, Qt::LeftButton},
          {E::MouseButtonRelease, 30, 10, Qt::NoButton}},
         {BN_CLICKED}},
        {"release without a press", {{E::MouseButtonRelease, 20, 15, Qt::NoButton}}, {}},
        {"moves alone", {{E::MouseMove, 20, 15, Qt::NoButton}, {E::MouseMove, 21, 15, Qt::NoButton}}, {}},
    };
    for (const Case &c : cases) {
        // A new button for each case keeps a half-finished press from leaking into the next one.
        // The log is cleared after creation, so only the gesture itself is judged.
        HWND button = CreateButton(parent, "Major Triad    ", 10, 10, 135, 30, RadioStyle, (HMENU)0);
        Log.clear();
        for (const Event &e : c.events)
            Mouse(button, e.type, e.x, e.y, e.buttons);
        std::vector<Notification> expected;
        // The id is 0 because the button was created with a null menu argument.
        for (WORD code : c.codes)
            expected.push_back({0, code, button});
        EXPECT_EQ(Notifications(), expected) << c.name;
        EXPECT_FALSE(FaceOf(button)->isDown()) << c.name;
        DestroyWindow(button);
    }
}

TEST_F(ButtonTest, PushedLookFollowsThePointer)
{
    HWND button = CreateButton(parent, "x");
    Mouse(button, QEvent::MouseButtonPress, 20, 15, Qt::LeftButton);
    // BM_GETSTATE packs the check mark, the pushed look and the focus into one value, so the bit
    // is masked out before comparing.
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    Mouse(button, QEvent::MouseMove, 300, 15, Qt::LeftButton);
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // No new press is sent: the button must still be following the drag that began on it, and go
    // down again when the pointer returns.
    Mouse(button, QEvent::MouseMove, 20, 15, Qt::LeftButton);
    EXPECT_TRUE(FaceOf(button)->isDown());
    Mouse(button, QEvent::MouseButtonRelease, 20, 15, Qt::NoButton);
    EXPECT_FALSE(FaceOf(button)->isDown());
}

TEST_F(ButtonTest, ClickTakesTheFocusUntilGivenBack)
{
    HWND button = CreateButton(parent, "G ");
    // Gives the focus a known starting place, so that the click has something to take away. The
    // log is cleared afterwards to leave out the messages this causes.
    SetFocus(parent);
    Log.clear();
    StartMessageRecording();
    Mouse(button, QEvent::MouseButtonPress, 20, 15, Qt::LeftButton);
    EXPECT_EQ(GetFocus(), button);
    // Keys now reach the button's window, not the parent's.
    FeedKey(button, true, 0x10);
    FeedKey(button, false, 0x10);
    PumpMessages();
    Mouse(button, QEvent::MouseButtonRelease, 20, 15, Qt::NoButton);
    std::vector<RecordedMessage> seen = StopMessageRecording();
    int keysToButton = 0;
    for (const RecordedMessage &m : seen)
        keysToButton += m.hwnd == button && (m.message == WM_KEYDOWN || m.message == WM_KEYUP);
    // One key down and one key up; each match adds 1 to the count.
    EXPECT_EQ(keysToButton, 2);
    // What the parent saw itself: it lost the focus, and the key press did not reach it.
    EXPECT_EQ(Kinds(Only({WM_KILLFOCUS, WM_KEYDOWN})), std::vector<UINT>{WM_KILLFOCUS});
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_FOCUS, BST_FOCUS);
    // Qt has a focus widget only while one of the application's windows is active, which not every
    // platform the tests run on provides, so the Qt side is checked only then.
    if (QApplication::activeWindow()) {
        EXPECT_EQ(QApplication::focusWidget(), ClientWidgetOf(button));
    }

    // The parent takes the focus back while handling the push, as the panels do.
    Handlers[WM_COMMAND] = [](HWND hwnd, WPARAM, LPARAM) {
        // Here hwnd is the window that received WM_COMMAND, that is the parent, so the focus has
        // moved back by the time the release has been handled.
        SetFocus(hwnd);
        return (LRESULT)0;
    };
    Mouse(button, QEvent::MouseButtonPress, 20, 15, Qt::LeftButton);
    Mouse(button, QEvent::MouseButtonRelease, 20, 15, Qt::NoButton);
    EXPECT_EQ(GetFocus(), parent);
    if (QApplication::activeWindow()) {
        EXPECT_EQ(QApplication::focusWidget(), ClientWidgetOf(parent));
    }
    // The second click of a double-click sends BN_DOUBLECLICKED and leaves the
    // focus where the first one's BN_CLICKED put it: the keys keep playing.
    Mouse(button, QEvent::MouseButtonDblClick, 20, 15, Qt::LeftButton);
    Mouse(button, QEvent::MouseButtonRelease, 20, 15, Qt::NoButton);
    EXPECT_EQ(GetFocus(), parent);
    // Only the last entry is compared because the log still holds the clicks made earlier. The
    // extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(Notifications().back(), (Notification{0, BN_DOUBLECLICKED, button}));
}

TEST_F(ButtonTest, SpaceBarPushesTheFocusedButton)
{
    HWND button = CreateButton(parent, "Show Scale");
    SetFocus(button);
    Log.clear();
    const int Space = 0x39;
    FeedKey(button, true, Space, Qt::Key_Space);
    PumpMessages();
    EXPECT_TRUE(Notifications().empty()); // the push comes with the release
    EXPECT_TRUE(FaceOf(button)->isDown());
    FeedKey(button, false, Space, Qt::Key_Space);
    PumpMessages();
    EXPECT_EQ(Notifications(), (std::vector<Notification>{{0, BN_CLICKED, button}}));
    // Losing the focus half-way abandons the push.
    FeedKey(button, true, Space, Qt::Key_Space);
    PumpMessages();
    // The button has to come up as soon as it loses the focus, so nothing is pumped before the
    // check.
    SetFocus(parent);
    EXPECT_FALSE(FaceOf(button)->isDown());
    // Sent straight to the button, because a real key release would now go to the parent. The
    // count stays at 1, from the complete push above.
    SendMessageA(button, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(Notifications().size(), 1u);
}

TEST_F(ButtonTest, RebuildInPlaceLeavesNoStaleWidget)
{
    std::vector<HWND> buttons;
    for (int i = 0; i < 13; i++)
        buttons.push_back(CreateButton(parent, "x", 0, 30 * i, 120, 30));
    // Checks one button so that the end of the test can show that its replacement does not inherit
    // the mark.
    SendMessageA(buttons[4], BM_SETCHECK, BST_CHECKED, 0);
    for (int round = 0; round < 3; round++) {
        // Taken by reference, so the new handle replaces the old one in the vector, and the
        // element's address gives back its index. In round 2 the button at index 4 lands at x =
        // 10, y = 120.
        for (HWND &b : buttons) {
            DestroyWindow(b);
            EXPECT_FALSE(IsWindow(b));
            b = CreateButton(parent, "x", 5 * round, 30 * (&b - buttons.data()), 120, 30);
        }
        PumpMessages();
        // Widgets released with deleteLater exist until this event is delivered. Forcing it makes
        // the count below fair: one face per button, with none left from the round before.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QRadioButton *> faces = ClientWidgetOf(parent)->findChildren<QRadioButton *>();
        EXPECT_EQ(faces.size(), 13) << "round " << round;
        for (QRadioButton *face : faces)
            EXPECT_TRUE(face->isVisible());
    }
    // A destroyed button's handle is stale: messages to it do nothing.
    HWND gone = buttons[0];
    DestroyWindow(gone);
    EXPECT_EQ(SendMessageA(gone, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessageA(buttons[4], BM_GETCHECK, 0, 0), BST_UNCHECKED); // a new button starts unchecked
}
