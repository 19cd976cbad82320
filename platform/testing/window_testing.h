// What tests and benchmarks use to see and drive the windows of the layer:
// running the queue without blocking, the pixels of a window's surface, real Qt
// input events that go through the same translation as the user's, a record of
// the messages window procedures receive, and message boxes that never block.
//
// Message boxes. In a program linked with this library MessageBoxA always
// appends to ShownMessageBoxes(). It then
//  - calls the hook given to SetMessageBoxHook, if any, and returns its answer;
//  - else, with VELORIN_MESSAGEBOX_LOG=<file> in the environment, appends the
//    box to that file and returns IDOK at once (user32/msgbox.cpp);
//  - else, under Qt's offscreen or minimal platform, where nobody could click
//    it, returns IDOK at once;
//  - else shows the modal QMessageBox.
//
// This is a library of its own (velorin_platform_testing) that only tests and
// benchmarks link: the program itself carries none of it.
#ifndef VELORIN_WINDOW_TESTING_H
#define VELORIN_WINDOW_TESTING_H

#include <windows.h>

// InitializeWindowing and ProgramInstance: tests start the layer as the entry point does.
#include "internal/entry.h"

#include <QEvent>
#include <QImage>
#include <Qt>

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Processes pending Qt events and dispatches every queued message, WM_PAINT
// included, as the message loop would, and returns once nothing is left to
// do (deferred key releases included). Never waits for new input and never
// takes WM_QUIT: see QuitRequested.
void PumpMessages();

// PostQuitMessage has been called and its WM_QUIT not yet taken by GetMessageA.
bool QuitRequested(int *exitCode = nullptr);

// A window's surface (what its client area shows) at logical client
// coordinates, as COLORREF; CLR_INVALID outside the surface or for no window.
COLORREF SurfacePixel(HWND hwnd, int x, int y);
// The surface itself (null image for no window); its devicePixelRatio tells
// how many pixels a logical one is.
QImage SurfaceImage(HWND hwnd);
// What the client widget shows on screen, grabbed from Qt's own painting.
QImage GrabClientArea(HWND hwnd);
// What the screen holds of a top-level window (frame, menu bar and client
// area) as Qt last handed it over: only what was repainted since is new.
// In device pixels; null image for no window.
QImage ScreenImage(HWND hwnd);

// The client widget and, for a top-level window, its frame (else null).
QWidget *ClientWidgetOf(HWND hwnd);
QWidget *FrameWidgetOf(HWND hwnd);

// A real key event sent to the window's widget, as Qt would deliver it:
// scanCode is the kernel's key number, given to Qt as the native scan code + 8
// (the X11 convention). For the main block (1..88) that number is the set-1
// scan code (Q 0x10); extended keys have numbers of their own (Up 103, Left
// 105, Delete 111, right Ctrl 97) that the layer turns into their set-1 code
// with the extended flag. key may be left unknown: the scan code then
// decides the virtual key.
void FeedKey(HWND hwnd, bool press, int scanCode, Qt::Key key = Qt::Key_unknown,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
// A real mouse event at logical client coordinates. For a press or release,
// button is the one that changed and buttons the state after the event.
void FeedMouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Every call of a window procedure between the two calls, in order; posted
// tells a message dispatched from the queue from a sent one.
struct RecordedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;
};
void StartMessageRecording();
std::vector<RecordedMessage> StopMessageRecording();

// Message boxes (see the top of this file).
struct ShownMessageBox {
    HWND owner;
    std::string text;
    std::string caption; // "Error" when the program gave none
    UINT type;
    bool ownerVisible; // the owner window was on screen when the box came
};
const std::vector<ShownMessageBox> &ShownMessageBoxes();
void SetMessageBoxHook(std::function<int(const ShownMessageBox &)> hook); // empty function: no hook

#endif
