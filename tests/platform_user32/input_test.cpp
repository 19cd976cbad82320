// Keyboard and mouse messages made from real Qt events: scan codes, virtual
// keys, the repeat bit, system keys, button states and client coordinates.
#include "user32_fixture.h"

// Feeds key and mouse events to a shown top-level window and checks the window messages that come
// out, down to the bits of wParam and lParam. Each test follows the same path: FeedKey or
// FeedMouse puts events in, PumpMessages delivers them, and Keys() or Only() picks the interesting
// messages out of the shared Log. Nothing may be read before the pump, and Log has to be cleared
// between cases because the checks count messages exactly. The small static functions below take a
// key message's lParam apart. Keys() leaves out character messages, so its counts are of downs and
// ups alone.
class InputTest : public User32Test {
protected:
    void SetUp() override
    {
        User32Test::SetUp();
        hwnd = CreateTopLevel("TestWindow");
        ShowWindow(hwnd, SW_SHOW);
        PumpMessages();
        // Creating and showing the window logs messages of its own; dropping them lets a test
        // count only what it feeds.
        Log.clear();
    }
    std::vector<Logged> Keys() { return Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}); }
    HWND hwnd = nullptr;
};

// The scan code is in bits 16 to 23: an lParam of 0x00100001 gives 0x10.
static int Scan(LPARAM l) { return (int)((l >> 16) & 0xFF); }
static bool Extended(LPARAM l) { return (l >> 24) & 1; }
// Bit 29 is set while Alt is held.
static bool Context(LPARAM l) { return (l >> 29) & 1; }
// The previous key state: clear on a first press, set on a repeat and on a release.
static bool WasDown(LPARAM l) { return (l >> 30) & 1; }
// The mask keeps one bit, so the answer is the same whether or not a 32-bit value was
// sign-extended into a wider LPARAM.
static bool Up(LPARAM l) { return (l >> 31) & 1; }
static int Repeat(LPARAM l) { return (int)(l & 0xFFFF); }

TEST_F(InputTest, KeysCarryScanCodeAndVirtualKey)
{
    struct Case {
        int scan;
        Qt::Key key;
        WPARAM vk;
    };
    // For these keys the code fed in equals the scan code expected, so one column serves as both.
    // The extended keys in the next test need two.
    const Case cases[] = {
        {0x10, Qt::Key_Q, 'Q'},          {0x03, Qt::Key_2, '2'},         {0x2C, Qt::Key_Z, 'Z'},
        {0x33, Qt::Key_Comma, 0xBC},     {0x35, Qt::Key_Slash, 0xBF},    {0x1A, Qt::Key_BracketLeft, 0xDB},
        {0x0D, Qt::Key_Equal, 0xBB},     {0x1C, Qt::Key_Return, VK_RETURN}, {0x01, Qt::Key_Escape, VK_ESCAPE},
        {0x2A, Qt::Key_Shift, VK_SHIFT}, {0x1D, Qt::Key_Control, VK_CONTROL},
        {0x03, Qt::Key_At, '2'}, // Shift+2: the key, not the character
    };
    for (const Case &c : cases) {
        Log.clear();
        FeedKey(hwnd, true, c.scan, c.key);
        FeedKey(hwnd, false, c.scan, c.key);
        PumpMessages();
        std::vector<Logged> keys = Keys();
        ASSERT_EQ(keys.size(), 2u) << "scan " << c.scan;
        EXPECT_EQ(keys[0].message, (UINT)WM_KEYDOWN);
        EXPECT_EQ(keys[0].wParam, c.vk) << "scan " << c.scan;
        // The whole value is compared, so the extended, Alt, previous-state and release bits must
        // all be clear. For Q it is 1 | 0x100000 = 0x100001.
        EXPECT_EQ(keys[0].lParam, (LPARAM)(1 | (c.scan << 16)));
        EXPECT_EQ(keys[1].message, (UINT)WM_KEYUP);
        EXPECT_EQ(keys[1].wParam, c.vk);
        EXPECT_EQ(Scan(keys[1].lParam), c.scan);
        EXPECT_EQ(Repeat(keys[1].lParam), 1);
        EXPECT_TRUE(WasDown(keys[1].lParam));
        EXPECT_TRUE(Up(keys[1].lParam));
    }
}

