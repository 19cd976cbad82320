// Program entry: the window class, the main window shown maximised, and the
// message loop.
#include "app/app.h"

HINSTANCE Instance;
HWND MainWindow;

static int RegisterMainWindowClass()
{
    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW; // every size change repaints the whole scene
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = Instance;
    // Resource 101 is the program icon (app/resources); where it is missing the
    // load yields no icon and the system shows its default one.
    windowClass.hIcon = LoadIconA(Instance, MAKEINTRESOURCEA(101));
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszMenuName = NULL; // the menu bar is built at start-up instead
    windowClass.lpszClassName = "Velorin";
    return RegisterClassA(&windowClass) != 0;
}

int CreateMainWindow()
{
    if (!RegisterMainWindowClass())
        return 0;
    MainWindow = CreateWindowExA(0, "Velorin", "Velorin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, Instance, NULL);
    // Without a window the loop below would wait forever for a quit message
    // that nothing can post, so the program ends as after a failed registration.
    if (MainWindow == NULL)
        return 0;
    // The layout and the back buffer are sized for the full screen; the show
    // command the program was started with is deliberately ignored.
    ShowWindow(MainWindow, SW_SHOWMAXIMIZED);
    UpdateWindow(MainWindow);
    return 1;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd)
{
    (void)hPrevInstance;
    (void)nShowCmd;
    if (AnswerCommandLine(lpCmdLine))
        return 0;
    Instance = hInstance;
    if (!CreateMainWindow())
        return 0;
    MSG message;
    message.wParam = 0;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}
