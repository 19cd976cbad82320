// The message queue: posting from any thread, sending, WM_QUIT, and WM_PAINT
// made from the update region when nothing else is waiting.
#include "user32_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

// Drives the message queue and the painting through the fixture's logging procedure and checks
// what reached it. Work goes in by InvalidateRect, PostMessageA or SendMessageA, is moved on by
// PumpMessages, UpdateWindow or a GetMessageA loop, and is read back from Log through CountPaints
// and Only. Creating and showing a window logs messages too, so a test that counts from a certain
// point clears Log first. Two tests use a second thread, one to post and one to send, and join it
// before they judge the result.
static int CountPaints()
{
    return (int)Only({WM_PAINT}).size();
}

TEST_F(User32Test, SeveralInvalidationsGiveOnePaint)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    Log.clear();

    // rectangles invalidated and their erase flags -> WM_ERASEBKGND expected
    struct Case {
        std::vector<BOOL> erase;
        bool erased;
    };
    // The erase flags add up as an OR: in the last case FALSE, TRUE, FALSE still gives one
    // WM_ERASEBKGND, so a later FALSE must not cancel an earlier request.
    for (const Case &c : {Case{{FALSE}, false}, Case{{TRUE}, true}, Case{{FALSE, FALSE, FALSE}, false},
                          Case{{FALSE, TRUE, FALSE}, true}}) {
        Log.clear();
        int left = 0;
        for (BOOL erase : c.erase) {
            // The rectangles span 0-10, 20-30 and 40-50 and never touch, so a single paint can
            // only come from joining separate areas.
            RECT r = {left, 0, left + 10, 10};
            EXPECT_TRUE(InvalidateRect(hwnd, &r, erase));
            left += 20;
        }
        PumpMessages();
        EXPECT_EQ(CountPaints(), 1);
        EXPECT_EQ(Only({WM_ERASEBKGND}).size(), c.erased ? 1u : 0u);
    }
    // Nothing invalid, no paint.
    Log.clear();
    PumpMessages();
    EXPECT_EQ(CountPaints(), 0);
    EXPECT_FALSE(InvalidateRect((HWND)0x777, nullptr, FALSE));
}

TEST_F(User32Test, BeginPaintValidatesAndTellsTheArea)
{
    PAINTSTRUCT seen = {};
    // The handler replaces DefWindowProcA, so it has to call BeginPaint itself; in Win32 an update
    // region that is not validated keeps producing WM_PAINT.
    Handlers[WM_PAINT] = [&](HWND hwnd, WPARAM, LPARAM) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        seen = ps;
        EndPaint(hwnd, &ps);
        return (LRESULT)0;
    };
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    RECT a = {10, 20, 30, 40};
    RECT b = {50, 5, 60, 25};
    // rcPaint is the box round both areas: left is the smaller of 10 and 50, top of 20 and 5,
    // right the larger of 30 and 60, bottom of 40 and 25.
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    Log.clear();
    PumpMessages();
    EXPECT_EQ(CountPaints(), 1);
    EXPECT_NE(seen.hdc, nullptr);
    EXPECT_EQ(seen.rcPaint.left, 10);
    EXPECT_EQ(seen.rcPaint.top, 5);
    EXPECT_EQ(seen.rcPaint.right, 60);
    EXPECT_EQ(seen.rcPaint.bottom, 40);
    // The class brush erased it: nothing left for the program to erase.
    EXPECT_FALSE(seen.fErase);
}

TEST_F(User32Test, UpdateWindowPaintsAtOnceOnlyWhenInvalid)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    // There is no pumping before this, as a pump would paint the new window and leave UpdateWindow
    // nothing to do.
    Log.clear();
    UpdateWindow(hwnd); // a new window is invalid
    EXPECT_EQ(CountPaints(), 1);
    UpdateWindow(hwnd);
    EXPECT_EQ(CountPaints(), 1);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(CountPaints(), 2);
}

TEST_F(User32Test, HiddenWindowIsNotPainted)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    PumpMessages();
    EXPECT_EQ(CountPaints(), 0);
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    EXPECT_EQ(CountPaints(), 1);
}

