// The whole program started in the test process as WinMain starts it, under
// Qt's offscreen platform on a screen of known size, in a private working
// directory that holds the music font, with its MIDI on the layer's test
// devices. Tests then drive it through messages and real Qt input events and
// look at the window's pixels and the MIDI messages sent.
#ifndef VELORIN_TESTS_PROGRAM_FIXTURE_H
#define VELORIN_TESTS_PROGRAM_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "midi/midi.h"
#include "panels/panels.h"
#include "testing/gdi_testing.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

namespace program_test {

// The maximised window fills the screen; its client area is the screen.
const int ScreenWidth = 1280;
const int ScreenHeight = 1000;

const COLORREF White = 0xFFFFFF;
const COLORREF Black = 0x000000;
const COLORREF Blue = 0xFF0000;
const COLORREF Gray = 0x808080;
const COLORREF SoftRed = 0x6060D0;
const COLORREF LightGray = 0xD0D0D0;

// A private directory under /tmp that goes, with everything in it, when its
// owner does: the test fixture after every test, passed or failed, and the
// screen below when the process exits.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/velorin-test.XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string path;
};

inline bool CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = fopen(to.c_str(), "wb");
    char buffer[65536];
    size_t n;
    while (out && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    fclose(in);
    return out && fclose(out) == 0;
}

// The screen must be chosen before the QApplication exists, so before main.
// VELORIN_TEST_SCREEN_DPR gives it another pixel ratio (a test's own worker processes).
struct OffscreenScreen {
    TempDir dir;
    OffscreenScreen()
    {
        const char *given = getenv("VELORIN_TEST_SCREEN_DPR");
        int dpr = given && atoi(given) > 0 ? atoi(given) : 1;
        std::string path = dir.path + "/screen.json";
        FILE *f = fopen(path.c_str(), "w");
        if (!f)
            return;
        fprintf(f,
                "{ \"screens\": [ { \"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
                "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n",
                ScreenWidth * dpr, ScreenHeight * dpr);
        fclose(f);
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
        // Qt 6.4's offscreen screens take no pixel ratio of their own: Qt scales them instead.
        if (dpr > 1)
            setenv("QT_SCALE_FACTOR", std::to_string(dpr).c_str(), 1);
    }
};
inline OffscreenScreen TheScreen;

// The source tree: named by the test runner, else found from this file's own
// path. That path may be relative to the folder the test was compiled in
// (ccache's base_dir makes it so), which is the test binary's own folder; the
// fixture changes the working directory, so it cannot serve as the base.
inline std::string SourceDir()
{
    if (const char *dir = getenv("VELORIN_SOURCE_DIR"))
        return dir;
    std::string here = __FILE__;
    here = here.substr(0, here.rfind("/tests/"));
    if (!here.empty() && here[0] == '/')
        return here;
    std::error_code ignored;
    std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (binary.parent_path() / here).lexically_normal().string();
}

// Pumps until the condition holds; false if it still does not after the
// deadline, which only a hung program reaches.
template <typename Condition>
inline bool PumpUntil(Condition condition, int deadlineMilliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        PumpMessages();
        if (condition())
            return true;
        if (timer.elapsed() > deadlineMilliseconds)
            return false;
        QThread::msleep(1);
    }
}

inline void PumpFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do
        PumpMessages();
    while (timer.elapsed() < milliseconds);
}

class ProgramTest : public testing::Test {
protected:
    // A private working directory, holding the music font unless withFont is
    // false; MIDI on the test devices. What WinMain finds when it starts.
    void PrepareProcess(bool withFont = true)
    {
        workDir = workTempDir.path;
        ASSERT_FALSE(workDir.empty());
        ASSERT_EQ(chdir(workDir.c_str()), 0);
        if (withFont) {
            ASSERT_TRUE(CopyFile(SourceDir() + "/fonts/MAESTRO_.TTF", workDir + "/MAESTRO_.TTF"));
        }
        UseTestMidiDevices(midiSetup);
        InitializeWindowing();
    }

    // WinMain up to the message loop, then the loop run until the first paint is done.
    void StartProgram(bool withFont = true)
    {
        PrepareProcess(withFont);
        if (HasFatalFailure())
            return;
        Instance = ProgramInstance();
        ASSERT_EQ(CreateMainWindow(), 1);
        ASSERT_TRUE(PumpUntil([] { return FirstPaint == 0; })) << "the window was never painted";
    }

    void SetUp() override { StartProgram(); }

