// The top-level frame of a window: its state changes and close box become the
// messages Windows would send.
#include "user32/user32_private.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>

FrameWindow::FrameWindow(Window *w, QWidget *ownerWidget)
    : QMainWindow(ownerWidget, ownerWidget ? Qt::Window : Qt::WindowFlags()), window(w)
{
}

bool FrameWindow::event(QEvent *event)
{
    if (!window)
        return QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        FrameActivated(window);
        break;
    case QEvent::WindowDeactivate:
        FrameDeactivated(window);
        break;
    case QEvent::NonClientAreaMouseButtonDblClick: {
        QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        PostInputMessage(window->handle, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(at.x(), at.y()));
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The frame itself has the keyboard when no client widget took it.
        TranslateKeyEvent(window, static_cast<QKeyEvent *>(event));
        return true;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void FrameWindow::closeEvent(QCloseEvent *event)
{
    // The program decides: the close box is a system command, and its default
    // processing sends WM_CLOSE, whose default processing destroys the window.
    event->ignore();
    if (window)
        CallWindowProcedure(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FrameWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (window && event->type() == QEvent::WindowStateChange)
        StateChanged(static_cast<QWindowStateChangeEvent *>(event)->oldState(), event->spontaneous());
}

void FrameWindow::StateChanged(Qt::WindowStates oldState, bool fromWindowSystem)
{
    Qt::WindowStates state = windowState();
    bool wasMax = (oldState & Qt::WindowMaximized) && !(oldState & Qt::WindowMinimized);
    bool nowNormal = !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (fromWindowSystem && !window->changingState && wasMax && nowNormal) {
        // The window manager restored the window, most likely for a double-click
        // on its caption, which Qt never shows us. The program gets its say as
        // on Windows; only DefWindowProcA's handling lets the restore stand.
        // The window manager has acted already, so a program that swallows the
        // message still sees the restored size (WM_SIZE, perhaps a WM_PAINT)
        // before the window is maximised again (seen with openbox).
        Window *w = window;
        w->restoreAllowed = false;
        QPoint at = QCursor::pos();
        CallWindowProcedure(w, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(at.x(), at.y()));
        if (!LookupWindow(w->handle))
            return;
        w->wasMaximized = false;
        if (!w->restoreAllowed)
            QTimer::singleShot(0, this, [this] {
                if (window) {
                    window->changingState = true;
                    showMaximized();
                    window->changingState = false;
                    window->wasMaximized = true;
                    SyncWindowSize(window);
                }
            });
        return;
    }
    if (!window->changingState)
        window->wasMaximized = (state & Qt::WindowMaximized) && !(state & Qt::WindowMinimized);
    SyncWindowSize(window);
}
