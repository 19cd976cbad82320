// Selection and deletion of GDI objects, and what a fresh DC holds.
#include "canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectObjectTest, ReturnsTheObjectItReplaces)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(128, 128, 128));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 10, 10);

    // A fresh DC holds the black pen, the white brush and the system font.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
    EXPECT_NE(defaultBitmap, nullptr); // the 1x1 bitmap every memory DC starts with

    EXPECT_EQ(SelectObject(dc, pen), pen); // selecting the same object again
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, defaultBitmap), bitmap);

    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(SelectObjectTest, FailuresReturnNull)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(pen);

    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_EQ(SelectObject(dc, pen), nullptr);      // deleted
    EXPECT_EQ(SelectObject(nullptr, bitmap), nullptr);
    ASSERT_NE(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr); // a bitmap is in one DC at a time
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_NE(SelectObject(other, bitmap), nullptr); // free again once its DC is gone
    DeleteDC(other);
    DeleteObject(bitmap);
    EXPECT_FALSE(DeleteDC(dc)); // already deleted
}

// As documented, an object selected into a DC cannot be deleted: the call
// fails and the DC goes on drawing with it. Deselected, it deletes.
TEST(DeleteObjectTest, ASelectedObjectIsNotDeleted)
{
    Canvas c(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    EXPECT_FALSE(DeleteObject(pen));
    Rectangle(c.dc, 0, 0, 5, 5);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(SelectObject(c.dc, old), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));

    // The same for a bitmap, until its DC is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    SelectObject(dc, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(DeleteObjectTest, StockObjectsSurviveDeletion)
{
    for (int stock : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN, SYSTEM_FONT}) {
        HGDIOBJ object = GetStockObject(stock);
        ASSERT_NE(object, nullptr) << stock;
        EXPECT_TRUE(DeleteObject(object)) << stock;
        EXPECT_EQ(GetStockObject(stock), object);
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_NE(SelectObject(dc, object), nullptr) << stock;
        DeleteDC(dc);
    }
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(DCDefaultsTest, TextColourBackgroundAndMode)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 255));
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    DeleteDC(dc);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
}

TEST(CompatibleBitmapTest, StartsBlackAtTheSizeAsked)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 3);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GdiSurfaceImage(dc).size(), QSize(7, 3));
    EXPECT_EQ(GdiPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GdiPixel(dc, 6, 2), RGB(0, 0, 0));
    EXPECT_EQ(GdiPixel(dc, 7, 2), CLR_INVALID);
    SelectObject(dc, old);
    DeleteObject(bitmap);

    // One compatible with a DC of twice the pixel density has twice the pixels.
    GdiSetCompatibleRatio(dc, 2.0);
    HDC memory = CreateCompatibleDC(dc);
    bitmap = CreateCompatibleBitmap(memory, 7, 3);
    old = SelectObject(memory, bitmap);
    EXPECT_EQ(GdiSurfaceImage(memory).size(), QSize(14, 6));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(dc);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 7, 3), nullptr);
}

} // namespace
