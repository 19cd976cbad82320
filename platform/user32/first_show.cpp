// The moment the program's first window has been shown, for background work
// that waits for it (internal/prepare.h).
#include "internal/prepare.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex Mutex;
std::condition_variable Shown;
bool Holding = false;
bool WasShown = false;

// A program that never shows a window (or shows it late, behind a message box)
// still gets its background work done.
const auto MaxWait = std::chrono::milliseconds(500);

} // namespace

void HoldBackgroundWorkUntilFirstShow()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Holding = !WasShown;
}

void FirstWindowShown()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (WasShown)
            return;
        WasShown = true;
        Holding = false;
    }
    Shown.notify_all();
}

void WaitForFirstShow()
{
    std::unique_lock<std::mutex> lock(Mutex);
    Shown.wait_for(lock, MaxWait, [] { return !Holding; });
}
