// Pens, brushes, bitmaps, stock objects and their deletion.
//
// Deletion follows the documentation: DeleteObject fails (returns FALSE)
// while the object is selected into any DC, and the object stays as it was;
// select it out (or delete the DC) first. Stock objects are never freed;
// DeleteObject on them succeeds and does nothing, as on Windows.
#include "gdi32/gdi_private.h"

#include <sys/mman.h>

#include <unordered_set>

static std::unordered_set<const void *> &LiveObjects()
{
    static std::unordered_set<const void *> live;
    return live;
}

static void Register(GdiObject *object)
{
    LiveObjects().insert(object);
}

static void Free(GdiObject *object)
{
    LiveObjects().erase(object);
    if (object->kind == GdiKind::Bitmap)
        EndPaintersOn(&static_cast<GdiBitmap *>(object)->image);
    delete object;
}

GdiObject *GdiLookup(HGDIOBJ h)
{
    if (!h || !LiveObjects().count(h))
        return nullptr;
    return static_cast<GdiObject *>(h);
}

void GdiRelease(GdiObject *object)
{
    if (object && object->selections > 0)
        --object->selections;
}

QRgb ColorFromRef(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

namespace {
struct Mapping {
    void *pixels;
    size_t bytes;
};

void Unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->pixels, mapping->bytes);
    delete mapping;
}
} // namespace

// Black pixels on fresh pages of their own: the system hands them out zeroed
// and backs them with memory only where something is drawn. The program's back
// buffer spans the whole client area, but only its lower band is ever drawn
// into: at 1280x1024 the rest is 2.7 MB that need not be filled at start-up
// nor kept. Black here is 0x00000000, the alpha byte Format_RGB32 ignores.
static QImage BlackImage(int width, int height)
{
    qsizetype bytesPerLine = qsizetype(width) * 4;
    size_t bytes = size_t(bytesPerLine) * size_t(height);
    void *pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels != MAP_FAILED) {
        auto *mapping = new Mapping{pixels, bytes};
        QImage image(static_cast<uchar *>(pixels), width, height, bytesPerLine, QImage::Format_RGB32, Unmap, mapping);
        if (!image.isNull())
            return image;
        Unmap(mapping);
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

GdiBitmap *NewBitmap(int width, int height, qreal ratio)
{
    auto *bitmap = new GdiBitmap;
    // Device pixels at the ratio of the surface it is compatible with, so a
    // copy to and from a HiDPI window moves pixels one to one.
    int dw = qMax(1, qCeil(width * ratio - 0.5));
    int dh = qMax(1, qCeil(height * ratio - 0.5));
    bitmap->image = BlackImage(dw, dh);
    bitmap->image.setDevicePixelRatio(ratio);
    static quint64 serials = 0;
    bitmap->serial = ++serials;
    Register(bitmap);
    return bitmap;
}

static GdiPen *MakePen(bool null, int width, QRgb color, bool stock)
{
    auto *pen = new GdiPen;
    pen->null = null;
    pen->width = qMax(1, width);
    pen->color = color;
    pen->stock = stock;
    Register(pen);
    return pen;
}

static GdiBrush *MakeBrush(bool null, QRgb color, bool stock)
{
    auto *brush = new GdiBrush;
    brush->null = null;
    brush->color = color;
    brush->stock = stock;
    Register(brush);
    return brush;
}

GdiObject *StockObject(int index)
{
    static GdiObject *table[20] = {};
    if (index < 0 || index >= 20)
        return nullptr;
    if (table[index])
        return table[index];
    GdiObject *made = nullptr;
    switch (index) {
    case WHITE_BRUSH: made = MakeBrush(false, qRgb(255, 255, 255), true); break;
    case LTGRAY_BRUSH: made = MakeBrush(false, qRgb(192, 192, 192), true); break;
    case GRAY_BRUSH: made = MakeBrush(false, qRgb(128, 128, 128), true); break;
    case DKGRAY_BRUSH: made = MakeBrush(false, qRgb(64, 64, 64), true); break;
    case BLACK_BRUSH: made = MakeBrush(false, qRgb(0, 0, 0), true); break;
    case NULL_BRUSH: made = MakeBrush(true, 0, true); break;
    case WHITE_PEN: made = MakePen(false, 1, qRgb(255, 255, 255), true); break;
    case BLACK_PEN: made = MakePen(false, 1, qRgb(0, 0, 0), true); break;
    case NULL_PEN: made = MakePen(true, 1, 0, true); break;
    case 10: // OEM_FIXED_FONT
    case 11: // ANSI_FIXED_FONT
    case 12: // ANSI_VAR_FONT
    case SYSTEM_FONT:
    case 14: // DEVICE_DEFAULT_FONT
    case 16: // SYSTEM_FIXED_FONT
    case 17: // DEFAULT_GUI_FONT
        // One face serves them all: the program only ever sees the one a
        // fresh DC holds.
        if (index != SYSTEM_FONT)
            return StockObject(SYSTEM_FONT);
        made = NewStockFont();
        made->stock = true;
        Register(made);
        break;
    default: return nullptr;
    }
    table[index] = made;
    return made;
}

HGDIOBJ WINAPI GetStockObject(int i)
{
    return StockObject(i);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
    // Only solid and null pens are drawn; other styles are drawn solid.
    const int PS_NULL = 5;
    return reinterpret_cast<HPEN>(MakePen(iStyle == PS_NULL, cWidth, ColorFromRef(color), false));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    return reinterpret_cast<HBRUSH>(MakeBrush(false, ColorFromRef(color), false));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Always 32-bit colour: the program only makes bitmaps of a window's DC,
    // and a monochrome bitmap would be of no use to it.
    return reinterpret_cast<HBITMAP>(NewBitmap(cx, cy, dc->compatibleRatio));
}

BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
    GdiObject *object = GdiLookup(ho);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock)
        return TRUE;
    if (object->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Free(object);
    return TRUE;
}

// Font objects are registered by font.cpp through this.
void RegisterFontObject(GdiFont *font)
{
    Register(font);
}
