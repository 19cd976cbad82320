// What user32 and gdi32 share about windows: each window has a picture of its
// own (a surface) that painting and GetDC drawing write into and that is shown
// on screen. user32 owns the windows and their surfaces; gdi32 draws.
#ifndef VELORIN_PLATFORM_SURFACE_H
#define VELORIN_PLATFORM_SURFACE_H

#include <windows.h>

class QImage;

// user32 side
QImage *WindowSurface(HWND hwnd);  // null when hwnd is no window
void WindowSurfaceChanged(HWND hwnd); // shows what was drawn (schedules the widget's repaint)

// gdi32 side
HDC CreateWindowSurfaceDC(HWND hwnd); // a fresh DC (default objects) drawing into the window's surface
void DeleteWindowSurfaceDC(HDC hdc);  // ReleaseDC / EndPaint
void EndPaintersOn(const QImage *image); // before user32 replaces a surface (a resize)

#endif
