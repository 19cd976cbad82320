/*
 * Helper of the Windows smoke test, run under the same Wine server as
 * velorin.exe. It asks the system itself where the main window is, because
 * the screenshot alone cannot tell the client area from Wine's own frame.
 *
 *   probe.exe wait SECONDS [EXE]  wait for the main window, then print its
 *                                 state (and whether EXE has icon resource 101)
 *   probe.exe close SECONDS       close it as the close box would, wait until it is gone
 *
 * Output: key=value lines on stdout. Exit code 0 on success, 1 on timeout.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static DWORD ProgramProcess;
static HWND ProgramWindow;

/* Any other visible top-level window of the program is a message box or a
 * panel; a start that silently survives its missing MIDI devices shows none. */
static BOOL CALLBACK ReportOtherWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    char className[64], title[128];
    GetWindowThreadProcessId(window, &process);
    if (process != ProgramProcess || window == ProgramWindow || !IsWindowVisible(window))
        return TRUE;
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    printf("other_window=%s \"%s\"\n", className, title);
    ++*(int *)count;
    return TRUE;
}

static BOOL CALLBACK CountOtherWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == ProgramProcess && window != ProgramWindow && IsWindowVisible(window))
        ++*(int *)count;
    return TRUE;
}

/* The window exists before it is shown: a message box at start-up holds it
 * hidden, and that box is what the report then has to name. */
static HWND WaitForWindow(int seconds)
{
    HWND window = NULL;
    for (int waited = 0; waited < seconds * 10; ++waited) {
        window = FindWindowA("Velorin", NULL);
        if (window && IsWindowVisible(window))
            return window;
        if (window) {
            int others = 0;
            ProgramWindow = window;
            GetWindowThreadProcessId(window, &ProgramProcess);
            EnumWindows(CountOtherWindow, (LPARAM)&others);
            if (others > 0 && waited >= 20)
                return window;
        }
        Sleep(100);
    }
    return window;
}

/* The window class asks for icon resource 101 of the exe (another process's
 * class is out of reach, so the exe's resources are read instead). */
static int HasIcon101(const char *exe)
{
    HMODULE module = LoadLibraryExA(exe, NULL, LOAD_LIBRARY_AS_DATAFILE);
    int found = module && FindResourceA(module, MAKEINTRESOURCEA(101), (LPCSTR)RT_GROUP_ICON) != NULL;
    if (module)
        FreeLibrary(module);
    return found;
}

static int Report(int seconds, const char *exe)
{
    RECT windowRect, clientRect;
    POINT origin = {0, 0};
    int others = 0;
    char title[128];

    ProgramWindow = WaitForWindow(seconds);
    printf("window=%d\n", ProgramWindow && IsWindowVisible(ProgramWindow));
    if (!ProgramWindow)
        return 1;
    GetWindowThreadProcessId(ProgramWindow, &ProgramProcess);
    if (!IsWindowVisible(ProgramWindow)) {
        EnumWindows(ReportOtherWindow, (LPARAM)&others);
        printf("other_windows=%d\n", others);
        return 1;
    }
    GetWindowRect(ProgramWindow, &windowRect);
    GetClientRect(ProgramWindow, &clientRect);
    ClientToScreen(ProgramWindow, &origin);
    GetWindowTextA(ProgramWindow, title, sizeof title);
    printf("title=%s\n", title);
    printf("zoomed=%d\n", IsZoomed(ProgramWindow) ? 1 : 0);
    printf("iconic=%d\n", IsIconic(ProgramWindow) ? 1 : 0);
    printf("foreground=%d\n", GetForegroundWindow() == ProgramWindow);
    printf("has_menu=%d\n", GetMenu(ProgramWindow) != NULL);
    printf("screen=%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    printf("window_rect=%ld %ld %ld %ld\n", windowRect.left, windowRect.top, windowRect.right, windowRect.bottom);
    printf("client_origin=%ld %ld\n", origin.x, origin.y);
    printf("client_size=%ld %ld\n", clientRect.right, clientRect.bottom);
    EnumWindows(ReportOtherWindow, (LPARAM)&others);
    printf("other_windows=%d\n", others);
    if (exe)
        printf("icon101=%d\n", HasIcon101(exe));
    return 0;
}

static int Close(int seconds)
{
    HWND window = FindWindowA("Velorin", NULL);
    if (!window) {
        printf("closed=1\n");
        return 0;
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (!IsWindow(window)) {
            printf("closed=1\n");
            return 0;
        }
        Sleep(100);
    }
    printf("closed=0\n");
    return 1;
}

int main(int argc, char **argv)
{
    int seconds = argc > 2 ? atoi(argv[2]) : 20;
    int result = 2;
    if (argc > 1 && strcmp(argv[1], "wait") == 0)
        result = Report(seconds, argc > 3 ? argv[3] : NULL);
    else if (argc > 1 && strcmp(argv[1], "close") == 0)
        result = Close(seconds);
    else
        fprintf(stderr, "usage: probe.exe wait|close [seconds] [exe]\n");
    fflush(stdout);
    return result;
}
