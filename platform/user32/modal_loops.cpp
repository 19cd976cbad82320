// The end of the system's modal loops (moving or sizing a window, tracking a
// menu), told to the window with WM_CAPTURECHANGED.
#include "user32/menu_private.h"

#include <QApplication>
#include <QMenu>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>

#include <set>

void SendSystemLoopEnded(Window *w)
{
    CallWindowProcedure(w, WM_CAPTURECHANGED, 0, 0);
}

// Windows ends a move or size loop with WM_CAPTURECHANGED. The window manager
// moves and sizes the frame without telling Qt when it starts or ends, so the
// end is taken to be a pause in its spontaneous move and resize events. The
// window manager's own placing of a window just shown is no such loop.
static bool MovedByUser(Window *w, QEvent *event, QWidget *frame)
{
    return w && event->spontaneous() && !w->changingState && frame->isVisible()
           && MessageTime() - w->shownAt > 500;
}

void FrameWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    KeepOuterRect(window);
    if (MovedByUser(window, event, this)) {
        if (loopTimer)
            killTimer(loopTimer);
        loopTimer = startTimer(300);
    }
}

void FrameWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    KeepOuterRect(window);
    if (MovedByUser(window, event, this)) {
        if (loopTimer)
            killTimer(loopTimer);
        loopTimer = startTimer(300);
    }
}

void FrameWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != loopTimer)
        return QMainWindow::timerEvent(event);
    killTimer(loopTimer);
    loopTimer = 0;
    if (window)
        SendSystemLoopEnded(window);
}

// Told once Qt has finished with the event that ended the loop, and only if
// it stays ended: a bar that took the keyboard back (Esc from a pop-up) or a
// pop-up opened meanwhile keeps the loop going. Several ends in one event
// (a pop-up closing as its item is chosen) are told once.
void MenuLoopEnded(Window *w)
{
    static std::set<HWND> pending;
    HWND hwnd = w->handle;
    if (!pending.insert(hwnd).second)
        return;
    QTimer::singleShot(0, w->frame, [hwnd] {
        pending.erase(hwnd);
        Window *live = LookupWindow(hwnd);
        if (!live || OpenMenuPopup())
            return;
        if (MenuBarWidget *bar = MenuBarOfWindow(live); bar && bar->InKeyboardMode())
            return;
        SendSystemLoopEnded(live);
    });
}

// Menu tracking ends when the last pop-up menu closes, unless the bar keeps
// the keyboard: the window it belonged to is told with WM_CAPTURECHANGED, as
// Windows does when its menu loop ends.
class PopupWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Hide)
            return false;
        QMenu *menu = qobject_cast<QMenu *>(object);
        if (!menu || !menu->isWindow())
            return false;
        QWidget *active = OpenMenuPopup();
        if (active && active != menu)
            return false; // a parent menu is still open: tracking goes on
        QWidget *anchor = menu->parentWidget() ? menu->parentWidget()->window() : QApplication::activeWindow();
        auto *frame = dynamic_cast<FrameWindow *>(anchor);
        if (frame && frame->window)
            MenuLoopEnded(frame->window);
        return false;
    }
};

QWidget *OpenMenuPopup()
{
    QWidget *popup = QApplication::activePopupWidget();
    return dynamic_cast<FrameWindow *>(popup) ? nullptr : popup;
}

void InstallPopupWatch()
{
    qApp->installEventFilter(new PopupWatch(qApp));
}
