// BitBlt with SRCCOPY: device pixels copied one to one, clipped at the edges
// of both surfaces, overlapping copies within one surface done right.
#include "canvas.h"

#include <gtest/gtest.h>

namespace {

COLORREF Pattern(int x, int y)
{
    return RGB(x * 10, y * 10, 77);
}

void Paint(Canvas &c)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.Fill(x, y, x + 1, y + 1, Pattern(x, y));
}

struct BlitCase {
    const char *what;
    int x, y, cx, cy, x1, y1;
};

const BlitCase Cases[] = {
    {"inside both", 2, 3, 5, 4, 10, 11},
    {"off the destination's top-left", -3, -2, 8, 8, 5, 5},
    {"off the destination's bottom-right", 15, 16, 10, 10, 0, 0},
    {"off the source's top-left", 5, 5, 8, 6, -4, -1},
    {"off the source's bottom-right", 0, 0, 8, 8, 16, 14},
    {"everything", 0, 0, 20, 20, 0, 0},
    {"nowhere", 25, 0, 5, 5, 0, 0},
};

// What GDI gives: a destination pixel changes only when it and its source
// pixel both lie on their surfaces.
TEST(BitBltTest, ClipsAtBothSurfaces)
{
    const COLORREF Untouched = RGB(1, 2, 3);
    for (const BlitCase &b : Cases) {
        SCOPED_TRACE(b.what);
        Canvas src(20, 20), dst(20, 20, Untouched);
        Paint(src);
        ASSERT_TRUE(BitBlt(dst.dc, b.x, b.y, b.cx, b.cy, src.dc, b.x1, b.y1, SRCCOPY));
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                int sx = x - b.x + b.x1, sy = y - b.y + b.y1;
                bool copied = x >= b.x && x < b.x + b.cx && y >= b.y && y < b.y + b.cy && sx >= 0 && sx < 20 &&
                              sy >= 0 && sy < 20;
                ASSERT_EQ(dst.At(x, y), copied ? Pattern(sx, sy) : Untouched) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// Within one surface the copy reads the source as it was before the copy,
// whichever way the rectangles overlap.
TEST(BitBltTest, OverlappingCopyWithinOneSurface)
{
    struct { int dx, dy; } shifts[] = {{3, 2}, {-3, -2}, {4, 0}, {-4, 0}, {0, 5}, {2, -3}};
    for (auto s : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << s.dx << "," << s.dy);
        Canvas c(20, 20);
        Paint(c);
        ASSERT_TRUE(BitBlt(c.dc, 6 + s.dx, 6 + s.dy, 9, 8, c.dc, 6, 6, SRCCOPY));
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                bool inside = x >= 6 + s.dx && x < 15 + s.dx && y >= 6 + s.dy && y < 14 + s.dy;
                COLORREF want = inside ? Pattern(x - s.dx, y - s.dy) : Pattern(x, y);
                ASSERT_EQ(c.At(x, y), want) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// The window's strip copy: drawing, copying, then drawing again on the same
// DC shows all three in order.
TEST(BitBltTest, DrawingBeforeAndAfterACopyKeepsItsOrder)
{
    Canvas c(20, 10);
    c.Fill(0, 0, 5, 5, RGB(255, 0, 0));
    BitBlt(c.dc, 10, 0, 5, 5, c.dc, 0, 0, SRCCOPY);
    c.Fill(0, 0, 5, 5, RGB(0, 255, 0));
    EXPECT_EQ(c.At(12, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.At(2, 2), RGB(0, 255, 0));
}

// On HiDPI surfaces the copy moves device pixels, so half-pixel detail drawn
// at the higher density survives.
TEST(BitBltTest, HiDpiCopiesDevicePixels)
{
    Canvas src(10, 10, RGB(255, 255, 255), 2.0), dst(10, 10, RGB(0, 0, 0), 2.0);
    HFONT font = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(src.dc, font);
    TextOutA(src.dc, 1, 0, "x", 1);
    ASSERT_TRUE(BitBlt(dst.dc, 2, 3, 6, 6, src.dc, 1, 0, SRCCOPY));
    QImage from = GdiSurfaceImage(src.dc), to = GdiSurfaceImage(dst.dc);
    ASSERT_EQ(to.size(), QSize(20, 20));
    EXPECT_EQ(to.copy(4, 6, 12, 12), from.copy(2, 0, 12, 12));
    EXPECT_EQ(to.pixel(3, 6), qRgb(0, 0, 0));
    SelectObject(src.dc, old);
    DeleteObject(font);
}

// A bitmap made at another density (the window moved to another screen) is
// still copied by logical pixels.
TEST(BitBltTest, SurfacesOfDifferentDensitiesCopyLogicalPixels)
{
    Canvas src(10, 10, RGB(255, 255, 255), 1.0), dst(10, 10, RGB(0, 0, 0), 2.0);
    src.Fill(2, 2, 4, 4, RGB(255, 0, 0));
    ASSERT_TRUE(BitBlt(dst.dc, 5, 5, 4, 4, src.dc, 1, 1, SRCCOPY));
    QImage to = GdiSurfaceImage(dst.dc);
    EXPECT_EQ(to.pixel(11, 11), qRgb(255, 255, 255)); // logical (5, 5) from (1, 1)
    EXPECT_EQ(to.pixel(12, 12), qRgb(255, 0, 0));     // logical (6, 6) from (2, 2)
    EXPECT_EQ(to.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_EQ(to.pixel(16, 16), qRgb(255, 255, 255));
    EXPECT_EQ(to.pixel(9, 9), qRgb(0, 0, 0));
    EXPECT_EQ(to.pixel(18, 18), qRgb(0, 0, 0));
}

TEST(BitBltTest, RefusesBadHandlesAndOtherRasterOperations)
{
    Canvas c(4, 4);
    EXPECT_FALSE(BitBlt(c.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, c.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(c.dc, 0, 0, 2, 2, c.dc, 0, 0, 0x00550009)); // DSTINVERT
}

} // namespace
