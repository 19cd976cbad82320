// Test access to gdi32's surfaces. Reading the pixels first ends any painter
// still open on them, so everything drawn so far is in the picture.
#include "testing/gdi_testing.h"

#include "gdi32/gdi_private.h"

QImage GdiSurfaceImage(HDC hdc)
{
    GdiDC *dc = DcLookup(hdc);
    QImage *image = dc ? DcImage(dc) : nullptr;
    if (!image)
        return QImage();
    EndPaintersOn(image);
    return *image;
}

COLORREF GdiPixel(HDC hdc, int x, int y)
{
    QImage image = GdiSurfaceImage(hdc);
    qreal ratio = image.devicePixelRatio();
    QPoint device(qRound(x * ratio), qRound(y * ratio));
    if (image.isNull() || !image.rect().contains(device))
        return CLR_INVALID;
    QRgb c = image.pixel(device);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void GdiSetCompatibleRatio(HDC hdc, double ratio)
{
    if (GdiDC *dc = DcLookup(hdc))
        dc->compatibleRatio = ratio;
}

void GdiSetPlainDrawing(bool plain)
{
    PlainSurfaceDrawing = plain;
}
