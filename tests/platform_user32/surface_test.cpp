// The window surface: erased with the class brush, kept between paints,
// shown by the widget, and kept in the top-left corner when the window grows.
#include "user32_fixture.h"

#include <QWidget>

// Draws on windows and compares pixels with what an erase, a paint or a resize must leave.
// SurfacePixel reads the surface itself and ShownPixel the picture grabbed from the client area,
// so drawing that never reaches the widget is noticed. FillClient draws as a program does outside
// WM_PAINT, through GetDC. Tests that draw first show the window and pump, because the first paint
// erases the client area and would cover earlier drawing.
static COLORREF ShownPixel(HWND hwnd, int x, int y)
{
    QImage shown = GrabClientArea(hwnd);
    qreal ratio = shown.devicePixelRatio();
    // Logical positions become device pixels: at a ratio of 1.5, x = 5 reads column 7, the floor
    // of 7.5.
    QRgb c = shown.pixel(qFloor(x * ratio), qFloor(y * ratio));
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// A null DC ends only this function, since ASSERT_NE returns from here and the calling test goes
// on.
static void FillClient(HWND hwnd, const RECT &r, COLORREF color)
{
    HDC hdc = GetDC(hwnd);
    ASSERT_NE(hdc, nullptr);
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, hdc);
}

