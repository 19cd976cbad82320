// Activation of top-level windows and the keyboard focus.
#include "user32/user32_private.h"

#include <QGuiApplication>

// Qt tells the newly active window before the one that lost activation;
// Windows tells the one that lost it first, so the layer keeps the order.
static HWND ActiveTopLevel = nullptr;

static void Deactivated(Window *w, HWND next)
{
    ActiveTopLevel = nullptr;
    // Keys released while another application has the keyboard are never
    // seen: start afresh, so that the next press is not taken for a repeat.
    if (!next)
        ForgetKeys();
    CallWindowProcedure(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)next);
    // Within the program the focus moves with the newly active window's
    // WM_ACTIVATE, whose SetFocus tells the old focus where it went.
    if (LookupWindow(w->handle) && !LookupWindow(next))
        FocusLost(w);
}

bool IsActiveTopLevel(const Window *w)
{
    return w && w->handle == ActiveTopLevel;
}

void FrameActivated(Window *w)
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

void FrameDeactivated(Window *w)
{
    if (ActiveTopLevel == w->handle)
        Deactivated(w, nullptr);
}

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
        // The focus in another top-level window activates that window.
        Window *top = w;
        while (top->parent)
            top = top->parent;
        if (top->frame && top->frame->isVisible() && !top->frame->isActiveWindow())
            top->frame->activateWindow();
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
