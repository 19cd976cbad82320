// What user32 and gdi32 share about windows: each window has a picture of its
// own (a surface) that painting and GetDC drawing write into and that is shown
// on screen. user32 owns the windows and their surfaces; gdi32 draws.
#ifndef VELORIN_PLATFORM_SURFACE_H
#define VELORIN_PLATFORM_SURFACE_H

#include <windows.h>

#include <QPoint>
#include <QRegion>

class QImage;

// What gdi32 remembers of a window's surface between its DCs, so that a copy
// from a memory bitmap and the hand-over to the screen touch only what changed.
// Regions are in logical client coordinates.
struct SurfaceRecord {
    QRegion unshown; // drawn since the window last handed its surface to the screen

    // The last copy from a memory bitmap (BitBlt SRCCOPY): the surface holds
    // the bitmap's pixels over `copied`, except where drawn since. It stands
    // while the bitmap stays unchanged (same serial and version) and the
    // surface is not made anew.
    quint64 copySerial = 0; // 0: no copy stands
    quint64 copyVersion = 0;
    QPoint copyOffset; // source minus destination
    QRegion copied;
    QRegion drawnSince;

    // The latest drawing, gathered with what it touches before it joins the
    // regions: a region grows by one rectangle at a cost, a key is dozens of calls.
    QRect pending;

    void Drawn(const QRect &r); // gdi32
    void Settle();              // pending joins unshown (and drawnSince while a copy stands)
    void Forget()
    {
        Settle();
        copySerial = 0;
        copied = drawnSince = QRegion();
    }
};

// Tests compare the incremental drawing with the plain one (every copy whole,
// the whole window handed over each time): same pixels, more work.
extern bool PlainSurfaceDrawing;

// user32 side
QImage *WindowSurface(HWND hwnd);  // null when hwnd is no window
SurfaceRecord *WindowSurfaceRecord(HWND hwnd); // null when hwnd is no window
void WindowSurfaceChanged(HWND hwnd); // shows what was drawn (schedules the widget's repaint of it)

// gdi32 side
HDC CreateWindowSurfaceDC(HWND hwnd); // a fresh DC (default objects) drawing into the window's surface
void DeleteWindowSurfaceDC(HDC hdc);  // ReleaseDC / EndPaint
void EndPaintersOn(const QImage *image); // before user32 replaces a surface (a resize)

#endif
