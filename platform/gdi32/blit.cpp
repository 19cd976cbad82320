// BitBlt, and what makes it cheap where the program leans on it: restoring a
// band of the window from a back buffer after every key.
//
// A copy from a memory bitmap into a window is remembered (the window's
// SurfaceRecord). While the bitmap stays the same, the next copy of the same
// kind only has to bring back what was drawn on the window since, plus what
// the first copy did not cover; everything else already holds the bitmap's
// pixels. The result is the same pixels as a whole copy, and only what really
// changed is handed to the screen.
#include "gdi32/gdi_private.h"

#include <cmath>
#include <cstring>

bool PlainSurfaceDrawing = false;

static qint64 Area(const QRect &r)
{
    return qint64(r.width()) * r.height();
}

void SurfaceRecord::Drawn(const QRect &r)
{
    if (r.isEmpty())
        return;
    if (pending.isEmpty()) {
        pending = r;
        return;
    }
    // A key's outline, fill and letter overlap: one rectangle. Far apart
    // pieces (the key and its note on the staff) stay apart.
    QRect both = pending | r;
    if (Area(both) <= Area(pending) + Area(r) + 32 * 32) {
        pending = both;
        return;
    }
    Settle();
    pending = r;
}

void SurfaceRecord::Settle()
{
    if (pending.isEmpty())
        return;
    unshown += pending;
    if (copySerial)
        drawnSince += pending;
    pending = QRect();
}

static int DevicePixel(int logical, qreal ratio)
{
    // The pixel whose centre a logical edge reaches, as the painter fills.
    return ratio == 1.0 ? logical : int(std::ceil(logical * ratio - 0.5));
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

// Surfaces of different kinds: the painter converts, clipped the same way.
static void PaintedCopy(GdiDC *dc, QImage *src, int x, int y, int cx, int cy, int x1, int y1)
{
    QRect from = QRect(x1, y1, cx, cy) & QRect(QPoint(0, 0), src->deviceIndependentSize().toSize());
    if (from.isEmpty())
        return;
    QImage piece = src->copy(QRect(QPointF(from.topLeft() * src->devicePixelRatio()).toPoint(),
                                   QSizeF(from.size() * src->devicePixelRatio()).toSize()));
    piece.setDevicePixelRatio(src->devicePixelRatio());
    QPainter *painter = DcPainter(dc);
    if (!painter)
        return;
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QRect(x + from.x() - x1, y + from.y() - y1, from.width(), from.height()), piece);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The part of a copy from a bitmap into a window that the window does not hold yet.
static QRegion CopyStillNeeded(SurfaceRecord *record, const GdiBitmap *bitmap, const QRect &to, QPoint offset)
{
    record->Settle();
    bool stands = record->copySerial == bitmap->serial && record->copyVersion == bitmap->version &&
                  record->copyOffset == offset;
    if (!stands) {
        record->copySerial = bitmap->serial;
        record->copyVersion = bitmap->version;
        record->copyOffset = offset;
        record->copied = to;
        record->drawnSince = QRegion();
        return QRegion(to);
    }
    QRegion needed = QRegion(to).subtracted(record->copied.subtracted(record->drawnSince));
    record->copied += to;
    record->drawnSince -= to;
    return needed;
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
    QRect to(x, y, cx, cy);
    qreal ratio = dst->devicePixelRatio();
    if (ratio != src->devicePixelRatio() || !IsPlain32(*dst) || !IsPlain32(*src)) {
        PaintedCopy(dc, src, x, y, cx, cy, x1, y1);
        MarkDrawn(dc, to);
        return TRUE;
    }

    SurfaceRecord *record = DcSurfaceRecord(dc);
    GdiBitmap *bitmap = sdc->hwnd ? nullptr : sdc->bitmap;
    // At a fractional ratio pieces of a copy would not fall on the whole copy's device pixels.
    if (record && bitmap && !PlainSurfaceDrawing && ratio == qreal(int(ratio))) {
        int r = int(ratio);
        QPoint offset(x1 - x, y1 - y);
        QRegion needed = CopyStillNeeded(record, bitmap, to, offset);
        for (const QRect &part : needed)
            CopyPixels(dst, part.x() * r, part.y() * r, src, (part.x() + offset.x()) * r, (part.y() + offset.y()) * r,
                       part.width() * r, part.height() * r);
        record->unshown += needed;
        dc->drawn = true;
        return TRUE;
    }

    int dx = DevicePixel(x, ratio), dy = DevicePixel(y, ratio);
    int sx = DevicePixel(x1, ratio), sy = DevicePixel(y1, ratio);
    int w = DevicePixel(x + cx, ratio) - dx, h = DevicePixel(y + cy, ratio) - dy;
    CopyPixels(dst, dx, dy, src, sx, sy, w, h);
    MarkDrawn(dc, to);
    if (record && PlainSurfaceDrawing)
        record->Forget();
    return TRUE;
}
