// Keyboard and mouse: Qt's input events become the posted messages Windows
// sends, with set-1 scan codes, virtual-key codes and the repeat state of each
// key tracked here, because Qt reports a held key either as release/press
// pairs or as plain repeated presses, with its auto-repeat flag off.
#include "user32/user32_private.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>

namespace {

// Virtual keys of the set-1 scan codes 0x00..0x58 on a US layout (0: none).
const BYTE ScanToVirtualKey[0x59] = {
    0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09, // 00
    'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',  // 10
    'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',  // 20
    'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74, // 30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23, // 40
    0x28, 0x22, 0x2D, 0x2E, 0,    0,    0xE2, 0x7A, 0x7B,                                           // 50
};

// Keys of the extended set (prefix E0) as the kernel numbers them (evdev),
// with their set-1 code and virtual key. Codes 1..88 are the set-1 codes.
struct ExtendedKey {
    int evdev;
    BYTE scan;
    BYTE vk;
};
const ExtendedKey ExtendedKeys[] = {
    {96, 0x1C, 0x0D},  {97, 0x1D, 0x11},  {98, 0x35, 0x6F},  {99, 0x37, 0x2C},  {100, 0x38, 0x12},
    {102, 0x47, 0x24}, {103, 0x48, 0x26}, {104, 0x49, 0x21}, {105, 0x4B, 0x25}, {106, 0x4D, 0x27},
    {107, 0x4F, 0x23}, {108, 0x50, 0x28}, {109, 0x51, 0x22}, {110, 0x52, 0x2D}, {111, 0x53, 0x2E},
    {125, 0x5B, 0x5B}, {126, 0x5C, 0x5C}, {127, 0x5D, 0x5D},
};

struct KeyCode {
    int scan = 0;
    bool extended = false;
    int vk = 0;
};

// Virtual keys Qt names that the scan code alone does not settle.
int VirtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? 0x60 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: case Qt::Key_AltGr: return 0x12;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_Apostrophe: return 0xDE;
    case Qt::Key_QuoteLeft: return 0xC0;
    default: return 0;
    }
}

KeyCode CodeOf(const QKeyEvent *event)
{
    KeyCode code;
    // X11 and Wayland key codes are the kernel's plus 8; tests feed the same.
    int evdev = (int)event->nativeScanCode() - 8;
    if (evdev > 0 && evdev < 0x59) {
        code.scan = evdev;
        code.vk = ScanToVirtualKey[evdev];
    } else {
        for (const ExtendedKey &k : ExtendedKeys)
            if (k.evdev == evdev) {
                code.scan = k.scan;
                code.extended = true;
                code.vk = k.vk;
            }
    }
    // Letters and digits follow the layout, as Windows' virtual keys do.
    int byKey = VirtualKeyOfQtKey(event->key(), event->modifiers());
    if ((byKey >= '0' && byKey <= '9') || (byKey >= 'A' && byKey <= 'Z') || (byKey >= 0x60 && byKey <= 0x69) || !code.vk)
        code.vk = byKey ? byKey : code.vk;
    // A key event made without a native code: take the US position of its key.
    if (!code.scan && code.vk) {
        for (int s = 1; s < 0x59; ++s)
            if (ScanToVirtualKey[s] == code.vk) {
                code.scan = s;
                break;
            }
    }
    return code;
}

struct DeferredRelease {
    HWND hwnd;
    int index;
    UINT message;
    WPARAM vk;
    LPARAM lParam;
};

// How long a key release waits for the press that would make it a repeat.
const int RepeatGraceMs = 20;

bool KeyIsDown[0x200];
std::vector<DeferredRelease> Deferred;
QTimer *ReleaseTimer = nullptr;
bool AltAlone = false;
QPoint LastCursor;

// X sends a held key's auto-repeat as release/press pairs, unless the client
// asks XKB for detectable auto-repeat: then only presses come, and one release
// when the key really goes up, which can be posted at once. Qt's X connection is
// Xlib's, so the per-client flag is set on its display, through the libX11 that
// Qt's platform plugin loaded. A Wayland compositor sends no repeats at all:
// Qt makes them itself and marks both halves, so a release that is not marked
// is the key going up. Elsewhere (or VELORIN_KEY_RELEASE_WAIT=1, to compare)
// releases wait for a repeat press as before.
bool EnableDetectableAutoRepeat()
{
    const char *wait = getenv("VELORIN_KEY_RELEASE_WAIT");
    if (wait && *wait == '1')
        return false;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
#if QT_CONFIG(xcb)
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    _XDisplay *display = x11 ? x11->display() : nullptr;
    void *libX11 = display ? dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (!libX11)
        return false;
    typedef int (*SetDetectable)(_XDisplay *, int, int *);
    auto setDetectable = (SetDetectable)dlsym(libX11, "XkbSetDetectableAutoRepeat");
    int supported = 0;
    bool on = setDetectable && setDetectable(display, 1, &supported) && supported;
    dlclose(libX11);
    return on;
#else
    return false;
#endif
}

int IndexOf(const KeyCode &code)
{
    return code.scan ? (code.scan | (code.extended ? 0x100 : 0)) & 0x1FF : 0x100 | (code.vk & 0xFF);
}

void PostRelease(const DeferredRelease &r)
{
    KeyIsDown[r.index] = false;
    if (LookupWindow(r.hwnd))
        PostInputMessage(r.hwnd, r.message, r.vk, r.lParam);
}

} // namespace

