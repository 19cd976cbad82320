// Windows: the handle table, creation with its messages, the window tree and
// its destruction, and the sizes the window procedure is told.
#include "user32/user32_private.h"
#include "internal/entry.h"
#include "internal/prepare.h"
#include "internal/surface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <map>
#include <mutex>

// Handles are numbers, never addresses, so that a stale handle is refused
// rather than followed. std::map keeps creation order for painting and tests.
// The table outlives static destruction: windows still open at exit stay
// reachable (and are not torn down behind Qt's back).
static std::map<HWND, Window *> &Table()
{
    static auto *table = new std::map<HWND, Window *>;
    return *table;
}
static std::mutex TableLock; // PostMessageA asks from other threads
static uintptr_t NextHandle = 0x10010;

static const char *HandleProperty = "velorin.hwnd";

Window *LookupWindow(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second;
}

bool IsLiveWindowHandle(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(TableLock);
    return Table().count(hwnd) != 0;
}

std::vector<Window *> AllWindows()
{
    std::vector<Window *> all;
    for (auto &entry : Table())
        all.push_back(entry.second);
    return all;
}

Window *WindowOfWidget(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    QVariant v = widget->property(HandleProperty);
    return v.isValid() ? LookupWindow((HWND)(uintptr_t)v.toULongLong()) : nullptr;
}

bool IsTopLevel(const Window *w)
{
    return w->frame != nullptr;
}

void EnsureWindowing()
{
    static bool done = false;
    if (done || !qApp)
        return;
    done = true;
    // The program ends when its loop sees WM_QUIT, not when Qt's last window goes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A Win32 menu bar is part of its window, whose layout counts its height.
    // A desktop's global menu would take it away, and only asking whether the
    // desktop offers one is a call over D-Bus before the first paint.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    LearnWindowManager();
    AskMaximizedFrame();
    EnsureMessageQueue();
    InstallPopupWatch();
    InstallKeyStateWatch();
}

void InitializeWindowing()
{
    EnsureWindowing();
}

HINSTANCE ProgramInstance()
{
    // Any non-null value: the program only hands it back to the layer.
    return (HINSTANCE)(uintptr_t)0x400000;
}

// Where CW_USEDEFAULT leaves it to the system: a large window, a little in
// from the top-left corner of the available area.
static QRect DefaultGeometry(int x, int y, int cx, int cy)
{
    QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    int width = cx == CW_USEDEFAULT ? avail.width() * 3 / 4 : cx;
    int height = cx == CW_USEDEFAULT ? avail.height() * 3 / 4 : cy;
    int left = x == CW_USEDEFAULT ? avail.left() + avail.width() / 16 : x;
    int top = x == CW_USEDEFAULT ? avail.top() + avail.height() / 16 : y;
    return QRect(left, top, qMax(width, 1), qMax(height, 1));
}

static Window *NewWindow(const WindowClass *c, DWORD exStyle, DWORD style, HMENU menu)
{
    Window *w = new Window;
    w->windowClass = c;
    w->proc = c->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->id = (style & WS_CHILD) ? (LONG_PTR)menu : 0;
    std::lock_guard<std::mutex> lock(TableLock);
    w->handle = (HWND)NextHandle;
    NextHandle += 4;
    Table()[w->handle] = w;
    return w;
}

// outer: the geometry is the window's outer one (see PlaceFramedWindow).
static void BuildWidgets(Window *w, LPCSTR title, const QRect &geometry, bool outer)
{
    const WindowClass *c = w->windowClass;
    if (w->parent) {
        QWidget *parentWidget = w->parent->widget;
        w->widget = c->createWidget ? c->createWidget(w, parentWidget) : new ClientWidget(w, parentWidget);
        w->widget->setGeometry(geometry);
    } else {
        w->frame = new FrameWindow(w, w->owner ? w->owner->frame : nullptr);
        w->widget = c->createWidget ? c->createWidget(w, w->frame) : new ClientWidget(w, w->frame);
        w->frame->setCentralWidget(w->widget);
        w->frame->setWindowTitle(QString::fromLocal8Bit(title ? title : ""));
        if (c->icon && !c->icon->icon.isNull())
            w->frame->setWindowIcon(c->icon->icon);
        if (outer)
            PlaceFramedWindow(w, geometry);
        else
            w->frame->setGeometry(geometry);
        w->frame->setProperty(HandleProperty, (qulonglong)(uintptr_t)w->handle);
        // Lay out now so that the client size is known before the first show.
        w->frame->layout()->activate();
    }
    w->widget->setProperty(HandleProperty, (qulonglong)(uintptr_t)w->handle);
    // The arrow is what a widget shows without a cursor of its own; setting it
    // anyway had Qt read the cursor theme while the window showed (1 ms).
    if (c->cursor && c->cursor->isCursor && c->cursor->cursorShape != Qt::ArrowCursor)
        w->widget->setCursor(QCursor(c->cursor->cursorShape));
    if (w->parent) {
        // An explicit hide keeps Qt from showing the child along with its parent.
        if (w->style & WS_VISIBLE)
            w->widget->show();
        else
            w->widget->hide();
    }
}

