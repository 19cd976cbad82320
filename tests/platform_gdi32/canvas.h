// A memory DC with a bitmap selected, filled with one colour: what the layer's
// GDI tests draw on.
#ifndef VELORIN_TESTS_CANVAS_H
#define VELORIN_TESTS_CANVAS_H

#include <windows.h>

#include "testing/gdi_testing.h"

#include <set>

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    int width, height;

    Canvas(int w, int h, COLORREF background = RGB(255, 255, 255), double ratio = 1.0)
        : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        if (ratio != 1.0)
            GdiSetCompatibleRatio(dc, ratio);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        oldBitmap = SelectObject(dc, bitmap);
        Fill(0, 0, w, h, background);
    }
    ~Canvas()
    {
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    void Fill(int l, int t, int r, int b, COLORREF color)
    {
        HBRUSH brush = CreateSolidBrush(color);
        RECT rect = {l, t, r, b};
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) const { return GdiPixel(dc, x, y); }

    // Every colour on the surface: shapes are never antialiased, so no colour
    // but those drawn may appear.
    std::set<COLORREF> Colors() const
    {
        QImage image = GdiSurfaceImage(dc);
        std::set<COLORREF> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgb c = image.pixel(x, y);
                seen.insert(RGB(qRed(c), qGreen(c), qBlue(c)));
            }
        return seen;
    }
};

#endif
