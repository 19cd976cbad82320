// Driving and watching the layer's windows from tests (see window_testing.h).
#include "testing/window_testing.h"
#include "user32/user32_private.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QBackingStore>

// One round of the loop without waiting: Qt's events, then every posted
// message, then the paints. Returns whether anything was done.
static bool PumpOnce()
{
    bool busy = false;
    ProcessQtEvents(false);
    MSG msg;
    while (TakePostedMessage(&msg, nullptr, 0, 0)) {
        busy = true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    while (NextPaintMessage(&msg)) {
        busy = true;
        DispatchMessageA(&msg);
        ProcessQtEvents(false);
        if (HasPostedMessages())
            break;
    }
    return busy || HasPostedMessages();
}

void PumpMessages()
{
    InitializeWindowing();
    // A pending key release waits for Qt's zero timer; the bound only guards
    // against a window procedure that keeps posting to itself.
    for (int round = 0; round < 10000; ++round) {
        if (PumpOnce())
            continue;
        if (!HasDeferredKeyReleases())
            break;
        ProcessQtEvents(false);
        FlushDeferredKeyReleases();
    }
}

bool QuitRequested(int *exitCode)
{
    return QuitPosted(exitCode);
}

COLORREF SurfacePixel(HWND hwnd, int x, int y)
{
    Window *w = LookupWindow(hwnd);
    if (!w || SurfaceOf(w)->isNull())
        return CLR_INVALID;
    qreal ratio = w->surface.devicePixelRatio();
    QPoint at(qFloor(x * ratio), qFloor(y * ratio));
    if (x < 0 || y < 0 || !w->surface.rect().contains(at))
        return CLR_INVALID;
    QRgb c = w->surface.pixel(at);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

QImage SurfaceImage(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? *SurfaceOf(w) : QImage();
}

QImage GrabClientArea(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? w->widget->grab().toImage() : QImage();
}

// The top-level's backing store: what Qt painted and handed to the screen, in
// device pixels (the offscreen platform's grabWindow gives only its logical
// size of it on a scaled screen).
QImage ScreenImage(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    QBackingStore *store = w ? w->widget->window()->backingStore() : nullptr;
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    return static_cast<QImage *>(device)->copy();
}

QWidget *ClientWidgetOf(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? w->widget : nullptr;
}

QWidget *FrameWidgetOf(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? w->frame : nullptr;
}

void FeedKey(HWND hwnd, bool press, int scanCode, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    Window *w = LookupWindow(hwnd);
    if (!w)
        return;
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, (quint32)(scanCode + 8), 0, 0,
                    QString(), autoRepeat);
    QApplication::sendEvent(w->widget, &event);
}

void FeedMouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    Window *w = LookupWindow(hwnd);
    if (!w)
        return;
    QPointF local(x, y);
    QPointF global = w->widget->mapToGlobal(local);
    QMouseEvent event(type, local, local, global, button, buttons, modifiers);
    QApplication::sendEvent(w->widget, &event);
}

static std::vector<RecordedMessage> Records;

static void RecordCall(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted)
{
    Records.push_back({hwnd, msg, wParam, lParam, posted});
}

void StartMessageRecording()
{
    Records.clear();
    WindowProcedureWatch = RecordCall;
}

std::vector<RecordedMessage> StopMessageRecording()
{
    WindowProcedureWatch = nullptr;
    std::vector<RecordedMessage> result;
    result.swap(Records);
    return result;
}

static std::vector<ShownMessageBox> Shown;
static std::function<int(const ShownMessageBox &)> Hook;

static std::optional<int> WatchMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT type,
                                          bool ownerVisible)
{
    ShownMessageBox box{owner, text, caption, type, ownerVisible};
    Shown.push_back(box);
    if (Hook)
        return Hook(box);
    return std::nullopt;
}

// Set as the process starts, before the first box: a test that looks at the
// boxes has this file linked in, whether or not it sets a hook.
static struct MessageBoxWatchInstaller {
    MessageBoxWatchInstaller() { MessageBoxWatch = WatchMessageBox; }
} InstallMessageBoxWatch;

const std::vector<ShownMessageBox> &ShownMessageBoxes()
{
    return Shown;
}

void SetMessageBoxHook(std::function<int(const ShownMessageBox &)> hook)
{
    Hook = std::move(hook);
}
