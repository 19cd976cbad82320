// Device contexts: memory DCs with their selected bitmap, window DCs drawing
// into a window's surface, object selection, and the painters kept per DC.
//
// A QImage takes one active QPainter at a time, so a DC keeps its painter
// only until another DC wants to paint the same image or the pixels are
// read or copied directly (BitBlt); then the painter is ended and begun again
// on the next drawing call.
#include "gdi32/gdi_private.h"
#include "internal/surface.h"

#include <unordered_map>
#include <unordered_set>

struct WindowDC : GdiDC {
    QImage *surface = nullptr;
    SurfaceRecord *record = nullptr;
};

static std::unordered_set<const void *> &LiveDCs()
{
    static std::unordered_set<const void *> live;
    return live;
}

// Which DC holds the painter active on an image.
static std::unordered_map<const QImage *, GdiDC *> &ActivePainters()
{
    static std::unordered_map<const QImage *, GdiDC *> active;
    return active;
}

GdiDC *DcLookup(HDC hdc)
{
    if (!hdc || !LiveDCs().count(hdc))
        return nullptr;
    return reinterpret_cast<GdiDC *>(hdc);
}

QImage *DcImage(GdiDC *dc)
{
    if (dc->hwnd)
        return static_cast<WindowDC *>(dc)->surface;
    return dc->bitmap ? &dc->bitmap->image : nullptr;
}

static void EndDcPainter(GdiDC *dc)
{
    if (!dc->painter)
        return;
    if (dc->painter->isActive())
        dc->painter->end();
    ActivePainters().erase(dc->paintingOn);
    dc->paintingOn = nullptr;
}

bool PainterActiveOn(const QImage *image)
{
    return ActivePainters().count(image) != 0;
}

void EndPaintersOn(const QImage *image)
{
    auto it = ActivePainters().find(image);
    if (it != ActivePainters().end())
        EndDcPainter(it->second);
}

QPainter *DcPainter(GdiDC *dc)
{
    QImage *image = DcImage(dc);
    if (!image || image->isNull())
        return nullptr;
    if (dc->paintingOn == image && dc->painter->isActive())
        return dc->painter.get();
    EndDcPainter(dc);
    EndPaintersOn(image);
    if (!dc->painter)
        dc->painter = std::make_unique<QPainter>();
    if (!dc->painter->begin(image))
        return nullptr;
    // GDI draws shapes with hard edges; text keeps Qt's smoothing.
    dc->painter->setRenderHint(QPainter::Antialiasing, false);
    dc->paintingOn = image;
    ActivePainters()[image] = dc;
    return dc->painter.get();
}

void MarkDrawn(GdiDC *dc, const QRect &logical)
{
    dc->drawn = true;
    if (dc->hwnd)
        static_cast<WindowDC *>(dc)->record->Drawn(logical);
    else if (dc->bitmap)
        dc->bitmap->version++;
}

SurfaceRecord *DcSurfaceRecord(GdiDC *dc)
{
    return dc->hwnd ? static_cast<WindowDC *>(dc)->record : nullptr;
}

static GdiBitmap *DefaultBitmap()
{
    // Windows gives every new memory DC the same 1x1 monochrome stock bitmap;
    // ours is a 1x1 colour one.
    static GdiBitmap *bitmap = [] {
        GdiBitmap *b = NewBitmap(1, 1, 1.0);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

static void SelectDefaults(GdiDC *dc)
{
    dc->pen = static_cast<GdiPen *>(StockObject(BLACK_PEN));
    dc->brush = static_cast<GdiBrush *>(StockObject(WHITE_BRUSH));
    dc->font = static_cast<GdiFont *>(StockObject(SYSTEM_FONT));
    dc->pen->selections++;
    dc->brush->selections++;
    dc->font->selections++;
}

static void ReleaseSelections(GdiDC *dc)
{
    EndDcPainter(dc);
    GdiRelease(dc->pen);
    GdiRelease(dc->brush);
    GdiRelease(dc->font);
    if (dc->bitmap) {
        if (!dc->bitmap->stock)
            dc->bitmap->selectedIn = nullptr;
        GdiRelease(dc->bitmap);
    }
    LiveDCs().erase(dc);
}

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    qreal ratio = 1.0;
    if (hdc) {
        GdiDC *source = DcLookup(hdc);
        if (!source) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        ratio = source->compatibleRatio;
    }
    auto *dc = new GdiDC;
    dc->compatibleRatio = ratio;
    SelectDefaults(dc);
    dc->bitmap = DefaultBitmap();
    dc->bitmap->selections++;
    LiveDCs().insert(dc);
    return reinterpret_cast<HDC>(dc);
}

BOOL WINAPI DeleteDC(HDC hdc)
{
    GdiDC *dc = DcLookup(hdc);
    // A window's DC goes back through ReleaseDC or EndPaint.
    if (!dc || dc->hwnd) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ReleaseSelections(dc);
    delete dc;
    return TRUE;
}

HDC CreateWindowSurfaceDC(HWND hwnd)
{
    QImage *surface = WindowSurface(hwnd);
    SurfaceRecord *record = WindowSurfaceRecord(hwnd);
    if (!surface || !record)
        return nullptr;
    auto *dc = new WindowDC;
    dc->hwnd = hwnd;
    dc->surface = surface;
    dc->record = record;
    dc->compatibleRatio = surface->devicePixelRatio();
    SelectDefaults(dc);
    LiveDCs().insert(dc);
    return reinterpret_cast<HDC>(static_cast<GdiDC *>(dc));
}

void DeleteWindowSurfaceDC(HDC hdc)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc || !dc->hwnd)
        return;
    HWND hwnd = dc->hwnd;
    bool drawn = dc->drawn;
    ReleaseSelections(dc);
    delete static_cast<WindowDC *>(dc);
    // Told once per DC rather than per call: a key's drawing is a few dozen
    // calls and the window needs to show it only once.
    if (drawn)
        WindowSurfaceChanged(hwnd);
}

template <typename T>
static HGDIOBJ Swap(T *&slot, GdiObject *object)
{
    T *old = slot;
    slot = static_cast<T *>(object);
    object->selections++;
    GdiRelease(old);
    return old;
}

static HGDIOBJ SelectBitmap(GdiDC *dc, HDC hdc, GdiBitmap *bitmap)
{
    if (dc->hwnd)
        return nullptr; // only memory DCs hold bitmaps
    if (bitmap == dc->bitmap)
        return bitmap;
    if (!bitmap->stock && bitmap->selectedIn)
        return nullptr; // a bitmap is in one DC at a time
    EndDcPainter(dc);
    GdiBitmap *old = dc->bitmap;
    if (old && !old->stock)
        old->selectedIn = nullptr;
    if (!bitmap->stock)
        bitmap->selectedIn = hdc;
    return Swap(dc->bitmap, bitmap);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    GdiDC *dc = DcLookup(hdc);
    GdiObject *object = GdiLookup(h);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (object->kind) {
    case GdiKind::Pen: return Swap(dc->pen, object);
    case GdiKind::Brush: return Swap(dc->brush, object);
    case GdiKind::Font: return Swap(dc->font, object);
    case GdiKind::Bitmap: return SelectBitmap(dc, hdc, static_cast<GdiBitmap *>(object));
    }
    return nullptr;
}