TEST_F(InputTest, ExtendedKeysHaveTheExtendedBit)
{
    // X11 key codes of the arrow keys, Delete and the right Ctrl are the kernel's + 8.
    struct Case {
        int native;
        Qt::Key key;
        int scan;
        WPARAM vk;
    };
    // Each scan code here is shared with another key: 0x48 is also 8 on the number pad, and 0x1D
    // is also the left Ctrl of the test above. Only bit 24 tells them apart.
    const Case cases[] = {{103, Qt::Key_Up, 0x48, 0x26},
                          {105, Qt::Key_Left, 0x4B, 0x25},
                          {111, Qt::Key_Delete, 0x53, 0x2E},
                          {97, Qt::Key_Control, 0x1D, VK_CONTROL}};
    for (const Case &c : cases) {
        Log.clear();
        FeedKey(hwnd, true, c.native, c.key);
        PumpMessages();
        std::vector<Logged> keys = Keys();
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].wParam, c.vk);
        EXPECT_EQ(Scan(keys[0].lParam), c.scan);
        EXPECT_TRUE(Extended(keys[0].lParam));
        // The release keeps the key from staying down into the next case. Its key-up is pumped
        // here and then dropped by the clear at the top of the loop.
        FeedKey(hwnd, false, c.native, c.key);
        PumpMessages();
    }
}

// Qt reports a held key in three ways; each must reach the program as repeated
// key-downs with bit 30 set and one key-up at the end.
TEST_F(InputTest, HeldKeyRepeatsAndEndsWithOneKeyUp)
{
    // In order: a release and a press without the auto-repeat flag, presses with no release
    // between them, and release and press pairs that carry the flag.
    enum Way { ReleasePressPairs, RepeatedPresses, QtAutoRepeat };
    for (Way way : {ReleasePressPairs, RepeatedPresses, QtAutoRepeat}) {
        Log.clear();
        FeedKey(hwnd, true, 0x10, Qt::Key_Q);
        PumpMessages(); // the first press is seen on its own
        for (int i = 0; i < 3; ++i) {
            if (way == ReleasePressPairs) {
                FeedKey(hwnd, false, 0x10, Qt::Key_Q);
                FeedKey(hwnd, true, 0x10, Qt::Key_Q);
            } else if (way == RepeatedPresses) {
                FeedKey(hwnd, true, 0x10, Qt::Key_Q);
            } else {
                FeedKey(hwnd, false, 0x10, Qt::Key_Q, Qt::NoModifier, true);
                FeedKey(hwnd, true, 0x10, Qt::Key_Q, Qt::NoModifier, true);
            }
            // Pumping once per round means that a release and the press after it are both waiting
            // by then, so the pair can be known as a repeat.
            PumpMessages();
        }
        FeedKey(hwnd, false, 0x10, Qt::Key_Q);
        PumpMessages();

        std::vector<Logged> keys = Keys();
        // One first press, three repeats and one release make 5. If the releases inside the pairs
        // came through, there would be 8.
        ASSERT_EQ(keys.size(), 5u) << "way " << way;
        EXPECT_FALSE(WasDown(keys[0].lParam));
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(keys[i].message, (UINT)WM_KEYDOWN) << "way " << way;
            EXPECT_TRUE(WasDown(keys[i].lParam)) << "way " << way;
            EXPECT_EQ(Scan(keys[i].lParam), 0x10);
        }
        EXPECT_EQ(keys[4].message, (UINT)WM_KEYUP) << "way " << way;
    }
}

