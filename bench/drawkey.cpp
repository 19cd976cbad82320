// Cost of drawing a key pressed and released on a 1920 x 1080 screen, in this
// process under Qt's offscreen platform. A release restores the whole scene
// band from the back buffer, so it is the expensive half; the real release
// (NoteOff) also draws the keys still held again.
//
// Usage: bench_drawkey [iterations]   (default 500)
#include <cstdlib>

#include "bench/inprocess.h"
#include "keys/keys.h"
#include "panels/panels.h"

namespace {

struct Key {
    int id, note;
};

const Key C4 = {16, 60}, Cs4 = {3, 61};
const Key Chord[3] = {{18, 64}, {20, 67}, {22, 71}}; // E4, G4, B4 held while C4 comes and goes

void Select(const Key &key)
{
    CurrentKey = key.id;
    CurrentNoteOut = key.note;
}

// Times DrawKey alone: press, then release, of one key.
void TimeDrawKey(const Key &key, int iterations, std::vector<double> &press, std::vector<double> &release)
{
    for (int i = 0; i < iterations; ++i) {
        Select(key);
        KeyDown = 1;
        double t0 = bench::NowMicroseconds();
        DrawKey();
        double t1 = bench::NowMicroseconds();
        Select(key);
        KeyDown = 0;
        double t2 = bench::NowMicroseconds();
        DrawKey();
        double t3 = bench::NowMicroseconds();
        press.push_back(t1 - t0);
        release.push_back(t3 - t2);
        // Let the layer hand what was drawn to the window, as the message loop would.
        PumpMessages();
    }
}

} // namespace

int main(int argc, char **argv)
{
    int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    if (!bench::PrepareOffscreen(1920, 1080))
        return 1;
    QApplication app(argc, argv);
    if (!bench::StartProgram())
        return 1;
    printf("DrawKey at a 1920 x 1080 screen (client %ld x %ld, Qt offscreen), %d presses and releases each\n",
           long(ClientRect.right), long(ClientRect.bottom), iterations);

    std::vector<double> whitePress, whiteRelease, blackPress, blackRelease;
    TimeDrawKey(C4, iterations, whitePress, whiteRelease);
    TimeDrawKey(Cs4, iterations, blackPress, blackRelease);

    // The release as the note engine does it: three other keys held, NoteOff
    // restores the band and draws those three again.
    Velocity = 127;
    for (const Key &key : Chord) {
        Select(key);
        NoteOn();
    }
    std::vector<double> heldRelease, flush;
    for (int i = 0; i < iterations; ++i) {
        Select(C4);
        NoteOn();
        PumpMessages();
        Select(C4);
        double t0 = bench::NowMicroseconds();
        NoteOff();
        double t1 = bench::NowMicroseconds();
        PumpMessages();
        double t2 = bench::NowMicroseconds();
        heldRelease.push_back(t1 - t0);
        flush.push_back(t2 - t1);
    }

    // What a turn costs with nothing to draw, to read the flush figure against.
    std::vector<double> idle;
    for (int i = 0; i < iterations; ++i) {
        double t0 = bench::NowMicroseconds();
        PumpMessages();
        idle.push_back(bench::NowMicroseconds() - t0);
    }

    printf("\n");
    bench::PrintFigure("DrawKey press, white key (C4)", whitePress, "");
    bench::PrintFigure("DrawKey release, white key (C4)", whiteRelease, "");
    bench::PrintFigure("DrawKey press, black key (C#4)", blackPress, "");
    bench::PrintFigure("DrawKey release, black key (C#4)", blackRelease, "");
    bench::PrintFigure("NoteOff of C4 with 3 keys held (+ redraws)", heldRelease, "goal p50 <= 20 us");
    bench::PrintFigure("  then the event loop's turn (flush to window)", flush, "goal p50 <= 50 us");
    bench::PrintFigure("an event loop's turn with nothing to draw", idle, "");
    printf("\nMIDI went to the layer's recording test device, so no sound is made.\n");
    return 0;
}
