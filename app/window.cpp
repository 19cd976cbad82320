// The main window procedure: every case hands its message to the operation
// that owns it, so the whole behaviour of the window can be read off here.
#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        StartUp(hwnd);
        return 0;
    case WM_DESTROY:
        ShutDown();
        return 0;
    case WM_SIZE:
        LayOutWindow(lParam);
        return 0;
    case WM_ACTIVATE:
        ActivateMainWindow(hwnd, wParam);
        break;
    case WM_PAINT:
        PaintScene();
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double-click on the caption would restore the maximised window,
        // and the scene keeps the geometry of its first paint.
        return 0;
    case WM_KEYDOWN:
        HandleKeyDown(lParam);
        return 0;
    case WM_KEYUP:
        HandleKeyUp(lParam);
        return 0;
    case WM_SYSKEYUP:
        // A note key let go while Alt is held; Alt's own release must still
        // reach the default processing, which opens the menu bar.
        HandleKeyUp(lParam);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            LoseKeyboard();
        break;
    case WM_KILLFOCUS:
        LoseKeyboard();
        break;
    case WM_COMMAND:
        HandleCommand(wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        HandleMouseMove(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        HandleButtonDown();
        return 0;
    case WM_LBUTTONUP:
        HandleButtonUp();
        return 0;
    case WM_CAPTURECHANGED:
        LoseMouseCapture();
        break;
    case WM_USER:
        // Keys pressed from the MIDI keyboard are kept apart from the
        // computer's: they get their note-offs from it whatever the focus does.
        KeySource = FromMidiInput;
        HandleMidiInput(wParam, lParam);
        KeySource = FromComputer;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
