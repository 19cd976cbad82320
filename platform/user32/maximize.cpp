// Showing a window maximised: wait for the window manager's size, or take the
// available area where nobody answers.
#include "user32/user32_private.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

// Asked once, when Qt has started: the question goes through the dynamic
// loader, whose lock the synthesizer's worker holds for some milliseconds while
// it loads its library, so asking at the first show could wait for that load.
static int Managed = -1;

void LearnWindowManager()
{
    if (Managed < 0)
        Managed = HasWindowManager();
}

// With a window manager maximising is asynchronous; the program sizes its
// scene from the first WM_SIZE and WM_PAINT, so the show waits for the window
// system's answer: the first size it gives the window. That size is taken as
// it comes. The frame's margins may be stale meanwhile (weston's window manager
// for XWayland), a dock may take any share of the screen, and a window manager
// silently refuses a geometry it did not choose, after which Qt would believe
// in a size the window does not have. Without one, Qt leaves the window small
// and the layer takes the available area itself.
void MaximizeFrame(Window *w)
{
    FrameWindow *frame = w->frame;
    LearnWindowManager();
    if (Managed) {
        // Made at the maximised size where the window manager tells its frame
        // in advance: a window manager that maps the window before it
        // maximises it (mutter through XWayland) shows no other size first.
        // The window is then told once it is on the screen, at whatever
        // size it came.
        std::optional<QMargins> decoration = MaximizedFrame();
        bool presized = decoration && !frame->testAttribute(Qt::WA_WState_Created);
        if (presized) {
            QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
            frame->setGeometry(screen->availableGeometry().marginsRemoved(*decoration));
        }
        QSize asked = frame->size();
        frame->showMaximized();
        QElapsedTimer waited;
        waited.start();
        auto exposed = [frame] { return frame->windowHandle() && frame->windowHandle()->isExposed(); };
        while (frame->size() == asked && !(presized && exposed()) && waited.elapsed() < 1000 &&
               LookupWindow(w->handle)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (frame->size() == asked)
                QThread::msleep(2);
        }
        return;
    }
    QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen->availableGeometry();
    // Created at the available area at once, the window is mapped, sized and
    // painted once instead of twice.
    frame->setGeometry(avail);
    frame->showMaximized();
    // The area is the window's exactly, but a platform may have put a frame
    // around it at the show.
    if (LookupWindow(w->handle) && frame->frameGeometry() != avail) {
        // Setting the geometry drops Qt's maximised state: ask for it again,
        // now that the platform window exists.
        frame->setGeometry(avail);
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
        // Some platforms answer with a geometry of their own (the offscreen
        // one leaves room for its frame): take it before anything is told.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
