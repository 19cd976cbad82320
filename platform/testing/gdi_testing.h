// What the layer's and the program's tests use to look at GDI surfaces.
#ifndef VELORIN_GDI_TESTING_H
#define VELORIN_GDI_TESTING_H

#include <windows.h>

#include <QImage>

// The pixels a DC draws into (a memory DC's bitmap, a window's surface), as
// they are now. Null image for an invalid DC.
QImage GdiSurfaceImage(HDC hdc);

// The colour of logical pixel (x, y) as a COLORREF (0x00BBGGRR); on a HiDPI
// surface the top-left device pixel of it. CLR_INVALID outside the surface.
COLORREF GdiPixel(HDC hdc, int x, int y);

// Makes a memory DC stand in for a window DC on a screen with this device
// pixel ratio: the bitmaps made compatible with it get that ratio.
void GdiSetCompatibleRatio(HDC hdc, double ratio);

// Plain drawing: every copy into a window whole and the whole window handed
// to the screen each time, instead of only what changed. The same pixels; for
// comparing the two. Set before the first window is drawn.
void GdiSetPlainDrawing(bool plain);

#endif
