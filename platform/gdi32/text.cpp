// TextOutA and the DC's text attributes.
//
// Text is placed the GDI way: y is the top of the character cell, the
// baseline lies the font's ascent below it, and each glyph starts at the sum
// of the integer advances before it (the same numbers GetCharWidth32A gives),
// so what the program measures is what it gets.
#include "gdi32/gdi_private.h"

#include <QGlyphRun>

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->textRef;
    dc->textRef = color;
    dc->textColor = ColorFromRef(color);
    return old;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->bkRef;
    dc->bkRef = color;
    dc->bkColor = ColorFromRef(color);
    return old;
}

int WINAPI SetBkMode(HDC hdc, int mode)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc || c < 0 || (c > 0 && !lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (c == 0)
        return TRUE;
    GdiFont *font = dc->font;
    ResolveFont(font);
    ResolveCodes(font, reinterpret_cast<const uchar *>(lpString), c);

    QList<quint32> glyphs(c);
    QList<QPointF> positions(c);
    int pen = x;
    int baseline = y + font->ascent;
    for (int i = 0; i < c; ++i) {
        uchar byte = uchar(lpString[i]);
        glyphs[i] = font->glyphs[byte];
        positions[i] = QPointF(pen, baseline);
        pen += font->advances[byte];
    }

    if (dc->bkMode == OPAQUE)
        FillLogical(dc, QRect(x, y, pen - x, font->ascent + font->descent), dc->bkColor);

    QPainter *painter = DcPainter(dc);
    if (!painter)
        return FALSE;
    QGlyphRun run;
    run.setRawFont(font->raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->setPen(QColor::fromRgb(dc->textColor));
    painter->drawGlyphRun(QPointF(0, 0), run);
    // Glyphs may reach past their cell, and the smoothing a pixel past their outline.
    QRectF inked(x, y, pen - x, font->ascent + font->descent);
    for (int i = 0; i < c; ++i)
        inked |= font->raw.boundingRect(glyphs[i]).translated(positions[i]);
    MarkDrawn(dc, inked.toAlignedRect().adjusted(-2, -2, 2, 2));
    return TRUE;
}
