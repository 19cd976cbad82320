// gdi32's own view of its handles. A GDI handle is the address of one of the
// objects below; every live object is registered so that a stale or foreign
// handle is refused instead of followed.
#ifndef VELORIN_GDI_PRIVATE_H
#define VELORIN_GDI_PRIVATE_H

#include <windows.h>

#include "internal/surface.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>

#include <memory>

enum class GdiKind { Pen, Brush, Font, Bitmap };

struct GdiObject {
    explicit GdiObject(GdiKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiKind kind;
    bool stock = false;
    int selections = 0; // DCs that hold it selected: it cannot be deleted
};

struct GdiPen : GdiObject {
    GdiPen() : GdiObject(GdiKind::Pen) {}
    bool null = false;
    int width = 1; // logical pixels, at least 1
    QRgb color = 0xFF000000;
};

struct GdiBrush : GdiObject {
    GdiBrush() : GdiObject(GdiKind::Brush) {}
    bool null = false;
    QRgb color = 0xFFFFFFFF;
};

// The 256 single-byte codes, each resolved once at its first use: glyph and
// integer advance as GDI positions them, so that measuring and drawing can
// never disagree.
struct GdiFont : GdiObject {
    GdiFont() : GdiObject(GdiKind::Font) {}
    // what CreateFontA was asked for
    int height = 0;
    int weight = 0;
    bool italic = false;
    DWORD charSet = 0;
    QByteArray face;
    // resolved lazily (needs the running application and the fonts added so far)
    bool resolved = false;
    QRawFont raw;
    int ascent = 0;
    int descent = 0;
    bool symbolMap = false; // bytes reach the glyphs through the Windows symbol map
    bool known[256] = {};   // codes whose glyph and advance below are resolved
    quint32 glyphs[256] = {};
    int advances[256] = {};
};

struct GdiBitmap : GdiObject {
    GdiBitmap() : GdiObject(GdiKind::Bitmap) {}
    QImage image;
    HDC selectedIn = nullptr;
    // A copy made from it stays valid while both stay the same: serial is
    // never reused, version grows with every drawing into the bitmap.
    quint64 serial = 0;
    quint64 version = 0;
};

struct GdiDC {
    HWND hwnd = nullptr;            // window DC: draws into WindowSurface(hwnd)
    GdiBitmap *bitmap = nullptr;    // memory DC: the selected bitmap
    qreal compatibleRatio = 1.0;    // device pixel ratio of the bitmaps it makes
    GdiPen *pen = nullptr;
    GdiBrush *brush = nullptr;
    GdiFont *font = nullptr;
    QRgb textColor = 0xFF000000;
    QRgb bkColor = 0xFFFFFFFF;
    COLORREF textRef = 0x000000;
    COLORREF bkRef = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT position = {0, 0};
    bool drawn = false; // something was drawn since the window was last told
    // Kept between calls: beginning a painter costs more than a key's drawing.
    std::unique_ptr<QPainter> painter;
    QImage *paintingOn = nullptr;
};

// objects.cpp
GdiObject *GdiLookup(HGDIOBJ h);           // null for anything not a live object
GdiObject *StockObject(int index);
void GdiRelease(GdiObject *object);        // one selection fewer
QRgb ColorFromRef(COLORREF c);
GdiBitmap *NewBitmap(int width, int height, qreal ratio);
void RegisterFontObject(GdiFont *font);

// dc.cpp
GdiDC *DcLookup(HDC hdc);
QImage *DcImage(GdiDC *dc);                // the surface the DC draws into, or null
QPainter *DcPainter(GdiDC *dc);            // begun on DcImage, ends any other painter on it
void EndPaintersOn(const QImage *image);  // before the pixels are read or copied directly
void MarkDrawn(GdiDC *dc, const QRect &logical); // what a drawing call changed, a little more at most
SurfaceRecord *DcSurfaceRecord(GdiDC *dc); // a window DC's record, else null

bool PainterActiveOn(const QImage *image);

// draw.cpp
void FillLogical(GdiDC *dc, const QRect &r, QRgb color);

// Images whose pixels gdi32 may read and write itself, one 32-bit word each.
inline bool IsPlain32(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

// font.cpp
void ResolveFont(GdiFont *font);
void ResolveCodes(GdiFont *font, const uchar *codes, int count); // after ResolveFont
GdiFont *NewStockFont();

#endif
