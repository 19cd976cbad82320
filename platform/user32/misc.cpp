// The keyboard focus, system metrics, icons and cursors, and the end of the
// system's modal loops.
#include "user32/user32_private.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include <map>

static HWND Focus = nullptr;

extern "C" HWND WINAPI SetFocus(HWND hWnd)
{
    HWND old = LookupWindow(Focus) ? Focus : nullptr;
    Window *w = LookupWindow(hWnd);
    if (hWnd && !w)
        return nullptr;
    if (hWnd == old)
        return old;
    Focus = hWnd;
    if (Window *previous = LookupWindow(old))
        CallWindowProcedure(previous, WM_KILLFOCUS, (WPARAM)hWnd, 0);
    if (w && LookupWindow(hWnd)) {
        w->widget->setFocus(Qt::OtherFocusReason);
        CallWindowProcedure(w, WM_SETFOCUS, (WPARAM)old, 0);
    }
    return old;
}

extern "C" HWND WINAPI GetFocus(void)
{
    return LookupWindow(Focus) ? Focus : nullptr;
}

// The focus leaves a window that is destroyed, and leaves the program with
// its top-level window's activation.
void FocusLost(Window *w)
{
    Window *f = LookupWindow(Focus);
    if (!f)
        return;
    Window *top = f;
    while (top->parent)
        top = top->parent;
    if (f != w && top != w)
        return;
    Focus = nullptr;
    if (!w->destroying)
        CallWindowProcedure(f, WM_KILLFOCUS, 0, 0);
}

void SendSystemLoopEnded(Window *w)
{
    CallWindowProcedure(w, WM_CAPTURECHANGED, 0, 0);
}

// Heights as this style draws them: a menu bar with one item, and the title
// bar of a window.
static int MenuBarHeight()
{
    static int height = 0;
    if (!height) {
        QMenuBar bar;
        bar.addMenu("&File");
        height = bar.sizeHint().height();
    }
    return height;
}

extern "C" int WINAPI GetSystemMetrics(int nIndex)
{
    if (!qApp)
        return 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    switch (nIndex) {
    case SM_CXSCREEN:
        return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : 0;
    case SM_CYCAPTION:
        return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CYMENU:
        return MenuBarHeight();
    default:
        return 0;
    }
}

static bool IsResourceNumber(LPCSTR name)
{
    return (uintptr_t)name <= 0xFFFF;
}

extern "C" HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!qApp)
        return nullptr;
    if (!hInstance && lpIconName == IDI_APPLICATION) {
        // The system's application icon.
        static HICON application = new HICON__{QApplication::style()->standardIcon(QStyle::SP_DesktopIcon)};
        return application;
    }
    // The program's own icons are Qt resources named by their number.
    if (!IsResourceNumber(lpIconName))
        return nullptr; // ERROR_RESOURCE_NAME_NOT_FOUND
    // Loaded once and shared, as Windows shares icons loaded from resources.
    static auto *loaded = new std::map<uintptr_t, HICON>;
    uintptr_t id = (uintptr_t)lpIconName;
    if (auto it = loaded->find(id); it != loaded->end())
        return it->second;
    QString path = QString(":/velorin/icon%1.png").arg(id);
    if (!QFile::exists(path))
        return nullptr; // ERROR_RESOURCE_TYPE_NOT_FOUND
    QIcon icon(path);
    if (icon.isNull())
        return nullptr;
    HICON handle = new HICON__{icon};
    (*loaded)[id] = handle;
    return handle;
}

extern "C" HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    // Only the system's arrow is offered; the program has no cursors of its own.
    if (hInstance || lpCursorName != IDC_ARROW)
        return nullptr;
    static HICON__ arrow{QIcon(), true, Qt::ArrowCursor};
    return &arrow;
}
