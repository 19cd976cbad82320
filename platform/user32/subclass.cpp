// Window data the program reads and replaces: the window procedure (for
// subclassing), the control id and the user data.
#include "user32/user32_private.h"

extern "C" LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex)
{
    Window *w = LookupWindow(hWnd);
    if (!w)
        return 0; // ERROR_INVALID_WINDOW_HANDLE
    switch (nIndex) {
    case GWLP_WNDPROC:
        return (LONG_PTR)w->proc;
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    default:
        return 0; // ERROR_INVALID_INDEX
    }
}

// Returns the previous value. The new procedure gets every message from now
// on, WM_DESTROY and WM_NCDESTROY included; it passes on what it does not
// handle itself with CallWindowProcA.
extern "C" LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    Window *w = LookupWindow(hWnd);
    if (!w)
        return 0;
    LONG_PTR previous = GetWindowLongPtrA(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC:
        if (!dwNewLong)
            return 0; // a window always has a procedure
        w->proc = (WNDPROC)dwNewLong;
        break;
    case GWLP_ID:
        w->id = dwNewLong;
        break;
    case GWLP_USERDATA:
        w->userData = dwNewLong;
        break;
    default:
        return 0;
    }
    return previous;
}

extern "C" LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!lpPrevWndFunc)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