// The counterpart of the held key: a release followed by another key is a real release and must
// come out before that key. All five events are fed before the single pump, so the order has to
// survive the queue.
TEST_F(InputTest, OtherKeysKeepTheirOrderAroundADeferredRelease)
{
    FeedKey(hwnd, true, 0x10, Qt::Key_Q);
    FeedKey(hwnd, false, 0x10, Qt::Key_Q);
    FeedKey(hwnd, true, 0x11, Qt::Key_W);
    FeedKey(hwnd, false, 0x11, Qt::Key_W);
    FeedKey(hwnd, true, 0x10, Qt::Key_Q); // pressed again later: a new press
    PumpMessages();
    std::vector<Logged> keys = Keys();
    ASSERT_EQ(keys.size(), 5u);
    std::vector<std::pair<UINT, int>> order;
    for (const Logged &k : keys)
        order.push_back({k.message, Scan(k.lParam)});
    std::vector<std::pair<UINT, int>> expected = {
        {WM_KEYDOWN, 0x10}, {WM_KEYUP, 0x10}, {WM_KEYDOWN, 0x11}, {WM_KEYUP, 0x11}, {WM_KEYDOWN, 0x10}};
    EXPECT_EQ(order, expected);
    // Q went up in between, so its second press must not read as a repeat.
    EXPECT_FALSE(WasDown(keys[4].lParam));
}

TEST_F(InputTest, ReleaseWithoutPressIsIgnored)
{
    // SetUp presses no key, so this release has no key-down to belong to and must not make a
    // key-up.
    FeedKey(hwnd, false, 0x10, Qt::Key_Q);
    PumpMessages();
    EXPECT_TRUE(Keys().empty());
}

TEST_F(InputTest, AltMakesSystemKeysAndAltF4Closes)
{
    FeedKey(hwnd, true, 0x38, Qt::Key_Alt, Qt::AltModifier);
    FeedKey(hwnd, true, 0x10, Qt::Key_Q, Qt::AltModifier);
    FeedKey(hwnd, false, 0x10, Qt::Key_Q, Qt::AltModifier);
    PumpMessages();
    std::vector<Logged> keys = Keys();
    // Alt down, Q down and Q up. Alt itself is not released in this test, which is why Q's release
    // is a system message too.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, (UINT)WM_SYSKEYDOWN);
    EXPECT_EQ(keys[0].wParam, (WPARAM)VK_MENU);
    EXPECT_EQ(keys[1].message, (UINT)WM_SYSKEYDOWN);
    EXPECT_EQ(keys[1].wParam, (WPARAM)'Q');
    EXPECT_TRUE(Context(keys[1].lParam));
    EXPECT_EQ(keys[2].message, (UINT)WM_SYSKEYUP);

    // Ctrl+Alt is no system chord.
    Log.clear();
    // No Ctrl key event is fed; Ctrl is known only from the modifiers that come with W.
    FeedKey(hwnd, true, 0x11, Qt::Key_W, Qt::AltModifier | Qt::ControlModifier);
    PumpMessages();
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Keys()[0].message, (UINT)WM_KEYDOWN);

    Log.clear();
    // One key-down is enough: the program sees WM_SYSKEYDOWN first, then a single WM_CLOSE, and
    // the window is gone within the same pump.
    FeedKey(hwnd, true, 0x3E, Qt::Key_F4, Qt::AltModifier);
    PumpMessages();
    EXPECT_EQ(Keys().front().message, (UINT)WM_SYSKEYDOWN);
    EXPECT_EQ(Keys().front().wParam, (WPARAM)VK_F4);
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(InputTest, F10IsASystemKey)
{
    FeedKey(hwnd, true, 0x44, Qt::Key_F10);
    PumpMessages();
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Keys()[0].message, (UINT)WM_SYSKEYDOWN);
    EXPECT_EQ(Keys()[0].wParam, (WPARAM)VK_F10);
    // The menu bar is reached on the release, as Windows does.
    EXPECT_TRUE(Only({WM_SYSCOMMAND}).empty());
    FeedKey(hwnd, false, 0x44, Qt::Key_F10);
    PumpMessages();
    // Log is not cleared after the press, so the counts from here on cover both halves: the
    // key-down at index 0 and the key-up at index 1.
    ASSERT_EQ(Keys().size(), 2u);
    EXPECT_EQ(Keys()[1].message, (UINT)WM_SYSKEYUP);
    ASSERT_EQ(Only({WM_SYSCOMMAND}).size(), 1u);
    EXPECT_EQ(Only({WM_SYSCOMMAND})[0].wParam, (WPARAM)SC_KEYMENU);
}

