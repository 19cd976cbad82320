// Rectangle, MoveToEx/LineTo and FillRect with GDI's pixel rules.
//
// Shapes are made of solid axis-aligned fills, never of antialiased paths:
// a coordinate p names the pixel column (or row) p, and a pen of width w
// covers the w pixels p - w/2 .. p - w/2 + w - 1 around it. For the 2-pixel
// pen that is p - 1 and p: the band of width 2 centred on the grid line at p,
// the odd pixel of an even width falling to the top/left. So
//   Rectangle(l, t, r, b), 1-px pen: outline on columns l and r-1, rows t and
//       b-1, brush on l+1..r-2 x t+1..b-2;
//   Rectangle(l, t, r, b), 2-px pen: outline bands l-1..l and r-2..r-1,
//       t-1..t and b-2..b-1; brush still on l+1..r-2 x t+1..b-2, of which
//       l+1..r-3 x t+1..b-3 stays visible;
//   LineTo from (x1, y) to (x2, y), 1-px pen: columns x1..x2-1 (the end point
//       is left out); 2-px pen: columns x1-1..x2, rows y-1..y. A pen wider
//       than one pixel is a geometric pen with round end caps, which reach
//       half the pen's width past both ends: the end point is then drawn too
//       (the Windows build shows the same pixels).
// Logical coordinates are scaled by the surface's device pixel ratio through
// the DC's painter, which maps whole logical pixels to whole device pixels.
#include "gdi32/gdi_private.h"

#include <cmath>
#include <cstring>
#include <cwchar>

// A solid rectangle on a 32-bit surface at a whole pixel ratio is filled here:
// the raster engine spends some 1,500 instructions on a fill however small,
// and a key is a hundred small fills. The pixels are those the painter fills.
static bool FillDirectly(GdiDC *dc, const QRect &r, QRgb color)
{
    QImage *image = DcImage(dc);
    if (!image || image->isNull() || !IsPlain32(*image))
        return false;
    qreal ratio = image->devicePixelRatio();
    if (ratio != qreal(int(ratio)))
        return false;
    int k = int(ratio);
    QRect device = QRect(r.x() * k, r.y() * k, r.width() * k, r.height() * k) & image->rect();
    if (device.isEmpty())
        return true;
    // A painter open on the image writes into these very pixels; bits() could
    // detach the image from them.
    uchar *bits = PainterActiveOn(image) ? const_cast<uchar *>(image->constBits()) : image->bits();
    // wchar_t is a 32-bit word here, and the C library fills those many at a time.
    static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit pixels");
    auto pixel = static_cast<wchar_t>(0xFF000000u | color);
    qsizetype stride = image->bytesPerLine();
    uchar *row = bits + device.top() * stride + device.left() * 4;
    for (int y = 0; y < device.height(); ++y, row += stride)
        wmemset(reinterpret_cast<wchar_t *>(row), pixel, size_t(device.width()));
    return true;
}

void FillLogical(GdiDC *dc, const QRect &r, QRgb color)
{
    if (r.isEmpty())
        return;
    if (FillDirectly(dc, r, color)) {
        MarkDrawn(dc, r);
        return;
    }
    QPainter *painter = DcPainter(dc);
    if (!painter)
        return;
    painter->fillRect(r, QColor::fromRgb(color));
    MarkDrawn(dc, r);
}

// One pen stamp spread over the pixels x0..x1, y0..y1 of an axis-aligned run.
static void PenRun(GdiDC *dc, int x0, int y0, int x1, int y1)
{
    const GdiPen *pen = dc->pen;
    if (!pen || pen->null)
        return;
    int w = pen->width;
    int o = w / 2;
    FillLogical(dc, QRect(QPoint(qMin(x0, x1) - o, qMin(y0, y1) - o),
                          QPoint(qMax(x0, x1) - o + w - 1, qMax(y0, y1) - o + w - 1)),
                pen->color);
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc)
        return FALSE;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1)
        return TRUE;
    bool noPen = !dc->pen || dc->pen->null;
    if (dc->brush && !dc->brush->null) {
        // Without a pen the fill takes the outline's top and left pixels,
        // leaving the figure one pixel smaller, as documented.
        QRect inside = noPen ? QRect(left, top, right - left - 1, bottom - top - 1)
                             : QRect(left + 1, top + 1, right - left - 2, bottom - top - 2);
        FillLogical(dc, inside, dc->brush->color);
    }
    if (noPen)
        return TRUE;
    int r = right - 1, b = bottom - 1;
    PenRun(dc, left, top, r, top);
    PenRun(dc, left, b, r, b);
    PenRun(dc, left, top, left, b);
    PenRun(dc, r, top, r, b);
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc)
        return FALSE;
    if (lppt)
        *lppt = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc)
        return FALSE;
    int x0 = dc->position.x, y0 = dc->position.y;
    dc->position = {x, y};
    int dx = x - x0, dy = y - y0;
    if (dx == 0 && dy == 0)
        return TRUE;
    bool capped = dc->pen && dc->pen->width > 1;
    if (dy == 0) {
        PenRun(dc, x0, y0, capped ? x : (dx > 0 ? x - 1 : x + 1), y0);
        return TRUE;
    }
    if (dx == 0) {
        PenRun(dc, x0, y0, x0, capped ? y : (dy > 0 ? y - 1 : y + 1));
        return TRUE;
    }
    // Slanted lines (the program draws none): Bresenham's pixels, last one left out.
    int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    int ax = std::abs(dx), ay = std::abs(dy);
    int err = ax - ay;
    int px = x0, py = y0;
    while (px != x || py != y) {
        PenRun(dc, px, py, px, py);
        int e2 = 2 * err;
        if (e2 > -ay) {
            err -= ay;
            px += sx;
        }
        if (e2 < ax) {
            err += ax;
            py += sy;
        }
    }
    return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr)
{
    GdiDC *dc = DcLookup(hDC);
    GdiObject *object = GdiLookup(hbr);
    if (!dc || !lprc || !object || object->kind != GdiKind::Brush)
        return 0;
    const GdiBrush *brush = static_cast<GdiBrush *>(object);
    if (!brush->null)
        FillLogical(dc, QRect(QPoint(lprc->left, lprc->top), QPoint(lprc->right - 1, lprc->bottom - 1)),
                    brush->color);
    return 1;
}
