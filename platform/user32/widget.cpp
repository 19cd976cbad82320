// The Qt side of a window: the client widget that shows the surface and takes
// input, and the top-level frame whose state changes, activation and close box
// become the messages Windows would send.
#include "user32/user32_private.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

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

void ClientWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!window || window->surface.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    painter.drawImage(QPoint(0, 0), window->surface);
    // While a maximise is still settling the widget may be ahead of its surface.
    QSizeF drawn = QSizeF(window->surface.size()) / window->surface.devicePixelRatio();
    QRegion rest = QRegion(rect()).subtracted(QRect(QPoint(0, 0), drawn.toSize()));
    for (const QRect &r : rest)
        painter.fillRect(r, Qt::white);
}

void ClientWidget::resizeEvent(QResizeEvent *)
{
    if (window && !window->creating)
        SyncWindowSize(window);
}

// Qt tells the newly active window before the one that lost activation;
// Windows tells the one that lost it first, so the layer keeps the order.
static HWND ActiveTopLevel = nullptr;

static void Deactivated(Window *w, HWND next)
{
    ActiveTopLevel = nullptr;
    // Keys released while another application has the keyboard are never
    // seen: start afresh, so that the next press is not taken for a repeat.
    ForgetKeys();
    CallWindowProcedure(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)next);
    if (LookupWindow(w->handle))
        FocusLost(w);
}

static void Activated(Window *w)
{
    HWND previous = ActiveTopLevel;
    if (previous == w->handle)
        return;
    if (Window *old = LookupWindow(previous))
        Deactivated(old, w->handle);
    if (!LookupWindow(w->handle))
        return;
    ActiveTopLevel = w->handle;
    bool click = QGuiApplication::mouseButtons() != Qt::NoButton;
    bool minimized = w->frame->windowState() & Qt::WindowMinimized;
    CallWindowProcedure(w, WM_ACTIVATE, MAKEWPARAM(click ? WA_CLICKACTIVE : WA_ACTIVE, minimized),
                        (LPARAM)previous);
}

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
        Activated(window);
        break;
    case QEvent::WindowDeactivate:
        if (ActiveTopLevel == window->handle)
            Deactivated(window, nullptr);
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
    if (MovedByUser(window, event, this)) {
        if (loopTimer)
            killTimer(loopTimer);
        loopTimer = startTimer(300);
    }
}

void FrameWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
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

// Is a window manager running? Without one, nobody answers a request to
// maximise. Asked of the X server directly (the _NET_SUPPORTING_WM_CHECK
// property of the root window) through the libxcb Qt has already loaded.
static bool HasWindowManager()
{
    QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal" || platform == "vnc")
        return false;
    if (platform != "xcb")
        return true;
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11 || !xcb)
        return true;
    struct Cookie { unsigned int sequence; };
    struct AtomReply { uint8_t type, pad; uint16_t seq; uint32_t length; uint32_t atom; };
    struct PropertyReply { uint8_t type, format; uint16_t seq; uint32_t length, kind, after, valueLength; };
    struct Screen { uint32_t root; };
    struct RootIterator { Screen *data; int rem; int index; };
    auto getSetup = (const void *(*)(void *))dlsym(xcb, "xcb_get_setup");
    auto roots = (RootIterator (*)(const void *))dlsym(xcb, "xcb_setup_roots_iterator");
    auto internAtom = (Cookie (*)(void *, uint8_t, uint16_t, const char *))dlsym(xcb, "xcb_intern_atom");
    auto atomReply = (AtomReply * (*)(void *, Cookie, void *)) dlsym(xcb, "xcb_intern_atom_reply");
    auto getProperty = (Cookie (*)(void *, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t))dlsym(
        xcb, "xcb_get_property");
    auto propertyReply = (PropertyReply * (*)(void *, Cookie, void *)) dlsym(xcb, "xcb_get_property_reply");
    bool found = true;
    if (getSetup && roots && internAtom && atomReply && getProperty && propertyReply) {
        void *c = x11->connection();
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        AtomReply *atom = atomReply(c, internAtom(c, 1, sizeof name - 1, name), nullptr);
        uint32_t root = roots(getSetup(c)).data->root;
        found = false;
        if (atom && atom->atom) {
            const uint32_t XCB_ATOM_WINDOW = 33;
            PropertyReply *p = propertyReply(c, getProperty(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = p && p->valueLength > 0;
            free(p);
        }
        free(atom);
    }
    dlclose(xcb);
    return found;
#else
    return true;
#endif
}

static bool FillsScreen(QWidget *frame, const QRect &avail)
{
    QRect g = frame->frameGeometry();
    return g.width() * 10 >= avail.width() * 9 && g.height() * 10 >= avail.height() * 9;
}

// With a window manager maximising is asynchronous; the program sizes its
// scene from the first WM_SIZE and WM_PAINT, so the show waits for it. Without
// one, Qt leaves the window small and the layer takes the available area itself.
void MaximizeFrame(Window *w)
{
    FrameWindow *frame = w->frame;
    QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen->availableGeometry();
    frame->showMaximized();
    static int managed = -1;
    if (managed < 0)
        managed = HasWindowManager();
    if (managed) {
        QElapsedTimer waited;
        waited.start();
        while (!FillsScreen(frame, avail) && waited.elapsed() < 1000 && LookupWindow(w->handle)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!FillsScreen(frame, avail))
                QThread::msleep(2);
        }
    }
    if (LookupWindow(w->handle) && !FillsScreen(frame, avail)) {
        // Setting the geometry drops Qt's maximised state: ask for it again,
        // now that the platform window exists.
        frame->setGeometry(avail);
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
        // Some platforms answer with a geometry of their own (the offscreen
        // one leaves room for its frame): take it before anything is told.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Menu tracking ends when the last pop-up menu closes: the window it belonged
// to is told with WM_CAPTURECHANGED, as Windows does when its menu loop ends.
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
        QWidget *active = QApplication::activePopupWidget();
        if (active && active != menu)
            return false; // a parent menu is still open: tracking goes on
        QWidget *anchor = menu->parentWidget() ? menu->parentWidget()->window() : QApplication::activeWindow();
        if (auto *frame = dynamic_cast<FrameWindow *>(anchor)) {
            if (frame->window) {
                HWND hwnd = frame->window->handle;
                QTimer::singleShot(0, frame, [hwnd] {
                    if (Window *w = LookupWindow(hwnd))
                        SendSystemLoopEnded(w);
                });
            }
        }
        return false;
    }
};

void InstallPopupWatch()
{
    qApp->installEventFilter(new PopupWatch(qApp));
}
