// The client area of a window: shows the window's surface and turns Qt's
// input events into messages.
#include "user32/user32_private.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

ClientWidget::ClientWidget(Window *w, QWidget *parent) : QWidget(parent), window(w)
{
    // The surface covers every pixel; Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Moves arrive without a button too, as WM_MOUSEMOVE does.
    setMouseTracking(true);
    // Windows gives a child window the focus only when asked (SetFocus).
    setFocusPolicy(parent && !qobject_cast<QMainWindow *>(parent) ? Qt::NoFocus : Qt::StrongFocus);
}

bool ClientWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Taken before QWidget's own handling so that Tab never moves Qt's focus.
        if (window)
            TranslateKeyEvent(window, static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::ShortcutOverride:
        // Alt+letter reaches the program as WM_SYSKEYDOWN, and the menu bar
        // only through DefWindowProcA, never through Qt's mnemonic shortcuts.
        if ((static_cast<QKeyEvent *>(event)->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
            == Qt::AltModifier) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::ScreenChangeInternal:
        // On a screen of another pixel ratio the surface is made anew at it.
        if (window && !window->creating)
            SyncWindowSize(window);
        return QWidget::event(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (window)
            TranslateMouseEvent(window, static_cast<QMouseEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ClientWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!window || window->surface.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // Only what Qt asks for: after a key is drawn that is the key, not the window.
    const QImage &surface = window->surface;
    qreal ratio = surface.devicePixelRatio();
    QRect drawn(QPoint(0, 0), (QSizeF(surface.size()) / ratio).toSize());
    if (ratio == qreal(int(ratio))) {
        // Qt's raster engine hands a copy of more than about 96 rows to its
        // thread pool in pieces; waking the pool costs more than the copy of
        // a key's column. Pieces of 64 device rows stay on this thread.
        int rows = qMax(1, 64 / int(ratio));
        for (const QRect &r : event->region()) {
            QRect part = r & drawn;
            for (int y = part.top(); y <= part.bottom(); y += rows) {
                QRect band(part.left(), y, part.width(), qMin(rows, part.bottom() + 1 - y));
                painter.drawImage(band, surface,
                                  QRect(band.x() * ratio, band.y() * ratio, band.width() * ratio, band.height() * ratio));
            }
        }
    } else {
        // Pieces would start inside device pixels here; the painter clips the whole to the region.
        painter.drawImage(QPoint(0, 0), surface);
    }
    // While a maximise is still settling the widget may be ahead of its surface.
    for (const QRect &r : event->region().subtracted(drawn))
        painter.fillRect(r, Qt::white);
}

void ClientWidget::resizeEvent(QResizeEvent *)
{
    if (window && !window->creating)
        SyncWindowSize(window);
}

