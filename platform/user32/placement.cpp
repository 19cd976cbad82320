// Where a top-level window with a caption goes. Windows' rule: the position
// and size given to CreateWindowExA are the outer ones, frame included. Under
// a window manager the frame is the window manager's, so the client area is
// what its frame leaves of the rectangle asked for.
#include "user32/user32_private.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

static QMargins FrameOf(const QWidget *frame)
{
    QRect outer = frame->frameGeometry();
    QRect client = frame->geometry();
    return QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                    outer.bottom() - client.bottom());
}

// A window manager that does not tell its caption's height in advance left
// the program to count with the style's (SM_CYCAPTION); the program places an
// owned window under its maximised owner's caption and menu bar by that count.
// Once the owner is framed its real caption is known: the window goes as far
// down as the difference, and stops at the bottom of the work area.
static QRect UnderOwnersCaption(Window *w, QRect outer)
{
    Window *owner = w->owner;
    if (!owner || !owner->frame || !owner->frame->isVisible() || !(owner->frame->windowState() & Qt::WindowMaximized))
        return outer;
    int shift = FrameOf(owner->frame).top() - GetSystemMetrics(SM_CYCAPTION);
    if (shift <= 0)
        return outer;
    QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    outer.translate(0, shift);
    if (outer.bottom() > avail.bottom())
        outer.setBottom(qMax(outer.top(), avail.bottom()));
    return outer;
}

namespace {

// A window placed where the frame may still move it: KeepOuterRect on its
// first exposure, then the watch goes.
class FirstExposure : public QObject {
public:
    FirstExposure(HWND hwnd, QWindow *window) : QObject(window), hwnd(hwnd) {}
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(object)->isExposed()) {
            KeepOuterRect(LookupWindow(hwnd));
            object->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    HWND hwnd;
};

} // namespace

void PlaceFramedWindow(Window *w, const QRect &asked)
{
    bool x11Managed = QGuiApplication::platformName() == "xcb" && HasWindowManager();
    QRect outer = x11Managed && !MaximizedFrame() ? UnderOwnersCaption(w, asked) : asked;
    if (std::optional<QMargins> frame = WindowManagerFrame(w->frame)) {
        w->frame->setGeometry(outer.marginsRemoved(*frame));
    } else {
        // The layer's own caption comes off the client area; the window
        // manager is handed the outer position.
        QRect client = outer;
        client.setHeight(qMax(outer.height() - GetSystemMetrics(SM_CYCAPTION), 1));
        w->frame->setGeometry(client);
        if (w->style & WS_POPUP)
            w->frame->move(outer.topLeft());
    }
    // The frame a window manager tells in advance may not be the one it draws
    // (mutter tells a normal window's for a utility window), and one that
    // tells nothing shows its frame only once the window is mapped: looked at
    // again when the window is first on the screen.
    if (x11Managed) {
        w->outerAsked = outer;
        w->frame->winId();
        w->frame->windowHandle()->installEventFilter(new FirstExposure(w->handle, w->frame->windowHandle()));
    }
}

// Called as the window manager places and sizes the frame: once its frame is
// known and the outer rectangle is not the one asked for, the client area is
// made what the real frame leaves of it. Once only: a window manager that
// insists on a place of its own keeps it.
void KeepOuterRect(Window *w)
{
    if (!w || w->outerAsked.isNull() || !w->frame->isVisible())
        return;
    // Read where the window manager writes it: Qt may still hold the frame
    // told in advance.
    QMargins frame = CurrentFrame(w->frame).value_or(FrameOf(w->frame));
    if (frame.isNull())
        return; // not framed yet
    QRect outer = w->outerAsked;
    w->outerAsked = QRect();
    if (w->frame->geometry().marginsAdded(frame) != outer)
        w->frame->setGeometry(outer.marginsRemoved(frame));
}
