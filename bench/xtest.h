// Keys and pointer moves as a user's, through XTEST on a second connection to
// the benchmark's X server. libXtst is loaded at run time, so that the
// benchmark builds without its development package. Include it after Qt's
// headers: Xlib's macros (Bool, Status) would break them.
#ifndef VELORIN_BENCH_XTEST_H
#define VELORIN_BENCH_XTEST_H

#include <dlfcn.h>

#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace bench {

struct XTest {
    Display *display = nullptr;

    // False when the server or libxtst6 is missing.
    bool Open(const std::string &name)
    {
        void *library = dlopen("libXtst.so.6", RTLD_NOW);
        fakeKey = library ? (FakeKey)dlsym(library, "XTestFakeKeyEvent") : nullptr;
        fakeMotion = library ? (FakeMotion)dlsym(library, "XTestFakeMotionEvent") : nullptr;
        display = fakeKey && fakeMotion ? XOpenDisplay(name.c_str()) : nullptr;
        return display != nullptr;
    }
    // Before the server stops: Xlib ends the process on a connection that broke.
    void Close()
    {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
    }
    ~XTest() { Close(); }

    unsigned int KeyCode(KeySym symbol) const { return XKeysymToKeycode(display, symbol); }
    void Key(unsigned int keycode, bool press)
    {
        fakeKey(display, keycode, press ? True : False, 0);
        XFlush(display);
    }
    // Without a window manager the key focus follows the pointer.
    void MoveTo(int x, int y)
    {
        fakeMotion(display, 0, x, y, 0);
        XFlush(display);
    }

private:
    typedef int (*FakeKey)(Display *, unsigned int, int, unsigned long);
    typedef int (*FakeMotion)(Display *, int, int, int, unsigned long);
    FakeKey fakeKey = nullptr;
    FakeMotion fakeMotion = nullptr;
};

} // namespace bench

#endif
