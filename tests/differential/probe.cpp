// The probe of the differential checks: a window set up as the program sets up
// its own (a maximised main window with the program's menu bar, two panel
// buttons, the instrument list as an owned list box, a message box), whose
// window procedures write every message they receive to probe.log in the
// working folder, one line each, with handles replaced by names and wParam and
// lParam decoded where they mean something. Only messages the layer declares
// are written: what else Windows sends has no counterpart to compare.
//
// The same source is built against the layer and, with mingw-w64, against
// Windows itself; judge.py drives both with the same input and compares.
// Once the main window has painted, probe.geometry tells the judge where
// things are on the screen (probe_geometry_*.cpp: the one part that differs).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "probe.h"

namespace {

FILE *Log;
HINSTANCE Instance;
HWND MainWindow, ListWindow, Buttons[2];
HMENU Bar;
WNDPROC ListProc, ButtonProc;
bool GeometryWritten;

struct Named {
    UINT id;
    const char *name;
};

// The messages the layer declares; the rest are not compared.
const Named Messages[] = {
    {WM_CREATE, "WM_CREATE"},           {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},               {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},       {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},     {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},             {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},   {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"},     {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
    {WM_KEYDOWN, "WM_KEYDOWN"},         {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},               {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
    {WM_SYSKEYUP, "WM_SYSKEYUP"},       {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_COMMAND, "WM_COMMAND"},         {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},     {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},     {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
};

const char *MessageName(UINT message)
{
    for (const Named &m : Messages)
        if (m.id == message)
            return m.name;
    return nullptr;
}

const char *WindowName(HWND hwnd)
{
    if (!hwnd)
        return "null";
    if (hwnd == MainWindow)
        return "main";
    if (hwnd == ListWindow)
        return "list";
    if (hwnd == Buttons[0])
        return "button1";
    if (hwnd == Buttons[1])
        return "button2";
    return "other";
}

void Write(const char *format, const char *a, const char *b, const char *details)
{
    fprintf(Log, format, a, b, details);
    fflush(Log);
}

// The key bits of a key message's lParam, named.
void KeyBits(char *out, size_t size, WPARAM wParam, LPARAM lParam)
{
    snprintf(out, size, "vk=%02X scan=%02X ext=%d alt=%d prev=%d up=%d count=%d", (unsigned)wParam,
             (unsigned)((lParam >> 16) & 0xFF), (int)((lParam >> 24) & 1), (int)((lParam >> 29) & 1),
             (int)((lParam >> 30) & 1), (int)((lParam >> 31) & 1), (int)(lParam & 0xFFFF));
}

void Decode(char *out, size_t size, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    out[0] = 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        KeyBits(out, size, wParam, lParam);
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        snprintf(out, size, "char=%02X prev=%d up=%d", (unsigned)wParam, (int)((lParam >> 30) & 1),
                 (int)((lParam >> 31) & 1));
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    {
        POINT offset = {0, 0};
        if (hwnd == Buttons[0] || hwnd == Buttons[1])
            offset = ClientOffset(hwnd);
        snprintf(out, size, "x=%d y=%d keys=%X", (short)LOWORD(lParam) + (int)offset.x,
                 (short)HIWORD(lParam) + (int)offset.y, (unsigned)wParam);
        break;
    }
    case WM_ACTIVATE:
        snprintf(out, size, "state=%d minimized=%d other=%s", LOWORD(wParam), HIWORD(wParam) ? 1 : 0,
                 WindowName((HWND)lParam));
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        snprintf(out, size, "other=%s", WindowName((HWND)wParam));
        break;
    case WM_COMMAND:
        snprintf(out, size, "id=%u code=%u from=%s", LOWORD(wParam), HIWORD(wParam),
                 lParam ? WindowName((HWND)lParam) : "menu");
        break;
    case WM_SYSCOMMAND:
        snprintf(out, size, "cmd=%04X key=%02X", (unsigned)(wParam & 0xFFF0),
                 (wParam & 0xFFF0) == SC_KEYMENU ? (unsigned)(lParam & 0xFF) : 0u);
        break;
    case WM_SIZE: {
        // The main window's size depends on the screen and the frame; the
        // list's size is the one it was created with.
        RECT client;
        GetClientRect(hwnd, &client);
        if (hwnd == ListWindow)
            snprintf(out, size, "type=%u client=%ldx%ld", (unsigned)wParam, (long)client.right, (long)client.bottom);
        else
            snprintf(out, size, "type=%u", (unsigned)wParam);
        break;
    }
    case WM_SHOWWINDOW:
        snprintf(out, size, "show=%u", (unsigned)wParam);
        break;
    case WM_CAPTURECHANGED:
        snprintf(out, size, "to=%s", WindowName((HWND)lParam));
        break;
    case WM_NCLBUTTONDBLCLK:
        snprintf(out, size, "hit=%u", (unsigned)wParam);
        break;
    default:
        break;
    }
}

void Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const char *name = MessageName(message);
    if (!name || !Log)
        return;
    char details[160];
    Decode(details, sizeof details, hwnd, message, wParam, lParam);
    Write("%s %s %s\n", WindowName(hwnd), name, details);
}

void Note(const char *what, const char *details)
{
    Write("%s %s %s\n", "probe", what, details);
}

void BuildMenuBar(HWND hwnd)
{
    static const char *const Volumes[8] = {"128", "112", " 96", " 80", " 64", " 48", " 32", " 16"};
    Bar = CreateMenu();
    AppendMenuA(Bar, MF_STRING, 256, "&Exit");
    AppendMenuA(Bar, MF_STRING, 512, "&Instrument");
    HMENU outputs = CreatePopupMenu();
    AppendMenuA(Bar, MF_POPUP, (UINT_PTR)outputs, "&Output Device");
    AppendMenuA(outputs, MF_STRING, 1023, "Built-in Synthesizer");
    AppendMenuA(outputs, MF_STRING, 1024, "Port 1");
    HMENU volumes = CreatePopupMenu();
    AppendMenuA(Bar, MF_POPUP, (UINT_PTR)volumes, "Default Key &Volume");
    for (int i = 0; i < 8; ++i)
        AppendMenuA(volumes, MF_STRING, 1280 + i, Volumes[i]);
    CheckMenuItem(Bar, 1281, MF_BYCOMMAND | MF_CHECKED);
    HMENU accidentals = CreatePopupMenu();
    AppendMenuA(Bar, MF_POPUP, (UINT_PTR)accidentals, "&Accidental");
    AppendMenuA(accidentals, MF_STRING, 2049, "#");
    AppendMenuA(accidentals, MF_STRING, 2050, "b");
    AppendMenuA(Bar, MF_STRING, 1536, "Show &Keys");
    AppendMenuA(Bar, MF_STRING, 1792, "Play a &Chord");
    AppendMenuA(Bar, MF_STRING, 2304, "&Note Reading Test");
    AppendMenuA(Bar, MF_STRING, 2816, "&About");
    SetMenu(hwnd, Bar);
}

LRESULT CALLBACK ButtonLogger(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Record(hwnd, message, wParam, lParam);
    return CallWindowProcA(ButtonProc, hwnd, message, wParam, lParam);
}

HWND CreateButton(const char *label, int y)
{
    HWND b = CreateWindowExA(0, "BUTTON", label, WS_CHILD | WS_VISIBLE | WS_DLGFRAME | BS_RADIOBUTTON, ButtonLeft,
                             y, ButtonWidth, ButtonHeight, MainWindow, NULL, Instance, NULL);
    ButtonProc = (WNDPROC)SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)ButtonLogger);
    return b;
}