    // A new size as the system reports it, followed by the repaint the window
    // class asks for on every size change (background erased first).
    void Resize(int width, int height)
    {
        SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
        InvalidateRect(MainWindow, NULL, TRUE);
        PumpMessages();
    }

    COLORREF Pixel(int x, int y) const { return SurfacePixel(MainWindow, x, y); }

    // How many pixels of a colour lie in the box [left, right) x [top, bottom).
    int CountColor(int left, int top, int right, int bottom, COLORREF color) const
    {
        int count = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                count += Pixel(x, y) == color;
        return count;
    }

    // Pixels of the box that are not white.
    int CountInk(int left, int top, int right, int bottom) const
    {
        return (right - left) * (bottom - top) - CountColor(left, top, right, bottom, White);
    }

    // How much of a reference rendering of the text the window shows at (x, y):
    // the share of the reference's clearly inked pixels (text is antialiased)
    // that the window shows in exactly the same colour. Near 1 when the text
    // is drawn there in that colour on white; other ink under it lowers it.
    double TextMatch(HFONT font, const char *text, int x, int y, COLORREF color)
    {
        const int size = 200;
        HDC windowDC = GetDC(MainWindow);
        HDC dc = CreateCompatibleDC(windowDC);
        HBITMAP bitmap = CreateCompatibleBitmap(windowDC, size, size);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        RECT all = {0, 0, size, size};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, color);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 0, 0, text, (int)strlen(text));
        int fullInk = InkOf(color);
        int inked = 0, shown = 0;
        for (int dy = 0; dy < size; dy++)
            for (int dx = 0; dx < size; dx++) {
                COLORREF reference = GdiPixel(dc, dx, dy);
                if (2 * InkOf(reference) >= fullInk) {
                    inked++;
                    shown += Pixel(x + dx, y + dy) == reference;
                }
            }
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
        DeleteObject(bitmap);
        ReleaseDC(MainWindow, windowDC);
        return inked ? double(shown) / inked : 0;
    }

    static int InkOf(COLORREF c) { return 765 - GetRValue(c) - GetGValue(c) - GetBValue(c); }

    // The colours, among the candidates, of the ink in a box: text edges are
    // blended with the white background, so each pixel is matched by the
    // direction of its difference from white.
    std::set<COLORREF> InkColors(int left, int top, int right, int bottom, const std::vector<COLORREF> &candidates)
    {
        std::set<COLORREF> found;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++) {
                COLORREF p = Pixel(x, y);
                double ink[3] = {255.0 - GetRValue(p), 255.0 - GetGValue(p), 255.0 - GetBValue(p)};
                double length = sqrt(ink[0] * ink[0] + ink[1] * ink[1] + ink[2] * ink[2]);
                if (length < 40)
                    continue;
                double best = -1;
                COLORREF bestColor = CLR_INVALID;
                for (COLORREF c : candidates) {
                    double t[3] = {255.0 - GetRValue(c), 255.0 - GetGValue(c), 255.0 - GetBValue(c)};
                    double tl = sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                    double cosine = (ink[0] * t[0] + ink[1] * t[1] + ink[2] * t[2]) / (length * tl);
                    if (cosine > best) {
                        best = cosine;
                        bestColor = c;
                    }
                }
                found.insert(bestColor);
            }
        return found;
    }

    void Key(bool press, int scanCode, bool autoRepeat = false)
    {
        FeedKey(MainWindow, press, scanCode, Qt::Key_unknown, Qt::NoModifier, autoRepeat);
        PumpMessages();
    }

    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        FeedMouse(MainWindow, type, x, y, button, buttons);
        PumpMessages();
    }
    void Click(int x, int y)
    {
        Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton); // the pointer comes first
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }

    // The short messages the program sent to the output (the mapper) since the last call.
    std::vector<DWORD> SentSince()
    {
        std::vector<DWORD> sent = RecordedMidiMessages(-1);
        ClearRecordedMidi();
        return sent;
    }

    std::vector<int> Held() const
    {
        std::vector<int> held;
        for (int key : HeldKeys)
            if (key != 0)
                held.push_back(key);
        return held;
    }

    // x of the left edge of white column c
    static int ColumnX(int column) { return KeyboardLeft + column * WhiteKeyWidth; }

    TempDir workTempDir;
    std::string workDir;
    TestMidiSetup midiSetup; // the test devices the program finds (by default the mapper alone)
};

inline DWORD NoteOnMessage(int note, int velocity) { return 0x90 | note << 8 | velocity << 16; }

} // namespace program_test

#endif
