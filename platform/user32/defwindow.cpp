// DefWindowProcA: what Windows does with the messages a program leaves alone.
#include "user32/user32_private.h"

void (*OpenMenuBarFromKeyboard)(Window *w, int key) = nullptr;

static bool F10Pressed = false;

static void EraseBackground(Window *w, HDC hdc)
{
    HBRUSH brush = w->windowClass->background;
    if (!brush || !hdc)
        return;
    // Inside BeginPaint only the invalid part is erased, as its DC is clipped to it on Windows.
    QRegion area = w->erasing.isEmpty() ? QRegion(0, 0, w->widget->width(), w->widget->height()) : w->erasing;
    for (const QRect &r : area) {
        RECT rect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        FillRect(hdc, &rect, brush);
    }
}

extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Window *w = LookupWindow(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_ERASEBKGND:
        // Non-zero: erased. Without a class brush the program must erase itself.
        EraseBackground(w, (HDC)wParam);
        return w->windowClass->background ? 1 : 0;
    case WM_PAINT: {
        // An unhandled paint still validates, or WM_PAINT would come forever.
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(hWnd);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double-click on the caption toggles between maximised and restored.
        if (wParam == HTCAPTION && w->frame) {
            w->restoreAllowed = true;
            if (w->frame->windowState() & Qt::WindowMaximized)
                ShowWindow(hWnd, SW_RESTORE);
            else if (!w->wasMaximized)
                ShowWindow(hWnd, SW_SHOWMAXIMIZED);
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)) && w->frame)
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10)
            F10Pressed = !(lParam & (1 << 30)) || F10Pressed;
        else if ((lParam & (1 << 29)) && ((wParam >= 'A' && wParam <= 'Z') || (wParam >= '0' && wParam <= '9')))
            // Alt+letter: the menu mnemonic (Windows gets there through WM_SYSCHAR).
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)(wParam | 0x20));
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released alone opens the menu bar.
        // F10 reaches it on its release, once it went down in this window.
        if ((wParam == VK_MENU && LastAltWasAlone()) || (wParam == VK_F10 && F10Pressed)) {
            F10Pressed = false;
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            break;
        case SC_KEYMENU: {
            // Child windows pass it to their top-level window, which owns the menu bar.
            Window *top = w;
            while (top->parent)
                top = top->parent;
            if (OpenMenuBarFromKeyboard && top->frame)
                OpenMenuBarFromKeyboard(top, (int)lParam);
            break;
        }
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}
