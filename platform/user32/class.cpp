// Window classes: the program's own (RegisterClassA) and the built-in ones the
// controls add. Names compare without case, as class names do on Windows.
#include "user32/user32_private.h"

#include <QByteArray>

#include <deque>

// A deque keeps every class at its address: windows point at their class.
static std::deque<WindowClass> &Classes()
{
    static std::deque<WindowClass> classes;
    return classes;
}

static bool SameName(const std::string &a, const char *b)
{
    return qstricmp(a.c_str(), b) == 0;
}

// The system's control classes exist before the program asks for them.
static void RegisterControlClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterButtonClass();
    RegisterListBoxClass();
}

const WindowClass *FindWindowClass(const char *name)
{
    RegisterControlClasses();
    if (!name || (uintptr_t)name <= 0xFFFF) // atoms are not handed out as names here
        return nullptr;
    for (const WindowClass &c : Classes())
        if (SameName(c.name, name))
            return &c;
    return nullptr;
}

void RegisterSystemClass(const WindowClass &windowClass)
{
    if (!FindWindowClass(windowClass.name.c_str()))
        Classes().push_back(windowClass);
}

static WORD AtomOf(const WindowClass *c)
{
    int index = 0;
    for (const WindowClass &each : Classes()) {
        if (&each == c)
            break;
        ++index;
    }
    return (WORD)(0xC000 + index); // the range Windows gives registered classes
}

extern "C" WORD WINAPI RegisterClassA(const WNDCLASSA *lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || (uintptr_t)lpWndClass->lpszClassName <= 0xFFFF
        || !lpWndClass->lpfnWndProc)
        return 0;
    if (FindWindowClass(lpWndClass->lpszClassName)) // ERROR_CLASS_ALREADY_EXISTS on Windows
        return 0;
    EnsureWindowing();
    WindowClass c;
    c.name = lpWndClass->lpszClassName;
    c.style = lpWndClass->style;
    c.proc = lpWndClass->lpfnWndProc;
    c.icon = lpWndClass->hIcon;
    c.cursor = lpWndClass->hCursor;
    c.background = lpWndClass->hbrBackground;
    Classes().push_back(c);
    return AtomOf(&Classes().back());
}
