// Times the two GDI paths a key press and release take at 1920x1080: the
// band restore (one BitBlt of 1920x440 from the back buffer) and a key's
// drawing (a few dozen calls on a DC got for the purpose). Memory DCs stand in
// for the window so that only gdi32 is measured; the DC is made and deleted
// each round, as GetDC/ReleaseDC do.
#include <windows.h>

#include "testing/gdi_testing.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Scene {
    HDC screenDC, backDC;
    HBITMAP screen, back;
    HFONT letterFont, musicFont;
    HPEN grayPen;
    HBRUSH blueBrush, blackBrush;
};

double Micros(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

void Report(const char *what, std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    std::printf("%-44s median %8.1f us   p99 %8.1f us   (%zu rounds)\n", what, t[t.size() / 2],
                t[t.size() * 99 / 100], t.size());
}

Scene Make(double ratio)
{
    Scene s;
    HDC probe = CreateCompatibleDC(nullptr);
    GdiSetCompatibleRatio(probe, ratio);
    s.screenDC = CreateCompatibleDC(probe);
    s.backDC = CreateCompatibleDC(probe);
    s.screen = CreateCompatibleBitmap(probe, 1920, 1080);
    s.back = CreateCompatibleBitmap(probe, 1920, 1080);
    // screenDC only lends its pixel ratio; each round selects the "window"
    // bitmap into a DC of its own, as GetDC gives a fresh DC each time.
    SelectObject(s.backDC, s.back);
    DeleteDC(probe);
    s.letterFont = CreateFontA(-29, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 3, 2, 1, 0x22, "Arial");
    s.musicFont = CreateFontA(-48, 0, 0, 0, 400, 0, 0, 0, SYMBOL_CHARSET, 3, 2, 1, 2, "Maestro");
    s.grayPen = CreatePen(PS_SOLID, 2, RGB(128, 128, 128));
    s.blueBrush = CreateSolidBrush(RGB(0, 0, 255));
    s.blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    return s;
}

// What DrawKey does for a pressed white key with two ledger lines and two
// black neighbours, on a DC of its own like the one GetDC gives.
void DrawPressedKey(const Scene &s, int x)
{
    HDC dc = CreateCompatibleDC(s.screenDC);
    HGDIOBJ oldBitmap = SelectObject(dc, s.screen);
    HGDIOBJ oldPen = SelectObject(dc, s.grayPen);
    HGDIOBJ oldFont = SelectObject(dc, s.musicFont);
    const int KT = 800, W = 54, BK = 36;
    SetTextColor(dc, RGB(0, 0, 255));
    SelectObject(dc, s.letterFont);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x + 18, KT - 139, "D", 1);
    SelectObject(dc, s.musicFont);
    TextOutA(dc, x + 18, KT - 206, "w", 1);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int ledger : {-214, -202}) {
        MoveToEx(dc, x, KT + ledger, nullptr);
        LineTo(dc, x + W, KT + ledger);
    }
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, oldFont);
    HGDIOBJ oldBrush = SelectObject(dc, s.blueBrush);
    Rectangle(dc, x, KT, x + W, KT + 150);
    SelectObject(dc, s.blackBrush);
    Rectangle(dc, x - W / 3, KT, x - W / 3 + BK, KT + 100);
    Rectangle(dc, x - W / 3 + W, KT, x - W / 3 + W + BK, KT + 100);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

void ReleaseBand(const Scene &s)
{
    HDC dc = CreateCompatibleDC(s.screenDC);
    HGDIOBJ oldBitmap = SelectObject(dc, s.screen);
    BitBlt(dc, 0, 640, 1920, 1080, s.backDC, 0, 640, SRCCOPY);
    BitBlt(dc, 1920 - 140, 620, 140, 20, dc, 1920 - 180, 620, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

void Run(double ratio)
{
    Scene s = Make(ratio);
    std::vector<double> blit, key, release;
    for (int i = 0; i < 400; ++i) {
        HDC dc = CreateCompatibleDC(s.screenDC);
        HGDIOBJ old = SelectObject(dc, s.screen);
        auto a = Clock::now();
        BitBlt(dc, 0, 640, 1920, 440, s.backDC, 0, 640, SRCCOPY);
        auto b = Clock::now();
        SelectObject(dc, old);
        DeleteDC(dc);
        auto c = Clock::now();
        DrawPressedKey(s, 10 + (i % 30) * 54);
        auto d = Clock::now();
        ReleaseBand(s);
        auto e = Clock::now();
        if (i >= 20) { // the first rounds load fonts and glyph caches
            blit.push_back(Micros(a, b));
            key.push_back(Micros(c, d));
            release.push_back(Micros(d, e));
        }
    }
    std::printf("device pixel ratio %.0f\n", ratio);
    Report("BitBlt 1920x440 band", blit);
    Report("pressed key drawing (own DC, 20 calls)", key);
    Report("release: band restore + strip (own DC)", release);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The music font as the program finds it: in the working directory or beside us.
    if (AddFontResourceA("MAESTRO_.TTF") == 0)
        std::printf("(MAESTRO_.TTF not found: the music text falls back to another face)\n");
    Run(1.0);
    Run(2.0);
    return 0;
}
