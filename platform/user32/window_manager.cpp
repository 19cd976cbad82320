// Whether a window manager runs, asked of the X server directly.
#include "user32/user32_private.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

// Is a window manager running? Without one, nobody answers a request to
// maximise. Asked of the X server directly (the _NET_SUPPORTING_WM_CHECK
// property of the root window) through the libxcb Qt has already loaded.
bool HasWindowManager()
{
    QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal" || platform == "vnc")
        return false;
    if (platform != "xcb")
        return true;
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11 || !xcb)
        return true;
    struct Cookie { unsigned int sequence; };
    struct AtomReply { uint8_t type, pad; uint16_t seq; uint32_t length; uint32_t atom; };
    struct PropertyReply { uint8_t type, format; uint16_t seq; uint32_t length, kind, after, valueLength; };
    struct Screen { uint32_t root; };
    struct RootIterator { Screen *data; int rem; int index; };
    auto getSetup = (const void *(*)(void *))dlsym(xcb, "xcb_get_setup");
    auto roots = (RootIterator (*)(const void *))dlsym(xcb, "xcb_setup_roots_iterator");
    auto internAtom = (Cookie (*)(void *, uint8_t, uint16_t, const char *))dlsym(xcb, "xcb_intern_atom");
    auto atomReply = (AtomReply * (*)(void *, Cookie, void *)) dlsym(xcb, "xcb_intern_atom_reply");
    auto getProperty = (Cookie (*)(void *, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t))dlsym(
        xcb, "xcb_get_property");
    auto propertyReply = (PropertyReply * (*)(void *, Cookie, void *)) dlsym(xcb, "xcb_get_property_reply");
    bool found = true;
    if (getSetup && roots && internAtom && atomReply && getProperty && propertyReply) {
        void *c = x11->connection();
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        AtomReply *atom = atomReply(c, internAtom(c, 1, sizeof name - 1, name), nullptr);
        uint32_t root = roots(getSetup(c)).data->root;
        found = false;
        if (atom && atom->atom) {
            const uint32_t XCB_ATOM_WINDOW = 33;
            PropertyReply *p = propertyReply(c, getProperty(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = p && p->valueLength > 0;
            free(p);
        }
        free(atom);
    }
    dlclose(xcb);
    return found;
#else
    return true;
#endif
}
