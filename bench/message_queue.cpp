// The message queue of the layer: how long a message posted from another
// thread (as the MIDI input callback does) takes to come out of GetMessageA,
// whether a flood loses any, and how long a Qt key event takes to reach the
// window procedure as WM_KEYDOWN. Prints medians and 99th percentiles.
#include <windows.h>

#include "testing/window_testing.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

static long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

static std::vector<double> KeyLatencies;
static long long KeyFedAt = 0;

static LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        KeyLatencies.push_back((NowNs() - KeyFedAt) / 1000.0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static void Report(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    double median = values[values.size() / 2];
    double p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    std::printf("%-44s median %8.1f us   p99 %8.1f us   (n=%zu)\n", what, median, p99, values.size());
}

// One message at a time, 1 ms apart: the loop is asleep in Qt when each comes.
static void PostedLatency(HWND hwnd)
{
    const int count = 2000;
    std::vector<double> latencies;
    std::thread poster([&] {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PostMessageA(hwnd, WM_USER, 0, (LPARAM)NowNs());
        }
    });
    MSG msg;
    while ((int)latencies.size() < count && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER)
            latencies.push_back((NowNs() - (long long)msg.lParam) / 1000.0);
        else
            DispatchMessageA(&msg);
    }
    poster.join();
    Report("posted from a thread -> GetMessageA", latencies);
}

// 10,000 messages at once: all must arrive, in order.
static void Flood(HWND hwnd)
{
    const int count = 10000;
    long long start = NowNs();
    std::thread poster([&] {
        for (int i = 0; i < count; ++i)
            PostMessageA(hwnd, WM_USER, (WPARAM)i, 0);
    });
    MSG msg;
    int received = 0;
    bool inOrder = true;
    while (received < count && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_USER) {
            DispatchMessageA(&msg);
            continue;
        }
        inOrder = inOrder && msg.wParam == (WPARAM)received;
        ++received;
    }
    poster.join();
    std::printf("%-44s %d of %d received, %s, %.1f ms in all\n", "flood of posted messages", received, count,
                inOrder ? "in order" : "OUT OF ORDER", (NowNs() - start) / 1e6);
}

static void KeyLatency(HWND hwnd)
{
    for (int i = 0; i < 2000; ++i) {
        KeyFedAt = NowNs();
        FeedKey(hwnd, true, 0x10, Qt::Key_Q);
        PumpMessages();
        FeedKey(hwnd, false, 0x10, Qt::Key_Q);
        PumpMessages();
    }
    Report("Qt key event -> WM_KEYDOWN dispatched", KeyLatencies);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeWindowing();
    WNDCLASSA c = {};
    c.lpfnWndProc = BenchProc;
    c.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    c.lpszClassName = "Bench";
    RegisterClassA(&c);
    HWND hwnd = CreateWindowExA(0, "Bench", "Bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                ProgramInstance(), nullptr);
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    PostedLatency(hwnd);
    Flood(hwnd);
    KeyLatency(hwnd);
    return 0;
}
