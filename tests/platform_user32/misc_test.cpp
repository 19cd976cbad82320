// System metrics, icons and cursors, message boxes and the end of menu tracking.
#include "user32_fixture.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

TEST_F(User32Test, SystemMetrics)
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
    // Heights of a menu bar and a caption: real, small, positive values.
    for (int metric : {SM_CYMENU, SM_CYCAPTION}) {
        EXPECT_GT(GetSystemMetrics(metric), 10) << metric;
        EXPECT_LT(GetSystemMetrics(metric), 80) << metric;
    }
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST_F(User32Test, IconsAndCursors)
{
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(9999)), nullptr);
    EXPECT_EQ(LoadIconA(ProgramInstance(), "NoSuchIcon"), nullptr);
    // Icon 101 is the program's when its resource is built in.
    bool hasIcon = QFile::exists(":/velorin/icon101.png");
    HICON icon = LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(101));
    EXPECT_EQ(icon != nullptr, hasIcon);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(User32Test, ClassIconAndCursorReachTheWidgets)
{
    WNDCLASSA c = {};
    c.lpfnWndProc = LoggingProc;
    c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.lpszClassName = "WithIcon";
    RegisterClassA(&c);
    HWND hwnd = CreateTopLevel("WithIcon");
    EXPECT_FALSE(FrameWidgetOf(hwnd)->windowIcon().isNull());
    EXPECT_EQ(ClientWidgetOf(hwnd)->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(User32Test, MessageBoxIsRecordedAndAnswersOk)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    EXPECT_EQ(MessageBoxA(hwnd, "line one\nline two", nullptr, MB_OK), IDOK);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_EQ(MessageBoxA(nullptr, "no owner", "Caption", MB_OK | MB_ICONERROR), IDOK);
    const std::vector<ShownMessageBox> &boxes = ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, hwnd);
    EXPECT_EQ(boxes[0].text, "line one\nline two");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_FALSE(boxes[0].ownerVisible);
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[1].caption, "Caption");
    EXPECT_EQ(boxes[1].type, (UINT)(MB_OK | MB_ICONERROR));

    int hooked = 0;
    SetMessageBoxHook([&](const ShownMessageBox &box) {
        ++hooked;
        EXPECT_EQ(box.text, "hooked");
        return 42;
    });
    EXPECT_EQ(MessageBoxA(hwnd, "hooked", nullptr, MB_OK), 42);
    EXPECT_EQ(hooked, 1);
    SetMessageBoxHook({});
}

TEST_F(User32Test, MessageBoxLogForEndToEndRuns)
{
    QTemporaryDir dir;
    QString path = dir.filePath("boxes.log");
    qputenv("VELORIN_MESSAGEBOX_LOG", path.toLocal8Bit());
    EXPECT_EQ(MessageBoxA(nullptr, "a\nb", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "c", "Title", MB_OK), IDOK);
    qunsetenv("VELORIN_MESSAGEBOX_LOG");
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("Error\ta\\nb\nTitle\tc\n"));
}

TEST_F(User32Test, ClosingAPopupMenuEndsTheCapture)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    QMenu *menu = new QMenu(FrameWidgetOf(hwnd));
    menu->addAction("Item");
    menu->popup(QPoint(20, 20));
    PumpMessages();
    Log.clear();
    menu->close();
    PumpMessages();
    ASSERT_EQ(Only({WM_CAPTURECHANGED}).size(), 1u);
    EXPECT_EQ(Only({WM_CAPTURECHANGED})[0].hwnd, hwnd);
}

// The layer takes a pause of 300 ms in the window manager's moves for the end
// of a move loop, and no move within 500 ms of the show for one. Those times
// are the layer's; the test waits them out while pumping, and checks what
// depends on being quicker than them only when it was (a loaded machine may
// stall it between two moves for longer).
TEST_F(User32Test, MovingOrSizingByTheWindowManagerEndsTheCaptureOnceItStops)
{
    const int LoopPause = 300, PlacingTime = 500;
    HWND hwnd = CreateTopLevel("TestWindow");
    QElapsedTimer sinceShown;
    sinceShown.start();
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    QWindow *platformWindow = FrameWidgetOf(hwnd)->windowHandle();
    // The window manager's placing right after the show is no move loop.
    platformWindow->setPosition(40, 40);
    PumpMessages();
    bool placedInTime = sinceShown.elapsed() < PlacingTime - 50;
    auto pumpUntil = [](const QElapsedTimer &clock, int milliseconds) {
        while (clock.elapsed() <= milliseconds) {
            PumpMessages();
            QThread::msleep(5);
        }
        PumpMessages();
    };
    pumpUntil(sinceShown, PlacingTime + LoopPause + 50); // a loop would have ended by now
    if (placedInTime) {
        EXPECT_TRUE(Only({WM_CAPTURECHANGED}).empty());
    }

    Log.clear();
    QElapsedTimer sinceMove;
    int longestPause = 0;
    for (int step = 0; step < 6; ++step) { // a drag: several moves, then a pause
        if (step > 0)
            longestPause = std::max(longestPause, (int)sinceMove.elapsed());
        sinceMove.start();
        if (step < 5)
            platformWindow->setPosition(50 + step * 10, 50);
        else
            platformWindow->resize(500, 350);
        PumpMessages();
    }
    bool draggedInTime = std::max(longestPause, (int)sinceMove.elapsed()) < LoopPause - 50;
    if (draggedInTime) {
        EXPECT_TRUE(Only({WM_CAPTURECHANGED}).empty()); // still moving
    }
    QElapsedTimer waited;
    waited.start();
    while (Only({WM_CAPTURECHANGED}).empty() && waited.elapsed() < 10000) {
        QThread::msleep(5);
        PumpMessages();
    }
    if (draggedInTime)
        EXPECT_EQ(Only({WM_CAPTURECHANGED}).size(), 1u);
    else
        EXPECT_GE(Only({WM_CAPTURECHANGED}).size(), 1u);
}
