// A window class whose procedure logs every message it gets and can be told
// to answer some of them itself, as in Wine's user32 tests.
#ifndef VELORIN_TESTS_USER32_FIXTURE_H
#define VELORIN_TESTS_USER32_FIXTURE_H

#include <windows.h>

#include "testing/window_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

// Gives the tests a window procedure, LoggingProc, which adds each message to Log and then hands
// it to an entry of Handlers or, without one, to DefWindowProcA. Both are globals shared by the
// windows that use this procedure, and SetUp empties them before each test. A test sets its
// handlers, creates windows, acts on them, and reads Log through Only and Kinds.
struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// lParam is kept as it came: where it is a pointer, as in WM_CREATE, it must not be followed once
// the message has returned.
inline std::vector<Logged> Log;
// A handler replaces default processing for its message; the log comes first.
inline std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> Handlers;

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before it is handled, so messages sent during the handling stand after their cause.
    Log.push_back({hwnd, message, wParam, lParam});
    auto handler = Handlers.find(message);
    if (handler != Handlers.end())
        return handler->second(hwnd, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A null background means white here, and the result of RegisterClassA is not passed on.
inline const char *RegisterTestClass(const char *name, UINT style = CS_HREDRAW | CS_VREDRAW,
                                     HBRUSH background = nullptr)
{
    WNDCLASSA c = {};
    c.style = style;
    c.lpfnWndProc = LoggingProc;
    c.hInstance = ProgramInstance();
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = background ? background : (HBRUSH)GetStockObject(WHITE_BRUSH);
    c.lpszClassName = name;
    RegisterClassA(&c);
    return name;
}

inline HWND CreateTopLevel(const char *className, int width = 400, int height = 300)
{
    return CreateWindowExA(0, className, "Test", WS_OVERLAPPEDWINDOW, 10, 10, width, height, nullptr, nullptr,
                           ProgramInstance(), nullptr);
}

inline HWND CreateChild(const char *className, HWND parent, int x, int y, int width, int height)
{
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                           ProgramInstance(), nullptr);
}

// The logged messages of the given kinds, in order.
inline std::vector<Logged> Only(std::initializer_list<UINT> kinds)
{
    std::vector<Logged> result;
    for (const Logged &m : Log)
        for (UINT k : kinds)
            if (m.message == k)
                result.push_back(m);
    return result;
}

inline std::vector<UINT> Kinds(const std::vector<Logged> &messages)
{
    std::vector<UINT> kinds;
    for (const Logged &m : messages)
        kinds.push_back(m.message);
    return kinds;
}

class User32Test : public testing::Test {
protected:
    void SetUp() override
    {
        InitializeWindowing();
        Log.clear();
        Handlers.clear();
        RegisterTestClass("TestWindow");
    }
    // Handlers often capture locals of the test body by reference; those are gone by now, so no
    // later message may reach them.
    void TearDown() override { Handlers.clear(); }
};

#endif