void ReportSelection(HWND hwnd)
{
    char text[32];
    snprintf(text, sizeof text, "%ld", (long)SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
    Note("list-selection", text);
}

// The instrument list's subclass: the choice is made on the release.
LRESULT CALLBACK ListLogger(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Record(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONUP:
        ReportSelection(hwnd);
        DestroyWindow(hwnd);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            if (wParam == VK_RETURN)
                ReportSelection(hwnd);
            DestroyWindow(hwnd);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ListWindow = NULL;
        break;
    }
    return CallWindowProcA(ListProc, hwnd, message, wParam, lParam);
}

void OpenList()
{
    if (ListWindow)
        return;
    ListWindow = CreateWindowExA(0, "LISTBOX", "Instruments", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_VSCROLL,
                                 0, 40, ListWidth, ListHeight, MainWindow, NULL, Instance, NULL);
    if (!ListWindow)
        return;
    ListProc = (WNDPROC)SetWindowLongPtrA(ListWindow, GWLP_WNDPROC, (LONG_PTR)ListLogger);
    static const char *const Names[6] = {"Piano", "Bright Piano", "Grand", "Honky-tonk", "Electric", "Harpsichord"};
    for (const char *name : Names)
        SendMessageA(ListWindow, LB_ADDSTRING, 0, (LPARAM)name);
    // More than a page, so that Page Down and Page Up move by the list's page.
    for (int i = 7; i <= 40; ++i) {
        char name[16];
        snprintf(name, sizeof name, "Program %d", i);
        SendMessageA(ListWindow, LB_ADDSTRING, 0, (LPARAM)name);
    }
    SendMessageA(ListWindow, LB_SETCURSEL, 0, 0);
    // The size asked for is the outer one: the caption comes off the client area.
    RECT client;
    GetClientRect(ListWindow, &client);
    Note("list-client-lower", client.bottom < ListHeight ? "1" : "0");
    Note("list-client-narrower", client.right < ListWidth ? "1" : "0");
    SetFocus(ListWindow);
}

void Command(WPARAM wParam, LPARAM lParam)
{
    if (lParam) { // a panel button: the keys play again at once
        if (HIWORD(wParam) == BN_CLICKED)
            SetFocus(MainWindow);
        return;
    }
    switch (LOWORD(wParam)) {
    case 256:
        DestroyWindow(MainWindow);
        break;
    case 512:
        OpenList();
        break;
    case 2816: {
        int answer = MessageBoxA(MainWindow, "Probe", "About", MB_OK);
        char text[16];
        snprintf(text, sizeof text, "%d", answer);
        Note("message-box", text);
        break;
    }
    default:
        break;
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!MainWindow)
        MainWindow = hwnd; // messages of CreateWindowExA come before it returns
    Record(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        BuildMenuBar(hwnd);
        Buttons[0] = CreateButton("Major Triad", ButtonTop);
        Buttons[1] = CreateButton("Minor Triad", ButtonTop + ButtonHeight + 10);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        if (!GeometryWritten) {
            GeometryWritten = true;
            WriteGeometry(MainWindow, Bar, Buttons, 2);
        }
        return 0;
    }
    case WM_COMMAND:
        Command(wParam, lParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    Instance = hInstance;
    Log = fopen("probe.log", "w");
    if (!Log)
        return 1;
    WNDCLASSA c;
    memset(&c, 0, sizeof c);
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = MainProc;
    c.hInstance = hInstance;
    c.hCursor = LoadCursorA(NULL, IDC_ARROW);
    // A colour of its own, so that a screenshot finds the client area.
    c.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    c.lpszClassName = "Probe";
    if (!RegisterClassA(&c))
        return 1;
    HWND hwnd = CreateWindowExA(0, "Probe", "Probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Note("exit", "");
    fclose(Log);
    return (int)msg.wParam;
}
