// Windows: creation, showing, sizes, closing and destruction, with the
// messages and results the documentation gives.
#include "user32_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QScreen>
#include <QWidget>

// Checks the life of a window from class registration to destruction, against both the logged
// messages and the Qt widgets behind the handle. A test acts through the Win32 calls or, playing
// the user or the window manager, through the frame widget or its platform window, and then
// compares Log, the handle's validity and the widget state. FrameWidgetOf gives the outer widget
// of a top-level window and ClientWidgetOf the area the program draws in. Where Qt or the window
// manager starts the change, PumpMessages has to run before the result is read.
static QSize AvailableSize()
{
    return QGuiApplication::primaryScreen()->availableGeometry().size();
}

TEST_F(User32Test, CreateShowMaximizedPaintDestroyInWindowsOrder)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ASSERT_NE(hwnd, nullptr);
    // Nothing is pumped in this test, so the messages listed below must come from within these
    // calls themselves.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    UpdateWindow(hwnd);
    // Taken before DestroyWindow, after which the handle names no window.
    QSize client = ClientWidgetOf(hwnd)->size();
    DestroyWindow(hwnd);

    std::vector<Logged> seen = Only({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_SHOWWINDOW, WM_PAINT, WM_ERASEBKGND,
                                     WM_DESTROY, WM_NCDESTROY});
    // WM_ERASEBKGND stands after WM_PAINT because BeginPaint sends it, while the paint is already
    // being handled.
    std::vector<UINT> expected = {WM_NCCREATE, WM_CREATE,     WM_SIZE,    WM_SHOWWINDOW, WM_SIZE,
                                  WM_PAINT,    WM_ERASEBKGND, WM_DESTROY, WM_NCDESTROY};
    // An ASSERT and not an EXPECT: the indexes 2 and 4 below exist only when the list matches.
    ASSERT_EQ(Kinds(seen), expected);
    // The first WM_SIZE tells the size made, the second the maximised one.
    EXPECT_EQ(seen[2].wParam, (WPARAM)SIZE_RESTORED);
    EXPECT_EQ(seen[4].wParam, (WPARAM)SIZE_MAXIMIZED);
    EXPECT_EQ(LOWORD(seen[4].lParam), client.width());
    EXPECT_EQ(HIWORD(seen[4].lParam), client.height());
    EXPECT_GE(client.width(), AvailableSize().width() - 8);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(User32Test, CreateStructCarriesTheArguments)
{
    CREATESTRUCTA seen = {};
    Handlers[WM_CREATE] = [&](HWND, WPARAM, LPARAM lParam) {
        // The structure belongs to the creation call and is only there while WM_CREATE is handled,
        // so it is copied out.
        seen = *(CREATESTRUCTA *)lParam;
        return (LRESULT)0;
    };
    int data = 0;
    HWND hwnd = CreateWindowExA(0, "TestWindow", "Title", WS_OVERLAPPEDWINDOW, 5, 6, 300, 200, nullptr, nullptr,
                                ProgramInstance(), &data);
    ASSERT_NE(hwnd, nullptr);
    // The address itself is compared: the last argument of CreateWindowExA has to come through
    // untouched.
    EXPECT_EQ(seen.lpCreateParams, &data);
    EXPECT_EQ(seen.hInstance, ProgramInstance());
    EXPECT_EQ(seen.x, 5);
    EXPECT_EQ(seen.y, 6);
    EXPECT_EQ(seen.cx, 300);
    EXPECT_EQ(seen.cy, 200);
    EXPECT_EQ(seen.style, (LONG)WS_OVERLAPPEDWINDOW);
    EXPECT_STREQ(seen.lpszName, "Title");
    EXPECT_STREQ(seen.lpszClass, "TestWindow");
    EXPECT_EQ(seen.hwndParent, nullptr);
}