TEST_F(User32Test, PostedMessagesComeInOrderBeforeQuit)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    PostMessageA(hwnd, WM_USER, 1, 0);
    PostMessageA(hwnd, WM_USER, 2, 0);
    // The quit is posted before message 3, yet 3 still arrives: WM_QUIT waits until the posted
    // messages are out, then brings the exit code 7 in wParam.
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER, 3, 0);
    MSG msg;
    std::vector<WPARAM> got;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, so "> 0" stops on both. msg still holds
    // the WM_QUIT afterwards.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER)
            got.push_back(msg.wParam);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, (WPARAM)7);
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_FALSE(PostMessageA((HWND)0x5555, WM_USER, 0, 0));
}

TEST_F(User32Test, MessagesPostedFromAnotherThreadArriveInOrderAndWakeTheLoop)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    ShowWindow(hwnd, SW_SHOW);
    PumpMessages();
    const int count = 2000;
    std::atomic<bool> go{false};
    std::thread poster([&] {
        while (!go)
            std::this_thread::yield();
        // The loop is already waiting in Qt when the first message comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // lParam is three times wParam, so parameters from different messages cannot pass as a
        // pair: number 5 must carry 15.
        for (int i = 0; i < count; ++i)
            PostMessageA(hwnd, WM_USER, (WPARAM)i, (LPARAM)(i * 3));
    });
    go = true;
    MSG msg;
    std::vector<WPARAM> got;
    // The count is tested first; after the last message another GetMessageA would block, as
    // nothing more is coming.
    while ((int)got.size() < count && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER) {
            EXPECT_EQ(msg.hwnd, hwnd);
            EXPECT_EQ(msg.lParam, (LPARAM)(msg.wParam * 3));
            got.push_back(msg.wParam);
        }
        DispatchMessageA(&msg);
    }
    // The join comes before the first ASSERT, which returns on failure: destroying a thread that
    // is still joinable ends the whole program.
    poster.join();
    ASSERT_EQ((int)got.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(got[i], (WPARAM)i);
}

TEST_F(User32Test, SendMessageCallsTheProcedureAtOnce)
{
    Handlers[WM_USER + 1] = [](HWND, WPARAM wParam, LPARAM lParam) { return (LRESULT)(wParam + lParam); };
    HWND hwnd = CreateTopLevel("TestWindow");
    Log.clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 40, 2), 42);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].message, (UINT)WM_USER + 1);
    EXPECT_EQ(SendMessageA((HWND)0x5555, WM_USER + 1, 1, 1), 0);

    // From another thread the call waits for the GUI thread.
    LRESULT fromThread = 0;
    // The procedure runs on the window's own thread, so that thread has to pump before it joins;
    // joining first would leave both waiting for each other.
    std::thread sender([&] { fromThread = SendMessageA(hwnd, WM_USER + 1, 1, 2); });
    while (fromThread == 0)
        PumpMessages();
    sender.join();
    EXPECT_EQ(fromThread, 3);
}

TEST_F(User32Test, DispatchMessageReturnsTheProcedureResult)
{
    Handlers[WM_USER] = [](HWND, WPARAM, LPARAM) { return (LRESULT)99; };
    HWND hwnd = CreateTopLevel("TestWindow");
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&msg), 99);
    msg.hwnd = nullptr; // a thread message has no procedure
    EXPECT_EQ(DispatchMessageA(&msg), 0);
}

TEST_F(User32Test, RecordingTellsPostedFromSent)
{
    HWND hwnd = CreateTopLevel("TestWindow");
    // Recording starts after the creation to leave its messages out, and the window stays hidden,
    // so no paint joins the two messages expected.
    StartMessageRecording();
    PostMessageA(hwnd, WM_USER, 0, 0);
    SendMessageA(hwnd, WM_USER + 1, 0, 0);
    PumpMessages();
    std::vector<RecordedMessage> recorded = StopMessageRecording();
    ASSERT_EQ(recorded.size(), 2u);
    // The post was made first but is recorded second: a sent message runs the procedure at once, a
    // posted one waits for PumpMessages.
    EXPECT_EQ(recorded[0].message, (UINT)WM_USER + 1);
    EXPECT_FALSE(recorded[0].posted);
    EXPECT_EQ(recorded[1].message, (UINT)WM_USER);
    EXPECT_TRUE(recorded[1].posted);
}