extern "C" HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                                       int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                       HINSTANCE hInstance, LPVOID lpParam)
{
    if (!qApp)
        return nullptr;
    EnsureWindowing();
    const WindowClass *c = FindWindowClass(lpClassName);
    if (!c)
        return nullptr; // ERROR_CANNOT_FIND_WND_CLASS
    Window *parent = LookupWindow(hWndParent);
    if ((hWndParent && !parent) || ((dwStyle & WS_CHILD) && !parent))
        return nullptr;

    Window *w = NewWindow(c, dwExStyle, dwStyle, hMenu);
    QRect geometry;
    bool outer = false;
    if (dwStyle & WS_CHILD) {
        w->parent = parent;
        parent->children.push_back(w);
        geometry = QRect(X == CW_USEDEFAULT ? 0 : X, Y == CW_USEDEFAULT ? 0 : Y,
                         nWidth == CW_USEDEFAULT ? 0 : nWidth, nHeight == CW_USEDEFAULT ? 0 : nHeight);
    } else {
        // A top-level window with a "parent" is owned by that window's top-level one.
        Window *owner = parent;
        while (owner && owner->parent)
            owner = owner->parent;
        w->owner = owner;
        if (owner)
            owner->owned.push_back(w);
        geometry = DefaultGeometry(X, Y, nWidth, nHeight);
        outer = (dwStyle & WS_CAPTION) == WS_CAPTION && nWidth != CW_USEDEFAULT;
    }
    BuildWidgets(w, lpWindowName, geometry, outer);

    CREATESTRUCTA cs;
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cy = nHeight;
    cs.cx = nWidth;
    cs.y = Y;
    cs.x = X;
    cs.style = (LONG)dwStyle;
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;

    HWND hwnd = w->handle;
    w->creating = true;
    if (!CallWindowProcedure(w, WM_NCCREATE, 0, (LPARAM)&cs)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!LookupWindow(hwnd))
        return nullptr;
    if (CallWindowProcedure(w, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!LookupWindow(hwnd))
        return nullptr;
    w->creating = false;
    // WM_CREATE may have added a menu bar: the client area is what is left.
    if (w->frame && w->frame->layout())
        w->frame->layout()->activate();
    SyncWindowSize(w);
    if (!w->parent && (dwStyle & WS_VISIBLE) && LookupWindow(hwnd))
        ShowWindow(hwnd, (dwStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return LookupWindow(hwnd) ? hwnd : nullptr;
}

void SyncWindowSize(Window *w)
{
    // Our own ShowWindow tells the final size once it is known.
    if (!w->widget || w->destroying || w->changingState)
        return;
    ResizeSurface(w);
    int type = SIZE_RESTORED;
    int width = w->widget->width();
    int height = w->widget->height();
    if (w->frame) {
        Qt::WindowStates state = w->frame->windowState();
        if (state & Qt::WindowMinimized) {
            type = SIZE_MINIMIZED;
            width = height = 0;
        } else if (state & Qt::WindowMaximized) {
            type = SIZE_MAXIMIZED;
        }
    }
    if (type == w->sentSizeType && width == w->sentWidth && height == w->sentHeight)
        return;
    w->sentSizeType = type;
    w->sentWidth = width;
    w->sentHeight = height;
    CallWindowProcedure(w, WM_SIZE, (WPARAM)type, MAKELPARAM(width, height));
}

// WM_DESTROY goes to the window first and then down the tree, as on Windows.
static void SendDestroy(Window *w)
{
    w->destroying = true;
    CallWindowProcedure(w, WM_DESTROY, 0, 0);
    std::vector<Window *> children = w->children;
    for (Window *child : children)
        SendDestroy(child);
}

// WM_NCDESTROY comes back up: children first, and each window is freed after it.
static void FinishDestroy(Window *w, bool root)
{
    std::vector<Window *> children = w->children;
    for (Window *child : children)
        FinishDestroy(child, false);
    CallWindowProcedure(w, WM_NCDESTROY, 0, 0);
    FocusLost(w);
    if (w->parent) {
        auto &siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
    if (w->owner) {
        auto &owned = w->owner->owned;
        owned.erase(std::remove(owned.begin(), owned.end(), w), owned.end());
    }
    {
        std::lock_guard<std::mutex> lock(TableLock);
        Table().erase(w->handle);
    }
    if (auto *client = dynamic_cast<ClientWidget *>(w->widget))
        client->window = nullptr;
    if (w->frame)
        w->frame->window = nullptr;
    // Qt objects may be inside their own event handler (a close box): delete later.
    QWidget *top = w->frame ? static_cast<QWidget *>(w->frame) : w->widget;
    if (root && top) {
        top->hide();
        top->deleteLater();
    }
    delete w;
}

extern "C" BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Window *w = LookupWindow(hWnd);
    if (!w || w->destroying)
        return w ? TRUE : FALSE;
    // Owned windows go before their owner.
    std::vector<Window *> owned = w->owned;
    for (Window *o : owned)
        DestroyWindow(o->handle);
    // An active window is deactivated before WM_DESTROY, as Windows hides it
    // first; an owned one hands the activation back to its owner.
    Window *owner = w->frame && (w->frame->isActiveWindow() || IsActiveTopLevel(w)) ? w->owner : nullptr;
    HWND ownerHandle = owner ? owner->handle : nullptr;
    if (IsActiveTopLevel(w)) {
        if (owner && owner->frame && owner->frame->isVisible())
            FrameActivated(owner);
        else
            FrameDeactivated(w);
    }
    if (!LookupWindow(hWnd))
        return TRUE;
    SendDestroy(w);
    FinishDestroy(w, true);
    if (Window *o = LookupWindow(ownerHandle); o && o->frame && o->frame->isVisible())
        o->frame->activateWindow();
    return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd)
{
    return LookupWindow(hWnd) != nullptr;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window *w = LookupWindow(hWnd);
    if (!w || !lpRect)
        return FALSE;
    lpRect->left = lpRect->top = 0;
    bool minimized = w->frame && (w->frame->windowState() & Qt::WindowMinimized);
    lpRect->right = minimized ? 0 : w->widget->width();
    lpRect->bottom = minimized ? 0 : w->widget->height();
    return TRUE;
}

static bool IsShown(Window *w)
{
    return w->frame ? w->frame->isVisible() : !w->widget->isHidden();
}

extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    Window *w = LookupWindow(hWnd);
    if (!w)
        return FALSE;
    bool wasVisible = IsShown(w);
    bool hide = nCmdShow == SW_HIDE;
    if (hide != !wasVisible)
        CallWindowProcedure(w, WM_SHOWWINDOW, hide ? FALSE : TRUE, 0);
    if (!LookupWindow(hWnd))
        return wasVisible;
    if (!w->frame) {
        w->widget->setVisible(!hide);
        if (hide)
            w->style &= ~WS_VISIBLE;
        else
            w->style |= WS_VISIBLE;
        return wasVisible;
    }
    // Every show but a plain minimise activates the window, as Windows does
    // with or without a window manager: WM_ACTIVATE and the focus come first.
    bool activates = !hide && nCmdShow != SW_MINIMIZE;
    if (activates)
        FrameActivated(w);
    if (!LookupWindow(hWnd))
        return wasVisible;
    w->changingState = true;
    switch (nCmdShow) {
    case SW_HIDE:
        w->frame->hide();
        break;
    case SW_SHOWMAXIMIZED:
        MaximizeFrame(w);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->frame->showMinimized();
        break;
    case SW_SHOW:
        w->frame->show();
        break;
    default: // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT
        w->frame->showNormal();
        break;
    }
    if (!LookupWindow(hWnd))
        return wasVisible;
    w->changingState = false;
    if (activates && !w->frame->isActiveWindow())
        w->frame->activateWindow();
    if (!hide)
        FirstWindowShown();
    w->shownAt = MessageTime();
    w->wasMaximized = w->frame->windowState() & Qt::WindowMaximized;
    if (hide)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    SyncWindowSize(w);
    return wasVisible;
}

QImage *WindowSurface(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? SurfaceOf(w) : nullptr;
}

SurfaceRecord *WindowSurfaceRecord(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? &w->surfaceRecord : nullptr;
}

// Qt gathers the regions asked for until its next turn of the event loop and
// then repaints and hands to the screen only those, once, however many DCs
// drew in between.
void WindowSurfaceChanged(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    if (!w || !w->widget)
        return;
    w->surfaceRecord.Settle();
    QRegion &unshown = w->surfaceRecord.unshown;
    if (PlainSurfaceDrawing) {
        w->widget->update();
    } else if (!unshown.isEmpty()) {
        // At a fractional pixel ratio a logical edge may fall inside a device pixel.
        qreal ratio = w->surface.isNull() ? 1.0 : w->surface.devicePixelRatio();
        if (ratio != qreal(int(ratio))) {
            QRegion wider;
            for (const QRect &r : unshown)
                wider += r.adjusted(-1, -1, 1, 1);
            unshown = wider;
        }
        w->widget->update(unshown);
    }
    unshown = QRegion();
}
