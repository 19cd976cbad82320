// Rectangle, LineTo and FillRect cover exactly GDI's pixels: the right and
// bottom edges and a line's end point are left out, a 2-pixel pen puts its
// extra pixel above and left of the path, and nothing is antialiased.
#include "canvas.h"

#include <gtest/gtest.h>

namespace {

const COLORREF White = RGB(255, 255, 255);
const COLORREF Red = RGB(255, 0, 0);
const COLORREF Blue = RGB(0, 0, 255);

struct Probe {
    int x, y;
    COLORREF color;
};

void ExpectProbes(const Canvas &c, const std::vector<Probe> &probes)
{
    for (const Probe &p : probes)
        EXPECT_EQ(c.At(p.x, p.y), p.color) << "at (" << p.x << ", " << p.y << ")";
}

// Nothing drawn outside the given box (l..r-1, t..b-1).
void ExpectOnlyInside(const Canvas &c, int l, int t, int r, int b, COLORREF background)
{
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (x < l || x >= r || y < t || y >= b) {
                ASSERT_EQ(c.At(x, y), background) << "stray pixel at (" << x << ", " << y << ")";
            }
        }
    }
}

void DrawRectangle(Canvas &c, int penWidth, int l, int t, int r, int b)
{
    HPEN pen = CreatePen(PS_SOLID, penWidth, Red);
    HBRUSH brush = CreateSolidBrush(Blue);
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    EXPECT_TRUE(Rectangle(c.dc, l, t, r, b));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(RectangleTest, OnePixelPenCoversLeftTopToRightBottomExclusive)
{
    for (int width : {0, 1}) { // width 0 is one pixel too
        Canvas c(40, 50);
        DrawRectangle(c, width, 10, 20, 30, 35);
        ExpectProbes(c, {
            {10, 20, Red}, {29, 20, Red}, {10, 34, Red}, {29, 34, Red},   // corners
            {9, 25, White}, {10, 25, Red}, {11, 25, Blue},                  // left edge
            {28, 25, Blue}, {29, 25, Red}, {30, 25, White},                 // right edge
            {15, 19, White}, {15, 20, Red}, {15, 21, Blue},                 // top edge
            {15, 33, Blue}, {15, 34, Red}, {15, 35, White},                 // bottom edge
        });
        ExpectOnlyInside(c, 10, 20, 30, 35, White);
        EXPECT_EQ(c.Colors(), (std::set<COLORREF>{White, Red, Blue}));
    }
}

// The 2-pixel pen is centred on the same path (columns l and r-1, rows t and
// b-1): a band two pixels wide on the grid line at p covers p-1 and p. The
// figure grows by one pixel at the left and top and none at the right and
// bottom; the brush shows inside the bands.
TEST(RectangleTest, TwoPixelPenCoversOneMorePixelAboveAndLeftOfThePath)
{
    Canvas c(40, 50);
    DrawRectangle(c, 2, 10, 20, 30, 35);
    ExpectProbes(c, {
        {9, 19, Red}, {29, 19, Red}, {9, 34, Red}, {29, 34, Red},       // outer corners
        {8, 25, White}, {9, 25, Red}, {10, 25, Red}, {11, 25, Blue},    // left band 9..10
        {27, 25, Blue}, {28, 25, Red}, {29, 25, Red}, {30, 25, White},  // right band 28..29
        {15, 18, White}, {15, 19, Red}, {15, 20, Red}, {15, 21, Blue},  // top band 19..20
        {15, 32, Blue}, {15, 33, Red}, {15, 34, Red}, {15, 35, White},  // bottom band 33..34
        {11, 21, Blue}, {27, 32, Blue},                                 // brush corners
    });
    ExpectOnlyInside(c, 9, 19, 30, 35, White);
    EXPECT_EQ(c.Colors(), (std::set<COLORREF>{White, Red, Blue}));
}

TEST(RectangleTest, NullPenAndNullBrush)
{
    {   // Without a pen the fill is one pixel smaller: l..r-2, t..b-2.
        Canvas c(20, 20);
        HBRUSH brush = CreateSolidBrush(Blue);
        HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(c.dc, brush);
        Rectangle(c.dc, 2, 3, 8, 9);
        ExpectProbes(c, {{2, 3, Blue}, {6, 7, Blue}, {7, 5, White}, {5, 8, White}, {1, 5, White}});
        ExpectOnlyInside(c, 2, 3, 7, 8, White);
        SelectObject(c.dc, oldPen);
        SelectObject(c.dc, oldBrush);
        DeleteObject(brush);
    }
    {   // Without a brush only the outline is drawn.
        Canvas c(20, 20, RGB(9, 9, 9));
        HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
        Rectangle(c.dc, 2, 3, 8, 9);
        ExpectProbes(c, {{2, 3, RGB(0, 0, 0)}, {7, 8, RGB(0, 0, 0)}, {4, 5, RGB(9, 9, 9)}});
        SelectObject(c.dc, oldBrush);
    }
}

TEST(RectangleTest, AFreshDCDrawsBlackOutlineAndWhiteInterior)
{
    Canvas c(20, 20, RGB(50, 60, 70));
    Rectangle(c.dc, 5, 5, 10, 10);
    ExpectProbes(c, {{5, 5, RGB(0, 0, 0)}, {9, 9, RGB(0, 0, 0)}, {7, 7, White}, {10, 10, RGB(50, 60, 70)}});
}

// On a surface of twice the pixel density the program's coordinates are
// still logical: each logical pixel is a crisp 2x2 block.
TEST(RectangleTest, HiDpiSurfaceKeepsEdgesOnWholeDevicePixels)
{
    Canvas c(30, 30, White, 2.0);
    QImage before = GdiSurfaceImage(c.dc);
    ASSERT_EQ(before.size(), QSize(60, 60));
    DrawRectangle(c, 2, 10, 10, 20, 16);
    QImage image = GdiSurfaceImage(c.dc);
    auto device = [&](int x, int y) { QRgb p = image.pixel(x, y); return RGB(qRed(p), qGreen(p), qBlue(p)); };
    // Left band: logical 9..10 -> device 18..21; right band 18..19 -> 36..39.
    EXPECT_EQ(device(17, 25), White);
    EXPECT_EQ(device(18, 25), Red);
    EXPECT_EQ(device(21, 25), Red);
    EXPECT_EQ(device(22, 25), Blue);
    EXPECT_EQ(device(35, 25), Blue);
    EXPECT_EQ(device(36, 25), Red);
    EXPECT_EQ(device(39, 25), Red);
    EXPECT_EQ(device(40, 25), White);
    EXPECT_EQ(c.Colors(), (std::set<COLORREF>{White, Red, Blue}));
}

struct LineCase {
    const char *what;
    int penWidth;
    POINT from, to;
    std::vector<Probe> probes;
    RECT box; // the only pixels touched
};

TEST(LineToTest, OnePixelPenLeavesOutTheEndPointAWiderPenCapsBothEnds)
{
    const COLORREF Gray = RGB(128, 128, 128);
    std::vector<LineCase> cases = {
        {"1-px horizontal", 1, {5, 10}, {15, 10},
         {{4, 10, White}, {5, 10, Gray}, {14, 10, Gray}, {15, 10, White}, {10, 9, White}, {10, 11, White}},
         {5, 10, 15, 11}},
        {"1-px leftwards", 1, {15, 10}, {5, 10},
         {{15, 10, Gray}, {6, 10, Gray}, {5, 10, White}}, {6, 10, 16, 11}},
        {"1-px vertical", 1, {20, 5}, {20, 15},
         {{20, 4, White}, {20, 5, Gray}, {20, 14, Gray}, {20, 15, White}}, {20, 5, 21, 15}},
        {"1-px diagonal", 1, {0, 0}, {5, 5},
         {{0, 0, Gray}, {4, 4, Gray}, {5, 5, White}, {1, 0, White}}, {0, 0, 5, 5}},
        // The ledger lines: a 2-px horizontal line at y covers rows y-1 and y;
        // its round caps reach one pixel past both ends.
        {"2-px horizontal", 2, {5, 10}, {15, 10},
         {{4, 9, Gray}, {4, 10, Gray}, {15, 9, Gray}, {15, 10, Gray}, {16, 10, White}, {3, 10, White},
          {10, 8, White}, {10, 11, White}},
         {4, 9, 16, 11}},
        {"2-px vertical", 2, {20, 5}, {20, 15},
         {{19, 4, Gray}, {20, 15, Gray}, {21, 10, White}, {18, 10, White}, {20, 16, White}}, {19, 4, 21, 16}},
    };
    for (const LineCase &lc : cases) {
        SCOPED_TRACE(lc.what);
        Canvas c(30, 20);
        HPEN pen = CreatePen(PS_SOLID, lc.penWidth, Gray);
        HGDIOBJ old = SelectObject(c.dc, pen);
        MoveToEx(c.dc, lc.from.x, lc.from.y, nullptr);
        EXPECT_TRUE(LineTo(c.dc, lc.to.x, lc.to.y));
        ExpectProbes(c, lc.probes);
        ExpectOnlyInside(c, lc.box.left, lc.box.top, lc.box.right, lc.box.bottom, White);
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

TEST(LineToTest, TheCurrentPositionMovesAlong)
{
    Canvas c(20, 20);
    POINT previous = {-1, -1};
    MoveToEx(c.dc, 2, 2, &previous);
    EXPECT_EQ(previous.x, 0); // a fresh DC starts at the origin
    EXPECT_EQ(previous.y, 0);
    LineTo(c.dc, 8, 2);
    LineTo(c.dc, 8, 7); // continues from (8, 2): the corner is drawn by the second line
    EXPECT_EQ(c.At(8, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(8, 6), RGB(0, 0, 0));
    EXPECT_EQ(c.At(8, 7), White);
    MoveToEx(c.dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, 8);
    EXPECT_EQ(previous.y, 7);
}

TEST(FillRectTest, FillsLeftTopToRightBottomExclusiveWithTheGivenBrush)
{
    Canvas c(20, 20);
    HBRUSH selected = CreateSolidBrush(RGB(0, 255, 0));
    HBRUSH given = CreateSolidBrush(Blue);
    HGDIOBJ old = SelectObject(c.dc, selected);
    RECT r = {2, 3, 6, 8};
    EXPECT_TRUE(FillRect(c.dc, &r, given));
    ExpectProbes(c, {{2, 3, Blue}, {5, 7, Blue}, {6, 5, White}, {4, 8, White}, {1, 3, White}, {2, 2, White}});
    ExpectOnlyInside(c, 2, 3, 6, 8, White);

    RECT empty = {10, 10, 10, 15};
    FillRect(c.dc, &empty, given);
    EXPECT_EQ(c.At(10, 12), White);
    RECT outside = {15, 15, 40, 40}; // clipped at the surface
    FillRect(c.dc, &outside, given);
    EXPECT_EQ(c.At(19, 19), Blue);
    EXPECT_FALSE(FillRect(c.dc, &r, nullptr));
    SelectObject(c.dc, old);
    DeleteObject(selected);
    DeleteObject(given);
}

} // namespace
