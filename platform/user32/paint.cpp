// Painting: each window's surface, its update region, WM_PAINT and the DCs
// that draw into the surface (made by gdi32).
#include "user32/user32_private.h"
#include "internal/prepare.h"
#include "internal/surface.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

static QRect ClientArea(Window *w)
{
    return QRect(0, 0, w->widget->width(), w->widget->height());
}

static void MakeSurface(Window *w);

// Fresh memory costs a page fault for every 4 KiB at its first touch: a white
// surface over the screen (5 MB) took 3-5 ms of the window thread's start. The
// first one is made on another thread while the program builds its window, at
// the size of the screen's available area, which a maximised window's client
// area fits in; only the first surface made takes it.
namespace {
std::mutex FirstBlockMutex;
uchar *FirstBlock = nullptr;
size_t FirstBlockSize = 0;
bool FirstBlockWanted = true;
} // namespace

void PrepareFirstSurface()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QSize pixels = (QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio()).toSize();
    size_t bytes = size_t(qMax(pixels.width(), 1)) * size_t(qMax(pixels.height(), 1)) * 4;
    std::thread([bytes] {
        auto *block = static_cast<uchar *>(malloc(bytes));
        if (!block)
            return;
        memset(block, 0xFF, bytes); // white in Format_RGB32
        std::lock_guard<std::mutex> lock(FirstBlockMutex);
        if (FirstBlockWanted) {
            FirstBlock = block;
            FirstBlockSize = bytes;
        } else {
            free(block);
        }
    }).detach();
}

static QImage WhiteImage(QSize pixels)
{
    size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * 4;
    uchar *block = nullptr;
    {
        std::lock_guard<std::mutex> lock(FirstBlockMutex);
        FirstBlockWanted = false;
        if (FirstBlock && FirstBlockSize >= bytes)
            block = FirstBlock;
        else
            free(FirstBlock);
        FirstBlock = nullptr;
    }
    if (block)
        return QImage(block, pixels.width(), pixels.height(), pixels.width() * 4, QImage::Format_RGB32, free, block);
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void InvalidateWindow(Window *w, const QRegion &region, bool erase)
{
    QRegion clipped = region.intersected(ClientArea(w));
    if (clipped.isEmpty())
        return;
    w->updateRegion += clipped;
    w->eraseNeeded = w->eraseNeeded || erase;
}

// The surface follows the client size at the screen's pixel ratio. What was
// drawn stays in the top-left; the rest is white until the window paints it.
//
// A window that has never been on screen gets its surface at the first need
// (a paint, a DC) instead: a top-level window is created at a default size
// and often shown at another at once (maximised), and a surface made for the
// first size was filled white, copied into the second and dropped: 3 MB and
// some 3 ms of the start.
void ResizeSurface(Window *w)
{
    if (w->windowClass->createWidget)
        return; // a Qt control paints itself
    if (w->surface.isNull() && !w->widget->isVisible()) {
        InvalidateWindow(w, QRegion(ClientArea(w)), true);
        return;
    }
    MakeSurface(w);
}

QImage *SurfaceOf(Window *w)
{
    if (w->surface.isNull() && !w->windowClass->createWidget)
        MakeSurface(w);
    return &w->surface;
}

static void MakeSurface(Window *w)
{
    qreal ratio = w->widget->devicePixelRatioF();
    QSize logical = w->widget->size();
    QSize pixels(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    QImage &old = w->surface;
    if (!old.isNull() && old.size() == pixels && old.devicePixelRatio() == ratio)
        return;
    QSize oldLogical = old.isNull() ? QSize(0, 0) : (QSizeF(old.size()) / old.devicePixelRatio()).toSize();

    EndPaintersOn(&old);
    QImage image = WhiteImage(pixels.expandedTo(QSize(1, 1)));
    image.setDevicePixelRatio(ratio);
    if (!old.isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), old);
    }
    w->surface = image;
    // The new picture holds no earlier copy, and all of it is yet to be shown.
    w->surfaceRecord.Forget();
    w->surfaceRecord.unshown = QRegion(ClientArea(w));

    // CS_HREDRAW and CS_VREDRAW ask for the whole client area on a change of
    // width or height; otherwise only what was uncovered is painted again.
    UINT style = w->windowClass->style;
    bool whole = old.isNull() || old.devicePixelRatio() != ratio || ((style & CS_HREDRAW) && logical.width() != oldLogical.width())
                 || ((style & CS_VREDRAW) && logical.height() != oldLogical.height());
    QRegion uncovered = whole ? QRegion(ClientArea(w)) : QRegion(ClientArea(w)).subtracted(QRect(QPoint(0, 0), oldLogical));
    InvalidateWindow(w, uncovered, true);
}