TEST_F(User32Test, CreateFailsForMinusOneFromCreateAndForBadArguments)
{
    // An answer of -1 to WM_CREATE cancels the creation. The handler has to be in place first,
    // since the message is sent before CreateWindowExA returns.
    Handlers[WM_CREATE] = [](HWND, WPARAM, LPARAM) { return (LRESULT)-1; };
    EXPECT_EQ(CreateTopLevel("TestWindow"), nullptr);
    // The half-made window was destroyed with its messages.
    EXPECT_EQ(Kinds(Only({WM_CREATE, WM_DESTROY, WM_NCDESTROY})),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // The creation returned null, so the handle of the half-made window can only be had from the
    // log.
    HWND made = Log.front().hwnd;
    EXPECT_FALSE(IsWindow(made));

    // Without this the -1 handler would stay, and the calls below could fail for the wrong reason.
    Handlers.clear();
    EXPECT_EQ(CreateTopLevel("NoSuchClass"), nullptr);
    // A child needs a parent, and a parent must be a window.
    EXPECT_EQ(CreateWindowExA(0, "TestWindow", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, "TestWindow", "", WS_CHILD, 0, 0, 10, 10, (HWND)0x1234, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(User32Test, RegisterClassRefusesDuplicatesAndMissingFields)
{
    WNDCLASSA c = {};
    c.lpfnWndProc = LoggingProc;
    c.lpszClassName = "TestWindow"; // registered by the fixture
    EXPECT_EQ(RegisterClassA(&c), 0);
    c.lpszClassName = "testwindow"; // names ignore case
    EXPECT_EQ(RegisterClassA(&c), 0);
    c.lpszClassName = "Another";
    EXPECT_NE(RegisterClassA(&c), 0);
    // The name is a new one, so the refusal can only come from the null procedure and not from a
    // duplicate.
    c.lpszClassName = "NoProcedure";
    c.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassA(&c), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(User32Test, MaximizedWindowGetsTheAvailableArea)
{
    HWND hwnd = CreateTopLevel("TestWindow", 200, 100);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    // The frame (with what decoration the platform draws) covers the area.
    QWidget *frame = FrameWidgetOf(hwnd);
    // frameGeometry includes the decoration of the window manager; width() and height(), compared
    // with the client area below, do not.
    EXPECT_EQ(frame->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    RECT r;
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, frame->width());
    EXPECT_EQ(r.bottom, frame->height());
    // The surface follows, at the screen's pixel ratio.
    QImage surface = SurfaceImage(hwnd);
    qreal ratio = surface.devicePixelRatio();
    // The rounding matters at fractional ratios: a client 1001 wide at 1.5 has a surface of 1502
    // pixels, from 1501.5.
    EXPECT_EQ(surface.width(), qRound(r.right * ratio));
    EXPECT_EQ(surface.height(), qRound(r.bottom * ratio));
}

TEST_F(User32Test, MinimizedWindowIsToldZeroSize)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    Log.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    PumpMessages();
    std::vector<Logged> sizes = Only({WM_SIZE});
    // back() on an empty vector is undefined, so the test has to stop here if no WM_SIZE came.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, (WPARAM)SIZE_MINIMIZED);
    EXPECT_EQ(sizes.back().lParam, 0);
    ShowWindow(hwnd, SW_RESTORE);
    PumpMessages();
    // Log was not cleared, so the minimised entry is still in the list; if restoring told nothing,
    // back() would show SIZE_MINIMIZED and the check would fail.
    sizes = Only({WM_SIZE});
    EXPECT_EQ(sizes.back().wParam, (WPARAM)SIZE_RESTORED);
    EXPECT_NE(sizes.back().lParam, 0);
}

TEST_F(User32Test, ShowWindowReturnsThePreviousVisibility)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    // The result is the visibility before the call, not success: going from hidden to shown gives
    // FALSE, showing again TRUE, hiding TRUE, hiding again FALSE.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(ShowWindow((HWND)0x4321, SW_SHOW));
}

TEST_F(User32Test, ClosingDestroysThroughDefaultProcessing)
{
    // Each way of closing: WM_CLOSE sent, the system command, Qt's close box.
    for (int way = 0; way < 3; ++way) {
        Log.clear();
        HWND hwnd = CreateTopLevel("TestWindow");
        ShowWindow(hwnd, SW_SHOW);
        if (way == 0)
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
        else if (way == 1)
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            FrameWidgetOf(hwnd)->close();
        PumpMessages();
        EXPECT_FALSE(IsWindow(hwnd)) << "way " << way;
        // All three ways must pass through WM_CLOSE exactly once, so that a program can refuse any
        // of them by handling that one message.
        EXPECT_EQ(Only({WM_CLOSE}).size(), 1u) << "way " << way;
        EXPECT_EQ(Only({WM_DESTROY}).size(), 1u) << "way " << way;
    }
}

TEST_F(User32Test, SwallowedCloseKeepsTheWindow)
{
    // It is the default processing of WM_CLOSE that destroys the window; a handler that returns 0
    // without it keeps the window alive.
    Handlers[WM_CLOSE] = [](HWND, WPARAM, LPARAM) { return (LRESULT)0; };
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    FrameWidgetOf(hwnd)->close();
    PumpMessages();
    EXPECT_TRUE(IsWindow(hwnd));
    // The frame has to refuse Qt's close event as well, or the window would live on with a hidden
    // widget.
    EXPECT_TRUE(FrameWidgetOf(hwnd)->isVisible());
}

TEST_F(User32Test, DestroyingAParentDestroysTheTreeParentFirst)
{
    HWND parent = CreateTopLevel("TestWindow");
    HWND child = CreateChild("TestWindow", parent, 10, 10, 50, 50);
    HWND grandChild = CreateChild("TestWindow", child, 5, 5, 20, 20);
    HWND sibling = CreateChild("TestWindow", parent, 100, 10, 50, 50);
    ASSERT_TRUE(child && grandChild && sibling);
    // While WM_DESTROY runs, the window and its children are still windows.
    std::vector<BOOL> stillWindows;
    Handlers[WM_DESTROY] = [&](HWND hwnd, WPARAM, LPARAM) {
        // grandChild is asked for at each WM_DESTROY, even the one for sibling that comes after
        // its own. The tree therefore has to stay whole until the last WM_DESTROY is done.
        stillWindows.push_back(IsWindow(hwnd) && IsWindow(grandChild));
        return (LRESULT)0;
    };
    Log.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(stillWindows, std::vector<BOOL>(4, TRUE));

    std::vector<Logged> seen = Only({WM_DESTROY, WM_NCDESTROY});
    std::vector<std::pair<UINT, HWND>> order;
    for (const Logged &m : seen)
        order.push_back({m.message, m.hwnd});
    // Two walks over one tree. WM_DESTROY goes down, each parent before its children and siblings
    // in the order they were made; WM_NCDESTROY comes back up, children before their parent. A
    // handle ceases to be a window only after both.
    std::vector<std::pair<UINT, HWND>> expected = {
        {WM_DESTROY, parent},      {WM_DESTROY, child},      {WM_DESTROY, grandChild}, {WM_DESTROY, sibling},
        {WM_NCDESTROY, grandChild}, {WM_NCDESTROY, child},    {WM_NCDESTROY, sibling},  {WM_NCDESTROY, parent},
    };
    EXPECT_EQ(order, expected);
    for (HWND h : {parent, child, grandChild, sibling})
        EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(parent));
    RECT r;
    EXPECT_FALSE(GetClientRect(parent, &r));
    PumpMessages(); // the widgets go without trouble
}

TEST_F(User32Test, ChildWindowsAreChildWidgetsWithTheirOwnClientArea)
{
    HWND parent = CreateTopLevel("TestWindow");
    HWND child = CreateChild("TestWindow", parent, 10, 20, 60, 40);
    ASSERT_NE(child, nullptr);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 40);
    // The child sits in the client widget of the parent and not in its frame, so its position (10,
    // 20) counts from the parent's client area. A child has no frame widget.
    EXPECT_EQ(ClientWidgetOf(child)->parentWidget(), ClientWidgetOf(parent));
    EXPECT_EQ(FrameWidgetOf(child), nullptr);
    EXPECT_EQ(ClientWidgetOf(child)->pos(), QPoint(10, 20));
    // Qt calls a widget visible only when its ancestors are shown too, so WS_VISIBLE on the child
    // takes effect with the parent's show.
    ShowWindow(parent, SW_SHOW);
    EXPECT_TRUE(ClientWidgetOf(child)->isVisible());
    // Without WS_VISIBLE a child stays hidden until shown.
    HWND hidden = CreateWindowExA(0, "TestWindow", "", WS_CHILD, 0, 0, 5, 5, parent, (HMENU)7, nullptr, nullptr);
    EXPECT_FALSE(ClientWidgetOf(hidden)->isVisible());
    ShowWindow(hidden, SW_SHOW);
    EXPECT_TRUE(ClientWidgetOf(hidden)->isVisible());
}

TEST_F(User32Test, CaptionDoubleClickRestoresOnlyThroughDefaultProcessing)
{
    struct Case {
        bool swallow;
        bool restored;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        // The swallowing handler of the first round would otherwise still be there in the second.
        Handlers.clear();
        if (c.swallow)
            Handlers[WM_NCLBUTTONDBLCLK] = [](HWND, WPARAM, LPARAM) { return (LRESULT)0; };
        HWND hwnd = CreateTopLevel("TestWindow");
        // Showing comes first also because windowHandle() is null until the native window exists.
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        PumpMessages();
        Log.clear();
        // The window manager restores the window on its own (its caption was
        // double-clicked): the platform window changes state and tells Qt.
        QWidget *frame = FrameWidgetOf(hwnd);
        frame->windowHandle()->setWindowState(Qt::WindowNoState);
        PumpMessages();
        EXPECT_EQ(Only({WM_NCLBUTTONDBLCLK}).size(), 1u);
        EXPECT_EQ(Only({WM_NCLBUTTONDBLCLK}).front().wParam, (WPARAM)HTCAPTION);
        // The change made from outside becomes a caption double-click for the program to judge.
        // Default processing restores the window; if the program swallows the message, the frame
        // must be maximised again.
        EXPECT_EQ(!(frame->windowState() & Qt::WindowMaximized), c.restored) << "swallowed " << c.swallow;
        RECT r;
        GetClientRect(hwnd, &r);
        if (!c.restored) {
            EXPECT_EQ(r.right, frame->width());
            EXPECT_GE(r.right, AvailableSize().width() - 8);
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(User32Test, NonClientDoubleClickFromQtIsPosted)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    PumpMessages();
    QWidget *frame = FrameWidgetOf(hwnd);
    // y = -10 lies above the client area, where the caption is.
    QMouseEvent event(QEvent::NonClientAreaMouseButtonDblClick, QPointF(50, -10), QPointF(50, -10),
                      QPointF(50, -10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
    PumpMessages();
    // The restore that follows changes the window state as well, and must not be taken for a
    // second double-click.
    ASSERT_EQ(Only({WM_NCLBUTTONDBLCLK}).size(), 1u);
    EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized);
}

TEST_F(User32Test, ActivationAndFocus)
{
    HWND first = CreateTopLevel("TestWindow");
    HWND second = CreateTopLevel("TestWindow");
    ShowWindow(first, SW_SHOW);
    ShowWindow(second, SW_SHOW);
    // Makes first the active window before the log is cleared, so that only the switch to second
    // is checked.
    FrameWidgetOf(first)->activateWindow();
    PumpMessages();
    Log.clear();
    FrameWidgetOf(second)->activateWindow();
    PumpMessages();
    std::vector<Logged> activations = Only({WM_ACTIVATE});
    // One message for each side of the switch, the window that loses the activation before the one
    // that gains it.
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].hwnd, first);
    // Only the low word holds the activation state; the high word tells whether the window is
    // minimised.
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activations[1].hwnd, second);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
    // Default processing of the activation gives the window the focus.
    EXPECT_EQ(GetFocus(), second);

    Log.clear();
    // SetFocus returns the window that had the focus before. For a handle that is no window it
    // returns null and leaves the focus where it was.
    EXPECT_EQ(SetFocus(first), second);
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(Kinds(Only({WM_KILLFOCUS, WM_SETFOCUS})), (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
    EXPECT_EQ(SetFocus((HWND)0x999), nullptr);
    EXPECT_EQ(GetFocus(), first);
    DestroyWindow(first);
    // Destroying the window with the focus leaves the focus with none; it does not pass to second.
    EXPECT_EQ(GetFocus(), nullptr);
}

// The size CreateWindowExA takes is the outer one: a caption comes off the
// client area (the layer draws no border of its own; a window manager puts
// its frame round the client area).
TEST_F(User32Test, CreationSizeIsTheOuterSize)
{
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    // With a caption of zero height the cases below could not tell a captioned window from one
    // without.
    ASSERT_GT(caption, 0);
    struct Case {
        const char *name;
        DWORD style;
        int clientHeight;
    };
    // With a caption of 25, for example, an outer height of 300 leaves a client height of 275, and
    // the pop-up without caption keeps all 300.
    const Case cases[] = {
        {"captioned pop-up, as the instrument list", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VSCROLL, 300 - caption},
        {"overlapped window", WS_OVERLAPPEDWINDOW, 300 - caption},
        {"pop-up without caption", WS_POPUP, 300},
    };
    for (const Case &c : cases) {
        HWND hwnd = CreateWindowExA(0, "TestWindow", "Sized", c.style, 0, 40, 200, 300, nullptr, nullptr,
                                    ProgramInstance(), nullptr);
        ASSERT_NE(hwnd, nullptr) << c.name;
        RECT r;
        ASSERT_TRUE(GetClientRect(hwnd, &r));
        // The width stays at the full 200 in each case, even with WS_VSCROLL in the style.
        EXPECT_EQ(r.right, 200) << c.name;
        EXPECT_EQ(r.bottom, c.clientHeight) << c.name;
        DestroyWindow(hwnd);
    }
    HWND parent = CreateTopLevel("TestWindow");
    HWND child = CreateChild("TestWindow", parent, 5, 5, 120, 80);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.bottom, 80) << "a child's size is its own";
}