TEST_F(User32Test, EraseFillsWithTheClassBrush)
{
    HBRUSH teal = CreateSolidBrush(RGB(0, 128, 128));
    RegisterTestClass("Teal", CS_HREDRAW | CS_VREDRAW, teal);
    HWND hwnd = CreateTopLevel("Teal", 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    EXPECT_EQ(Only({WM_ERASEBKGND}).size(), 1u);
    RECT client;
    GetClientRect(hwnd, &client);
    // right and bottom lie one past the last pixel, hence the - 1 for the far corner.
    for (POINT p : {POINT{0, 0}, POINT{client.right - 1, client.bottom - 1}, POINT{client.right / 2, 3}})
        EXPECT_EQ(SurfacePixel(hwnd, p.x, p.y), RGB(0, 128, 128)) << p.x << "," << p.y;
    EXPECT_EQ(ShownPixel(hwnd, 5, 5), RGB(0, 128, 128));
    // The window goes before its class brush, so that no erase of it can still need the brush.
    DestroyWindow(hwnd);
    DeleteObject(teal);
}

TEST_F(User32Test, EraseIsLeftToTheProgramWithoutAClassBrush)
{
    PAINTSTRUCT seen = {};
    Handlers[WM_PAINT] = [&](HWND hwnd, WPARAM, LPARAM) {
        BeginPaint(hwnd, &seen);
        EndPaint(hwnd, &seen);
        return (LRESULT)0;
    };
    // The class is registered by hand because RegisterTestClass turns a null brush into white.
    // With hbrBackground null, default processing erases nothing and BeginPaint reports fErase as
    // TRUE.
    WNDCLASSA c = {};
    c.lpfnWndProc = LoggingProc;
    c.lpszClassName = "NoBrush";
    RegisterClassA(&c);
    HWND hwnd = CreateTopLevel("NoBrush");
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    EXPECT_EQ(Only({WM_ERASEBKGND}).size(), 1u);
    EXPECT_TRUE(seen.fErase);
}

TEST_F(User32Test, DrawingStaysOnTheSurfaceAndIsShown)
{
    HWND hwnd = CreateTopLevel("TestWindow", 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    // The right and bottom edges are left out: columns 10 to 39 and rows 10 to 29 turn red, so
    // (40, 30) keeps the white of the class brush.
    FillClient(hwnd, RECT{10, 10, 40, 30}, RGB(255, 0, 0));
    PumpMessages();
    EXPECT_EQ(SurfacePixel(hwnd, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(SurfacePixel(hwnd, 39, 29), RGB(255, 0, 0));
    EXPECT_EQ(SurfacePixel(hwnd, 40, 30), RGB(255, 255, 255));
    EXPECT_EQ(ShownPixel(hwnd, 20, 20), RGB(255, 0, 0));
    // A paint that draws nothing leaves it be.
    RECT elsewhere = {100, 100, 120, 120};
    InvalidateRect(hwnd, &elsewhere, FALSE);
    PumpMessages();
    EXPECT_EQ(SurfacePixel(hwnd, 20, 20), RGB(255, 0, 0));
    // CLR_INVALID is no colour RGB can make, so it cannot be mistaken for a real pixel.
    EXPECT_EQ(SurfacePixel(hwnd, -1, 0), CLR_INVALID);
    EXPECT_EQ(SurfacePixel((HWND)0x9999, 0, 0), CLR_INVALID);
}

TEST_F(User32Test, GrowingKeepsTheOldPictureTopLeft)
{
    // No CS_HREDRAW/CS_VREDRAW: only the uncovered area is painted again.
    RegisterTestClass("Keeps", 0);
    HWND hwnd = CreateTopLevel("Keeps", 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    FillClient(hwnd, RECT{0, 0, 50, 50}, RGB(0, 0, 255));
    RECT before;
    GetClientRect(hwnd, &before);
    PAINTSTRUCT seen = {};
    // Set only after the first paint, so seen tells of the growth alone. The handler draws
    // nothing, so the white in the new strip comes from the erase.
    Handlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) {
        BeginPaint(h, &seen);
        EndPaint(h, &seen);
        return (LRESULT)0;
    };
    // Only the width grows. If the height grew too, the box round the uncovered area would be the
    // whole client area and rcPaint would prove nothing.
    FrameWidgetOf(hwnd)->resize(FrameWidgetOf(hwnd)->width() + 100, FrameWidgetOf(hwnd)->height());
    PumpMessages();
    RECT after;
    GetClientRect(hwnd, &after);
    ASSERT_EQ(after.right, before.right + 100);
    EXPECT_EQ(SurfacePixel(hwnd, 10, 10), RGB(0, 0, 255));
    EXPECT_EQ(SurfacePixel(hwnd, 49, 49), RGB(0, 0, 255));
    EXPECT_EQ(SurfacePixel(hwnd, after.right - 1, after.bottom - 1), RGB(255, 255, 255));
    // The paint covered only the new strip on the right.
    EXPECT_EQ(seen.rcPaint.left, before.right);
    EXPECT_EQ(seen.rcPaint.top, 0);
    EXPECT_EQ(seen.rcPaint.right, after.right);
    EXPECT_EQ(seen.rcPaint.bottom, after.bottom);

    // With CS_HREDRAW | CS_VREDRAW the whole window is painted again.
    HWND redraws = CreateTopLevel("TestWindow", 200, 150);
    ShowWindow(redraws, SW_SHOW);
    PumpMessages();
    FrameWidgetOf(redraws)->resize(260, 190);
    PumpMessages();
    EXPECT_EQ(seen.rcPaint.left, 0);
    EXPECT_EQ(seen.rcPaint.top, 0);
}

TEST_F(User32Test, SizeMessageAndSurfaceAgree)
{
    int told = 0;
    // Set before the window is made, as creation sends a WM_SIZE as well.
    Handlers[WM_SIZE] = [&](HWND hwnd, WPARAM, LPARAM lParam) {
        // The surface already has the new size when the program hears of it.
        QImage surface = SurfaceImage(hwnd);
        // lParam holds logical sizes, the surface device pixels. At a ratio of 1.5 a width of 333
        // makes 500 pixels, and 500 / 1.5 = 333.3 rounds back to 333.
        EXPECT_EQ(qRound(surface.width() / surface.devicePixelRatio()), LOWORD(lParam));
        EXPECT_EQ(qRound(surface.height() / surface.devicePixelRatio()), HIWORD(lParam));
        ++told;
        return (LRESULT)0;
    };
    HWND hwnd = CreateTopLevel("TestWindow", 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    FrameWidgetOf(hwnd)->resize(333, 222);
    PumpMessages();
    EXPECT_GE(told, 2);
}
