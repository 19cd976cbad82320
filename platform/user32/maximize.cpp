// Showing a window maximised: wait for the window manager's size, or take the
// available area where nobody answers.
#include "user32/user32_private.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

static bool FillsScreen(QWidget *frame, const QRect &avail)
{
    QRect g = frame->frameGeometry();
    return g.width() * 10 >= avail.width() * 9 && g.height() * 10 >= avail.height() * 9;
}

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
// scene from the first WM_SIZE and WM_PAINT, so the show waits for it. Without
// one, Qt leaves the window small and the layer takes the available area itself.
void MaximizeFrame(Window *w)
{
    FrameWindow *frame = w->frame;
    QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen->availableGeometry();
    LearnWindowManager();
    bool managed = Managed;
    // Nobody will size it: created at the available area at once, the window
    // is mapped, sized and painted once instead of twice.
    if (!managed)
        frame->setGeometry(avail);
    frame->showMaximized();
    if (managed) {
        QElapsedTimer waited;
        waited.start();
        while (!FillsScreen(frame, avail) && waited.elapsed() < 1000 && LookupWindow(w->handle)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!FillsScreen(frame, avail))
                QThread::msleep(2);
        }
    }
    // Without a window manager the area is the window's exactly; a platform
    // may have put a frame around it at the show.
    bool sized = managed ? FillsScreen(frame, avail) : frame->frameGeometry() == avail;
    if (LookupWindow(w->handle) && !sized) {
        // Setting the geometry drops Qt's maximised state: ask for it again,
        // now that the platform window exists.
        frame->setGeometry(avail);
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
        // Some platforms answer with a geometry of their own (the offscreen
        // one leaves room for its frame): take it before anything is told.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