TEST_F(InputTest, MouseMessagesCarryButtonsKeysAndClientCoordinates)
{
    // button is the one that changed and buttons are those held after the event, as Qt reports
    // them. keys is the expected wParam, made from buttons and modifiers: a left release with Ctrl
    // held gives MK_CONTROL alone, without MK_LBUTTON.
    struct Case {
        QEvent::Type type;
        int x, y;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        UINT message;
        WPARAM keys;
    };
    const Case cases[] = {
        {QEvent::MouseMove, 17, 23, Qt::NoButton, Qt::NoButton, Qt::NoModifier, WM_MOUSEMOVE, 0},
        {QEvent::MouseButtonPress, 40, 50, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, WM_LBUTTONDOWN,
         MK_LBUTTON},
        {QEvent::MouseMove, 41, 52, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier, WM_MOUSEMOVE,
         MK_LBUTTON | MK_SHIFT},
        {QEvent::MouseButtonRelease, 42, 53, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier, WM_LBUTTONUP,
         MK_CONTROL},
        {QEvent::MouseButtonPress, 5, 6, Qt::RightButton, Qt::RightButton | Qt::MiddleButton, Qt::NoModifier,
         WM_RBUTTONDOWN, MK_RBUTTON | MK_MBUTTON},
        {QEvent::MouseButtonRelease, 5, 6, Qt::RightButton, Qt::NoButton, Qt::NoModifier, WM_RBUTTONUP, 0},
        // Without CS_DBLCLKS the second click of a double-click is a plain press.
        {QEvent::MouseButtonDblClick, 8, 9, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, WM_LBUTTONDOWN,
         MK_LBUTTON},
        // Outside the client area (Qt's implicit grab): negative coordinates.
        {QEvent::MouseMove, -3, 4, Qt::NoButton, Qt::LeftButton, Qt::NoModifier, WM_MOUSEMOVE, MK_LBUTTON},
    };
    for (const Case &c : cases) {
        Log.clear();
        FeedMouse(hwnd, c.type, c.x, c.y, c.button, c.buttons, c.modifiers);
        PumpMessages();
        // WM_LBUTTONDBLCLK is listed so that a double-click message sent to this class shows up as
        // the wrong message, not as a missing one.
        std::vector<Logged> mouse = Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                          WM_LBUTTONDBLCLK});
        ASSERT_EQ(mouse.size(), 1u) << "at " << c.x << "," << c.y;
        EXPECT_EQ(mouse[0].message, c.message) << "at " << c.x << "," << c.y;
        EXPECT_EQ(mouse[0].wParam, c.keys) << "at " << c.x << "," << c.y;
        // Each coordinate is a signed 16-bit half of lParam. An x of -3 is stored as 0xFFFD, which
        // would read as 65533 without the cast to short.
        EXPECT_EQ((short)LOWORD(mouse[0].lParam), c.x);
        EXPECT_EQ((short)HIWORD(mouse[0].lParam), c.y);
    }
}

TEST_F(InputTest, DoubleClickClassGetsDoubleClicks)
{
    RegisterTestClass("DoubleClicks", CS_DBLCLKS);
    HWND dbl = CreateTopLevel("DoubleClicks");
    ShowWindow(dbl, SW_SHOW);
    // The same event at the same point gives WM_LBUTTONDOWN in the table above; only the class
    // style differs.
    FeedMouse(dbl, QEvent::MouseButtonDblClick, 8, 9, Qt::LeftButton, Qt::LeftButton);
    PumpMessages();
    EXPECT_EQ(Only({WM_LBUTTONDBLCLK}).size(), 1u);
}

TEST_F(InputTest, MouseOnAChildGoesToTheChild)
{
    HWND child = CreateChild("TestWindow", hwnd, 100, 100, 50, 50);
    Log.clear();
    FeedMouse(child, QEvent::MouseButtonPress, 10, 12, Qt::LeftButton, Qt::LeftButton);
    PumpMessages();
    ASSERT_EQ(Only({WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(Only({WM_LBUTTONDOWN})[0].hwnd, child);
    // The coordinates are the child's own: 10,12 and not 110,112, which the point would be in the
    // parent.
    EXPECT_EQ(Only({WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(10, 12));
}