void FlushDeferredKeyReleases()
{
    std::vector<DeferredRelease> pending;
    pending.swap(Deferred);
    for (const DeferredRelease &r : pending)
        PostRelease(r);
}

bool HasDeferredKeyReleases()
{
    return !Deferred.empty();
}

void ForgetKeys()
{
    FlushDeferredKeyReleases();
    for (bool &down : KeyIsDown)
        down = false;
}

QPoint LastCursorPosition()
{
    return LastCursor;
}

bool LastAltWasAlone()
{
    return AltAlone;
}

void TranslateKeyEvent(Window *w, QKeyEvent *event)
{
    static const bool detectableRepeat = EnableDetectableAutoRepeat();
    KeyCode code = CodeOf(event);
    int index = IndexOf(code);
    bool press = event->type() == QEvent::KeyPress;
    Qt::KeyboardModifiers mods = event->modifiers();
    bool alt = (mods & Qt::AltModifier) || code.vk == 0x12;
    bool ctrl = mods & Qt::ControlModifier;
    // Alt turns keys into system keys, unless Ctrl is down too (AltGr-like chords);
    // F10 is the keyboard's way to the menu bar and is a system key on its own.
    bool system = (alt && !ctrl) || code.vk == VK_F10;
    LPARAM lParam = 1 | (code.scan << 16) | (code.extended ? 1 << 24 : 0) | (alt && (press || code.vk != 0x12) ? 1 << 29 : 0);

    if (!press) {
        // Qt's own repeat pairs: the press that follows carries the repeat.
        if (event->isAutoRepeat())
            return;
        if (!KeyIsDown[index])
            return;
        lParam |= (LPARAM)(1u << 30) | (LPARAM)(1u << 31);
        DeferredRelease release = {w->handle, index, system ? (UINT)WM_SYSKEYUP : (UINT)WM_KEYUP, (WPARAM)code.vk,
                                   lParam};
        if (detectableRepeat) {
            FlushDeferredKeyReleases();
            PostRelease(release);
            return;
        }
        Deferred.push_back(release);
        // The release stands unless a press of the same key follows at once.
        // X sends the two halves of a repeat together, but Qt was seen to take
        // the press up to 7 ms after the release (under load at start-up), so
        // "at once" has to be a short while rather than an empty event queue.
        if (!ReleaseTimer) {
            ReleaseTimer = new QTimer(qApp);
            ReleaseTimer->setSingleShot(true);
            ReleaseTimer->setTimerType(Qt::PreciseTimer);
            ReleaseTimer->setInterval(RepeatGraceMs);
            QObject::connect(ReleaseTimer, &QTimer::timeout, [] { FlushDeferredKeyReleases(); });
        }
        ReleaseTimer->start();
        return;
    }

    bool wasDown = KeyIsDown[index];
    std::vector<DeferredRelease> pending;
    pending.swap(Deferred);
    for (const DeferredRelease &r : pending) {
        if (r.index == index)
            wasDown = true; // release and press at once: the key is being held
        else
            PostRelease(r); // other keys' releases keep their place before this press
    }
    KeyIsDown[index] = true;
    AltAlone = code.vk == 0x12 ? (wasDown ? AltAlone : true) : false;
    if (wasDown)
        lParam |= (LPARAM)(1u << 30);
    PostInputMessage(w->handle, system ? WM_SYSKEYDOWN : WM_KEYDOWN, (WPARAM)code.vk, lParam);
}

namespace {

// Keys that go to Qt's own widgets (an open pop-up menu, the menu bar in
// keyboard mode, a message box's buttons) reach no window procedure, but
// Windows keeps one key state for the thread: a key released inside a menu is
// up when the window sees its next press, which must then not read as a
// repeat (bit 30), and Alt pressed alone afterwards must reach the bar again.
class KeyStateWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || WindowOfWidget(widget))
            return false; // not delivered yet, or one of ours: TranslateKeyEvent keeps the state
        auto *key = static_cast<QKeyEvent *>(event);
        KeyCode code = CodeOf(key);
        int index = IndexOf(code);
        if (event->type() == QEvent::KeyPress) {
            KeyIsDown[index] = true;
            AltAlone = false;
        } else if (!key->isAutoRepeat()) {
            KeyIsDown[index] = false;
        }
        return false;
    }
};

} // namespace

void InstallKeyStateWatch()
{
    qApp->installEventFilter(new KeyStateWatch(qApp));
}

void TranslateMouseEvent(Window *w, QMouseEvent *event)
{
    FlushDeferredKeyReleases();
    AltAlone = false;
    Qt::MouseButtons buttons = event->buttons();
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    LastCursor = event->globalPosition().toPoint();
    QPointF at = event->position();
    int x = (int)std::floor(at.x());
    int y = (int)std::floor(at.y());
    LPARAM lParam = MAKELPARAM((short)x, (short)y);

    UINT message = 0;
    bool left = event->button() == Qt::LeftButton;
    bool right = event->button() == Qt::RightButton;
    bool doubleClicks = w->windowClass->style & CS_DBLCLKS;
    switch (event->type()) {
    case QEvent::MouseMove:
        message = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
        message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
        break;
    case QEvent::MouseButtonDblClick:
        // Without CS_DBLCLKS the second click is a plain button-down.
        if (left)
            message = doubleClicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        else if (right)
            message = doubleClicks ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        break;
    case QEvent::MouseButtonRelease:
        message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
        break;
    default:
        break;
    }
    if (message)
        PostInputMessage(w->handle, message, keys, lParam);
}