static bool Paintable(Window *w)
{
    if (w->destroying || !w->widget->isVisible())
        return false;
    if (w->frame && (w->frame->windowState() & Qt::WindowMinimized))
        return false;
    return !w->updateRegion.isEmpty();
}

bool NextPaintMessage(MSG *msg)
{
    for (Window *w : AllWindows()) {
        if (!Paintable(w))
            continue;
        *msg = MSG();
        msg->hwnd = w->handle;
        msg->message = WM_PAINT;
        msg->time = MessageTime();
        return true;
    }
    return false;
}

extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase)
{
    if (!hWnd) {
        // No window: every window of the program is painted again.
        for (Window *w : AllWindows())
            InvalidateWindow(w, ClientArea(w), bErase);
        return TRUE;
    }
    Window *w = LookupWindow(hWnd);
    if (!w)
        return FALSE;
    QRect area = lpRect ? QRect(QPoint(lpRect->left, lpRect->top), QPoint(lpRect->right - 1, lpRect->bottom - 1))
                        : ClientArea(w);
    InvalidateWindow(w, area, bErase);
    return TRUE;
}

extern "C" BOOL WINAPI UpdateWindow(HWND hWnd)
{
    Window *w = LookupWindow(hWnd);
    if (!w)
        return FALSE;
    if (Paintable(w))
        CallWindowProcedure(w, WM_PAINT, 0, 0);
    return TRUE;
}

// Only the erase keeps to the update region; the program's own drawing is not
// clipped: it paints its whole scene on WM_PAINT, and what it draws outside
// the region is its own picture anyway.
extern "C" HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    Window *w = LookupWindow(hWnd);
    if (!w || !lpPaint)
        return nullptr;
    HDC hdc = CreateWindowSurfaceDC(hWnd);
    QRect bounds = w->updateRegion.boundingRect();
    bool erase = w->eraseNeeded;
    w->erasing = w->updateRegion;
    w->updateRegion = QRegion();
    w->eraseNeeded = false;
    *lpPaint = PAINTSTRUCT();
    lpPaint->hdc = hdc;
    lpPaint->fErase = FALSE;
    if (erase && hdc) // fErase tells the program the background is still to be erased
        lpPaint->fErase = CallWindowProcedure(w, WM_ERASEBKGND, (WPARAM)hdc, 0) == 0;
    if (Window *still = LookupWindow(hWnd))
        still->erasing = QRegion();
    lpPaint->rcPaint.left = bounds.left();
    lpPaint->rcPaint.top = bounds.top();
    lpPaint->rcPaint.right = bounds.isEmpty() ? bounds.left() : bounds.right() + 1;
    lpPaint->rcPaint.bottom = bounds.isEmpty() ? bounds.top() : bounds.bottom() + 1;
    return hdc;
}

extern "C" BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint)
{
    if (lpPaint && lpPaint->hdc)
        DeleteWindowSurfaceDC(lpPaint->hdc);
    WindowSurfaceChanged(hWnd);
    return TRUE;
}

extern "C" HDC WINAPI GetDC(HWND hWnd)
{
    // The screen DC (no window) is not offered: the program draws only into its windows.
    if (!LookupWindow(hWnd))
        return nullptr;
    return CreateWindowSurfaceDC(hWnd);
}

extern "C" int WINAPI ReleaseDC(HWND hWnd, HDC hDC)
{
    if (!hDC)
        return 0;
    DeleteWindowSurfaceDC(hDC);
    WindowSurfaceChanged(hWnd);
    return 1;
}
