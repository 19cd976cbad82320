// user32's own view of windows, classes and the message queue, shared by the
// files of platform/user32 (and by the controls and menus built on them).
#ifndef VELORIN_USER32_PRIVATE_H
#define VELORIN_USER32_PRIVATE_H

#include <windows.h>

#include "internal/surface.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMargins>
#include <QMainWindow>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

// Icons and cursors are handles to these; they are shared resources that live
// as long as the process, as LoadIconA/LoadCursorA results do.
struct HICON__ {
    QIcon icon;
    bool isCursor = false;
    Qt::CursorShape cursorShape = Qt::ArrowCursor;
};

struct Window;

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    // Built-in control classes show a Qt control instead of a painted surface;
    // null for classes the program registers.
    QWidget *(*createWidget)(Window *window, QWidget *parent) = nullptr;
};

class ClientWidget;
class FrameWindow;

struct Window {
    HWND handle = nullptr;
    const WindowClass *windowClass = nullptr;
    WNDPROC proc = nullptr; // may be replaced by subclassing
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0; // the hMenu argument of a child: its control id
    LONG_PTR userData = 0;
    Window *parent = nullptr;
    Window *owner = nullptr;
    std::vector<Window *> children;
    std::vector<Window *> owned;

    FrameWindow *frame = nullptr; // top-level windows: caption, border, menu bar
    QWidget *widget = nullptr;    // the client area: receives input, shows the surface
    QImage surface;
    SurfaceRecord surfaceRecord;

    QRegion updateRegion; // logical client coordinates
    bool eraseNeeded = false;
    QRegion erasing; // what BeginPaint's WM_ERASEBKGND is to erase

    // The WM_SIZE last sent, so that Qt's resize notifications are told once.
    int sentSizeType = -1;
    int sentWidth = -1;
    int sentHeight = -1;

    bool destroying = false;
    bool creating = false;
    bool restoreAllowed = false;   // DefWindowProcA took the caption double-click
    bool changingState = false;    // our own ShowWindow is changing the frame's state
    bool wasMaximized = false;
    qint64 shownAt = 0; // MessageTime() of the last ShowWindow
    QRect outerAsked; // a window manager's frame is to make this whole, until it has (placement.cpp)
};

// ---- window table (window.cpp)
Window *LookupWindow(HWND hwnd); // null for a stale or foreign handle
std::vector<Window *> AllWindows(); // in creation order
bool IsLiveWindowHandle(HWND hwnd); // thread-safe
Window *WindowOfWidget(const QWidget *widget); // the window whose client widget this is, or null
void SyncWindowSize(Window *w); // resizes the surface and sends WM_SIZE if the size changed
bool IsTopLevel(const Window *w);
void EnsureWindowing(); // idempotent set-up once the QApplication exists
void EnsureMessageQueue();
bool LastAltWasAlone(); // Alt went down and up with no other key between (input.cpp)

// ---- classes (class.cpp)
const WindowClass *FindWindowClass(const char *name);
void RegisterSystemClass(const WindowClass &windowClass);
void RegisterButtonClass(); // button.cpp
void RegisterListBoxClass(); // listbox.cpp

// ---- messages (message.cpp)
LRESULT CallWindowProcedure(Window *w, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void ProcessQtEvents(bool wait); // one pass of Qt's event loop
bool TakePostedMessage(MSG *msg, HWND hwnd, UINT min, UINT max);
bool HasPostedMessages();
bool QuitPosted(int *exitCode);
DWORD MessageTime();
bool IsGuiThread();
// The testing library's record of window procedure calls (platform/testing):
// null but while a test records. posted: dispatched from the queue, not sent.
extern void (*WindowProcedureWatch)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted);

// ---- message boxes (msgbox.cpp): the testing library's hook, set while its
// record of boxes is linked in. Told of every box first; an answer it gives is
// returned at once, without showing the box.
extern std::optional<int> (*MessageBoxWatch)(HWND owner, const std::string &text, const std::string &caption,
                                             UINT type, bool ownerVisible);

// ---- painting (paint.cpp)
bool NextPaintMessage(MSG *msg); // a window with an invalid region, if any
void InvalidateWindow(Window *w, const QRegion &region, bool erase);
void ResizeSurface(Window *w);
QImage *SurfaceOf(Window *w); // made at the current size if the window has none yet

// ---- input (input.cpp)
class QKeyEvent;
class QMouseEvent;
void TranslateKeyEvent(Window *w, QKeyEvent *event);
void TranslateMouseEvent(Window *w, QMouseEvent *event);
void FlushDeferredKeyReleases();
bool HasDeferredKeyReleases();
void ForgetKeys(); // the window lost the keyboard: release what is held
void InstallKeyStateWatch(); // keys that Qt's menus and boxes take still change the key state
QPoint LastCursorPosition(); // screen position of the last mouse event (asking X costs a round trip)

// ---- activation and focus (activation.cpp)
void FrameActivated(Window *w); // Qt activated the frame: WM_ACTIVATE, the one that lost it first
void FrameDeactivated(Window *w);
bool IsActiveTopLevel(const Window *w);
// The open pop-up menu, if any: Qt's active pop-up unless it is one of our
// windows (an owned list is a pop-up on Wayland).
QWidget *OpenMenuPopup();
void FocusLost(Window *w); // a destroyed window drops the focus

// ---- modal loops (modal_loops.cpp)
void SendSystemLoopEnded(Window *w); // WM_CAPTURECHANGED after menu tracking, move or size
void InstallPopupWatch();
void MenuLoopEnded(Window *w); // WM_CAPTURECHANGED once the current Qt event is done

// ---- placement (placement.cpp)
void PlaceFramedWindow(Window *w, const QRect &outer); // a new top-level window, by its outer rectangle
void KeepOuterRect(Window *w); // the window manager moved or sized the frame

// ---- maximising (maximize.cpp, window_manager.cpp)
void MaximizeFrame(Window *w);
bool HasWindowManager();
void LearnWindowManager(); // HasWindowManager, asked once and kept for the maximised show
// The frame an X11 window manager puts round a window, where it says so
// before the window is mapped (_NET_REQUEST_FRAME_EXTENTS); empty elsewhere
// (no window manager, Wayland, or one that does not tell).
void AskMaximizedFrame(); // asked early, with a stand-in window
std::optional<QMargins> MaximizedFrame(); // its answer, waited for once
std::optional<QMargins> WindowManagerFrame(QWidget *topLevel); // an unmapped top-level window as it is now
std::optional<QMargins> CurrentFrame(QWidget *topLevel); // _NET_FRAME_EXTENTS as the window manager last set it

// ---- menus (menubar.cpp): WM_SYSCOMMAND's SC_KEYMENU reaches the menu bar;
// key is the mnemonic character, 0 for F10 or Alt alone.
extern void (*OpenMenuBarFromKeyboard)(Window *w, int key);

// The client area of a window: paints the surface and turns Qt input into messages.
class ClientWidget : public QWidget {
public:
    ClientWidget(Window *w, QWidget *parent);
    Window *window; // null once the window is destroyed

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// The frame of a top-level window.
class FrameWindow : public QMainWindow {
public:
    explicit FrameWindow(Window *w, QWidget *ownerWidget);
    Window *window;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StateChanged(Qt::WindowStates oldState, bool fromWindowSystem);
    int loopTimer = 0;
    void timerEvent(QTimerEvent *event) override;
};

#endif
