// Rectangle, MoveToEx/LineTo, FillRect and BitBlt with GDI's pixel rules.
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

void FillLogical(GdiDC *dc, const QRect &r, QRgb color)
{
    if (r.isEmpty())
        return;
    QPainter *painter = DcPainter(dc);
    if (!painter)
        return;
    painter->fillRect(r, QColor::fromRgb(color));
    MarkDrawn(dc);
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

static int DevicePixel(int logical, qreal ratio)
{
    // The pixel whose centre a logical edge reaches, as the painter fills.
    return ratio == 1.0 ? logical : int(std::ceil(logical * ratio - 0.5));
}

static bool IsPlain32(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

// Copies device pixels scanline by scanline, clipped to both images; rows are
// walked against the direction of an overlapping move within one image.
static void CopyPixels(QImage *dst, int dx, int dy, const QImage *src, int sx, int sy, int w, int h)
{
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = qMin(w, qMin(dst->width() - dx, src->width() - sx));
    h = qMin(h, qMin(dst->height() - dy, src->height() - sy));
    if (w <= 0 || h <= 0)
        return;
    uchar *dbits = dst->bits();
    const uchar *sbits = dst == src ? dbits : src->constBits();
    qsizetype dbpl = dst->bytesPerLine(), sbpl = src->bytesPerLine();
    size_t bytes = size_t(w) * 4;
    bool upwards = dst == src && dy > sy;
    for (int i = 0; i < h; ++i) {
        int row = upwards ? h - 1 - i : i;
        std::memmove(dbits + (dy + row) * dbpl + dx * 4, sbits + (sy + row) * sbpl + sx * 4, bytes);
    }
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    GdiDC *dc = DcLookup(hdc);
    GdiDC *sdc = DcLookup(hdcSrc);
    if (!dc || !sdc || rop != SRCCOPY) {
        SetLastError(dc && sdc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    QImage *dst = DcImage(dc);
    QImage *src = DcImage(sdc);
    if (!dst || !src || cx <= 0 || cy <= 0)
        return TRUE;
    EndPaintersOn(dst);
    EndPaintersOn(src);
    qreal ratio = dst->devicePixelRatio();
    if (ratio == src->devicePixelRatio() && IsPlain32(*dst) && IsPlain32(*src)) {
        int dx = DevicePixel(x, ratio), dy = DevicePixel(y, ratio);
        int sx = DevicePixel(x1, ratio), sy = DevicePixel(y1, ratio);
        int w = DevicePixel(x + cx, ratio) - dx, h = DevicePixel(y + cy, ratio) - dy;
        CopyPixels(dst, dx, dy, src, sx, sy, w, h);
    } else {
        // Surfaces of different kinds: let the painter convert, clipped the same way.
        QRect from = QRect(x1, y1, cx, cy) & QRect(QPoint(0, 0), src->deviceIndependentSize().toSize());
        if (from.isEmpty())
            return TRUE;
        QImage piece = src->copy(QRect(QPointF(from.topLeft() * src->devicePixelRatio()).toPoint(),
                                       QSizeF(from.size() * src->devicePixelRatio()).toSize()));
        piece.setDevicePixelRatio(src->devicePixelRatio());
        QPainter *painter = DcPainter(dc);
        if (!painter)
            return TRUE;
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(QRect(x + from.x() - x1, y + from.y() - y1, from.width(), from.height()), piece);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    MarkDrawn(dc);
    return TRUE;
}
