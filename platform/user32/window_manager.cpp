// The X11 window manager: whether one runs, and the frame it puts round the
// program's windows. Asked of the X server directly, through the libxcb Qt
// has already loaded (the layer links no X library of its own).
#include "user32/user32_private.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QScreen>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <cstring>
#include <dlfcn.h>

namespace {

// The few xcb calls used, declared by their documented layouts.
struct Cookie {
    unsigned int sequence;
};
struct AtomReply {
    uint8_t type, pad;
    uint16_t seq;
    uint32_t length;
    uint32_t atom;
};
struct PropertyReply {
    uint8_t type, format;
    uint16_t seq;
    uint32_t length, kind, after, valueLength;
    uint8_t pad[12];
    // the value follows
};
struct Screen {
    uint32_t root;
};
struct RootIterator {
    Screen *data;
    int rem;
    int index;
};

struct Xcb {
    void *c = nullptr;
    uint32_t root = 0;
    Cookie (*internAtom)(void *, uint8_t, uint16_t, const char *);
    AtomReply *(*atomReply)(void *, Cookie, void *);
    Cookie (*getProperty)(void *, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    PropertyReply *(*propertyReply)(void *, Cookie, void *);
    Cookie (*sendEvent)(void *, uint8_t, uint32_t, uint32_t, const char *);
    Cookie (*changeProperty)(void *, uint8_t, uint32_t, uint32_t, uint32_t, uint8_t, uint32_t, const void *);
    uint32_t (*generateId)(void *);
    Cookie (*createWindow)(void *, uint8_t, uint32_t, uint32_t, int16_t, int16_t, uint16_t, uint16_t, uint16_t,
                           uint16_t, uint32_t, uint32_t, const void *);
    Cookie (*destroyWindow)(void *, uint32_t);
    int (*flush)(void *);
};

const uint32_t AtomAtom = 4, AtomCardinal = 6, AtomWindow = 33;

// Qt's own connection when the program runs on X11, else null.
Xcb *X()
{
    static Xcb x;
    static int loaded = -1;
    if (loaded >= 0)
        return loaded ? &x : nullptr;
    loaded = 0;
#if QT_CONFIG(xcb)
    if (!qGuiApp || QGuiApplication::platformName() != "xcb")
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11 || !lib || !x11->connection())
        return nullptr;
    auto getSetup = (const void *(*)(void *))dlsym(lib, "xcb_get_setup");
    auto roots = (RootIterator(*)(const void *))dlsym(lib, "xcb_setup_roots_iterator");
    x.internAtom = (decltype(x.internAtom))dlsym(lib, "xcb_intern_atom");
    x.atomReply = (decltype(x.atomReply))dlsym(lib, "xcb_intern_atom_reply");
    x.getProperty = (decltype(x.getProperty))dlsym(lib, "xcb_get_property");
    x.propertyReply = (decltype(x.propertyReply))dlsym(lib, "xcb_get_property_reply");
    x.sendEvent = (decltype(x.sendEvent))dlsym(lib, "xcb_send_event");
    x.changeProperty = (decltype(x.changeProperty))dlsym(lib, "xcb_change_property");
    x.generateId = (decltype(x.generateId))dlsym(lib, "xcb_generate_id");
    x.createWindow = (decltype(x.createWindow))dlsym(lib, "xcb_create_window");
    x.destroyWindow = (decltype(x.destroyWindow))dlsym(lib, "xcb_destroy_window");
    x.flush = (decltype(x.flush))dlsym(lib, "xcb_flush");
    // Qt keeps the library loaded for as long as the connection lives.
    dlclose(lib);
    if (!getSetup || !roots || !x.internAtom || !x.atomReply || !x.getProperty || !x.propertyReply ||
        !x.sendEvent || !x.changeProperty || !x.generateId || !x.createWindow || !x.destroyWindow || !x.flush)
        return nullptr;
    x.c = x11->connection();
    x.root = roots(getSetup(x.c)).data->root;
    loaded = 1;
    return &x;
#else
    return nullptr;
#endif
}

uint32_t Atom(Xcb *x, const char *name)
{
    AtomReply *reply = x->atomReply(x->c, x->internAtom(x->c, 0, (uint16_t)strlen(name), name), nullptr);
    uint32_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

// Up to `count` 32-bit values of a property; how many there were.
int ReadProperty(Xcb *x, uint32_t window, uint32_t property, uint32_t type, uint32_t *values, int count)
{
    PropertyReply *p = x->propertyReply(x->c, x->getProperty(x->c, 0, window, property, type, 0, count), nullptr);
    int n = p && p->format == 32 ? (int)qMin<uint32_t>(p->valueLength, count) : 0;
    if (n)
        memcpy(values, p + 1, n * sizeof(uint32_t));
    free(p);
    return n;
}

bool Supports(Xcb *x, const char *hint)
{
    uint32_t wanted = Atom(x, hint);
    uint32_t supported[512];
    int n = ReadProperty(x, x->root, Atom(x, "_NET_SUPPORTED"), AtomAtom, supported, 512);
    for (int i = 0; i < n; ++i)
        if (supported[i] == wanted)
            return true;
    return false;
}

// A window manager that says it answers _NET_REQUEST_FRAME_EXTENTS does so
// within milliseconds; the bound only keeps a broken one from holding the
// program up.
const int AnswerBound = 250;

// Asks the window manager which frame it would put round an unmapped window,
// as the window is now (its type and state); it answers in the window's
// _NET_FRAME_EXTENTS.
void AskFrame(Xcb *x, uint32_t window)
{
    char event[32] = {};
    event[0] = 33; // ClientMessage
    event[1] = 32; // format
    memcpy(event + 4, &window, 4);
    uint32_t type = Atom(x, "_NET_REQUEST_FRAME_EXTENTS");
    memcpy(event + 8, &type, 4);
    const uint32_t redirect = (1u << 19) | (1u << 20); // SubstructureNotify, SubstructureRedirect
    x->sendEvent(x->c, 0, x->root, redirect, event);
    x->flush(x->c);
}

// In the layer's logical pixels: the window manager counts the X server's.
std::optional<QMargins> ReadFrame(Xcb *x, uint32_t window)
{
    uint32_t e[4];
    if (ReadProperty(x, window, Atom(x, "_NET_FRAME_EXTENTS"), AtomCardinal, e, 4) != 4)
        return std::nullopt;
    QScreen *screen = QGuiApplication::primaryScreen();
    qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    auto logical = [ratio](uint32_t v) { return qRound(v / ratio); };
    return QMargins(logical(e[0]), logical(e[2]), logical(e[1]), logical(e[3]));
}

std::optional<QMargins> AwaitFrame(Xcb *x, uint32_t window, const QElapsedTimer &asked)
{
    for (;;) {
        if (std::optional<QMargins> frame = ReadFrame(x, window))
            return frame;
        if (asked.elapsed() >= AnswerBound)
            return std::nullopt;
        QThread::msleep(1);
    }
}

// Whether the window manager answers questions about its frame; asked once.
bool FrameCanBeAsked()
{
    static int answers = -1;
    if (answers < 0) {
        Xcb *x = X();
        answers = x && HasWindowManager() && Supports(x, "_NET_REQUEST_FRAME_EXTENTS");
    }
    return answers;
}

// The frame of a maximised window, asked as soon as Qt runs with a stand-in
// window of our own, so that the answer is in by the time the program asks
// for its caption's height.
struct MaximizedQuestion {
    uint32_t window = 0;
    QElapsedTimer asked;
    bool answered = false;
    std::optional<QMargins> frame;
} Maximized;

} // namespace

// Is a window manager running? Without one, nobody answers a request to
// maximise. (The _NET_SUPPORTING_WM_CHECK property of the root window.)
bool HasWindowManager()
{
    QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal" || platform == "vnc")
        return false;
    Xcb *x = X();
    if (!x)
        return true; // Wayland, or X without the means to ask: assume one
    uint32_t check = 0;
    return ReadProperty(x, x->root, Atom(x, "_NET_SUPPORTING_WM_CHECK"), AtomWindow, &check, 1) == 1 && check;
}

void AskMaximizedFrame()
{
    Xcb *x = X();
    if (Maximized.window || !x || !FrameCanBeAsked())
        return;
    Maximized.window = x->generateId(x->c);
    x->createWindow(x->c, 0, Maximized.window, x->root, 0, 0, 100, 100, 0, 1 /* InputOutput */, 0, 0, nullptr);
    uint32_t state[2] = {Atom(x, "_NET_WM_STATE_MAXIMIZED_VERT"), Atom(x, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    x->changeProperty(x->c, 0 /* Replace */, Maximized.window, Atom(x, "_NET_WM_STATE"), AtomAtom, 32, 2, state);
    Maximized.asked.start();
    AskFrame(x, Maximized.window);
}

std::optional<QMargins> MaximizedFrame()
{
    Xcb *x = X();
    if (!Maximized.window || !x)
        return std::nullopt;
    if (!Maximized.answered) {
        Maximized.answered = true;
        Maximized.frame = AwaitFrame(x, Maximized.window, Maximized.asked);
        x->destroyWindow(x->c, Maximized.window);
        x->flush(x->c);
    }
    return Maximized.frame;
}

std::optional<QMargins> WindowManagerFrame(QWidget *topLevel)
{
    Xcb *x = X();
    if (!x || !FrameCanBeAsked())
        return std::nullopt;
    // The native window, unmapped, with the type and flags Qt gives it.
    uint32_t window = (uint32_t)topLevel->winId();
    QElapsedTimer asked;
    asked.start();
    AskFrame(x, window);
    return AwaitFrame(x, window, asked);
}

std::optional<QMargins> CurrentFrame(QWidget *topLevel)
{
    Xcb *x = X();
    if (!x || !topLevel->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    return ReadFrame(x, (uint32_t)topLevel->winId());
}
