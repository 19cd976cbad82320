// The message queue of the GUI thread. Posted messages wait in a queue that
// any thread may fill; Qt's events are turned into messages while GetMessageA
// pumps Qt; WM_PAINT and WM_QUIT are made up when nothing else is waiting, as
// Windows does.
#include "user32/user32_private.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>

static std::mutex QueueLock;
static std::deque<MSG> Posted;
static std::atomic<bool> WakePending{false};
static std::atomic<bool> QuitPending{false};
static std::atomic<int> QuitCode{0};
static thread_local bool Dispatching = false;

void (*WindowProcedureWatch)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) = nullptr;

// Lives in the GUI thread; an event posted to it wakes a GetMessageA that is
// waiting in Qt's event loop (Qt's posting is safe from any thread).
class QueueWaker : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        WakePending = false;
        return true;
    }
};
static QueueWaker *Waker = nullptr;

void EnsureMessageQueue()
{
    if (!Waker && qApp)
        Waker = new QueueWaker;
}

bool IsGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

DWORD MessageTime()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return (DWORD)clock.elapsed();
}

LRESULT CallWindowProcedure(Window *w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (WindowProcedureWatch)
        WindowProcedureWatch(w->handle, msg, wParam, lParam, Dispatching);
    bool wasDispatching = Dispatching;
    Dispatching = false; // messages sent from inside the procedure are sent ones
    LRESULT result = w->proc(w->handle, msg, wParam, lParam);
    Dispatching = wasDispatching;
    return result;
}

static void Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool gui)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MessageTime();
    QPoint at = gui ? LastCursorPosition() : QPoint();
    m.pt.x = at.x();
    m.pt.y = at.y();
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        Posted.push_back(m);
    }
    // The GUI thread only posts from inside the loop, which looks at the queue
    // before it waits again; other threads must wake it.
    if (!gui && Waker && !WakePending.exchange(true))
        QCoreApplication::postEvent(Waker, new QEvent(QEvent::User));
}

void PostInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Enqueue(hwnd, msg, wParam, lParam, true);
}

extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !IsLiveWindowHandle(hWnd))
        return FALSE; // ERROR_INVALID_WINDOW_HANDLE
    Enqueue(hWnd, Msg, wParam, lParam, IsGuiThread());
    return TRUE;
}

static bool Matches(const MSG &m, HWND hwnd, UINT min, UINT max)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (min == 0 && max == 0)
        return true;
    return m.message >= min && m.message <= max;
}

bool TakePostedMessage(MSG *msg, HWND hwnd, UINT min, UINT max)
{
    std::lock_guard<std::mutex> lock(QueueLock);
    for (auto it = Posted.begin(); it != Posted.end(); ++it) {
        if (Matches(*it, hwnd, min, max)) {
            *msg = *it;
            Posted.erase(it);
            return true;
        }
    }
    return false;
}

bool HasPostedMessages()
{
    std::lock_guard<std::mutex> lock(QueueLock);
    return !Posted.empty();
}

bool QuitPosted(int *exitCode)
{
    if (exitCode)
        *exitCode = QuitCode;
    return QuitPending;
}

void ProcessQtEvents(bool wait)
{
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // Destroyed windows leave their widgets to be deleted once back in the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

extern "C" void WINAPI PostQuitMessage(int nExitCode)
{
    QuitCode = nExitCode;
    QuitPending = true;
}

extern "C" BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg)
        return -1;
    EnsureWindowing();
    for (;;) {
        if (TakePostedMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return TRUE;
        if (!qApp)
            return -1;
        ProcessQtEvents(false);
        if (TakePostedMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return TRUE;
        if (QuitPending.exchange(false)) {
            *lpMsg = MSG();
            lpMsg->message = WM_QUIT;
            lpMsg->wParam = (WPARAM)(LONG_PTR)QuitCode.load();
            lpMsg->time = MessageTime();
            return FALSE;
        }
        if (NextPaintMessage(lpMsg) && Matches(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return TRUE;
        ProcessQtEvents(true);
    }
}

extern "C" BOOL WINAPI TranslateMessage(const MSG *lpMsg)
{
    // The program reads keys as WM_KEYDOWN only; characters (WM_CHAR) are not
    // made. The result tells, as on Windows, whether the message was a key down.
    return lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN);
}

extern "C" LRESULT WINAPI DispatchMessageA(const MSG *lpMsg)
{
    if (!lpMsg)
        return 0;
    Window *w = LookupWindow(lpMsg->hwnd);
    if (!w)
        return 0;
    bool outer = Dispatching; // a modal loop may dispatch inside a dispatch
    Dispatching = true;
    LRESULT result = CallWindowProcedure(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    Dispatching = outer;
    return result;
}

extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsLiveWindowHandle(hWnd) || !Waker)
        return 0;
    if (IsGuiThread())
        return CallWindowProcedure(LookupWindow(hWnd), Msg, wParam, lParam);
    // From another thread the call waits until the GUI thread has run it.
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        Waker,
        [&] {
            if (Window *w = LookupWindow(hWnd))
                result = CallWindowProcedure(w, Msg, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}
