// From a note-on to sound out of the built-in synthesizer: the time until the
// synthesizer hands the first audible block to its audio driver (seen through
// the layer's audio tap), plus what the driver buffers after that. Plays into
// a private PulseAudio server with a null sink, as a desktop would.
//
// Usage: bench_soundlatency [notes] [output]   (default 30 notes, the layer's order of outputs;
// output: pulseaudio, fluidsynth-pulseaudio, alsa or jack)
#include <stdlib.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/inprocess.h"
#include "bench/processes.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

namespace {

int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Written on the audio thread: when the last block with sound, and the last
// silent one, were handed over.
std::atomic<int64_t> LastLoudBlock{0}, LastSilentBlock{0};

void Tap(const float *left, const float *right, int frames)
{
    float peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    (peak > 1e-4f ? LastLoudBlock : LastSilentBlock).store(SteadyNanoseconds());
}

bool WaitUntil(const std::function<bool()> &done, double seconds)
{
    for (double until = bench::Now() + seconds; !done();) {
        if (bench::Now() > until)
            return false;
        bench::Sleep(0.0002);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int notes = argc > 1 ? std::max(3, atoi(argv[1])) : 30;
    if (argc > 2)
        SetBuiltInAudioDrivers({argv[2]});
    char pattern[] = "/tmp/velorin-bench.XXXXXX";
    std::string dir = mkdtemp(pattern);
    pid_t pulse = bench::StartPulseAudio(dir + "/xdg", dir + "/home", dir + "/pulseaudio.log");
    if (!pulse) {
        fprintf(stderr, "bench_soundlatency: PulseAudio did not start (log: %s/pulseaudio.log)\n", dir.c_str());
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", (dir + "/xdg").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitializeWindowing();

    int status = 1;
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        fprintf(stderr, "bench_soundlatency: the built-in synthesizer did not open\n");
    } else if (!WaitUntil([] { return BuiltInSynthReady(); }, 20)) {
        fprintf(stderr, "bench_soundlatency: the soundfont did not load within 20 s\n");
    } else {
        // A stream starts (and wakes) with a generous buffer and falls back to its
        // target after 1.5 s (audio_pulse.cpp): what is measured here is the
        // target, so the stream is woken first and the notes begin before it
        // would go idle again (2 s).
        midiOutShortMsg(out, 0x78B0);
        bench::Sleep(1.7);
        int underrunsBefore = BuiltInUnderruns();
        SetBuiltInAudioTap(Tap);
        std::vector<double> toDriver;
        int silent = 0;
        for (int i = 0; i < notes; ++i) {
            // Start from silence: All Sound Off cuts the previous note's release.
            midiOutShortMsg(out, 0x78B0);
            int64_t quietSince = SteadyNanoseconds();
            WaitUntil([&] { return LastSilentBlock.load() > quietSince + 20000000 &&
                                   LastLoudBlock.load() < quietSince + 5000000; }, 2);
            int64_t t0 = SteadyNanoseconds();
            midiOutShortMsg(out, 0x7F3C90);
            if (WaitUntil([&] { return LastLoudBlock.load() > t0; }, 1))
                toDriver.push_back((LastLoudBlock.load() - t0) / 1000.0);
            else
                ++silent;
            bench::Sleep(0.05);
            midiOutShortMsg(out, 0x3C90);
        }
        SetBuiltInAudioTap(nullptr);
        double buffered = BuiltInBufferedFrames() / BuiltInSampleRate() * 1e6;
        printf("Note-on to sound, built-in synthesizer through '%s', %d frames per request, %d held, at %.0f Hz,\n"
               "soundfont %s; %d notes (C4, velocity 127)\n\n",
               BuiltInAudioDriver() ? BuiltInAudioDriver() : "no driver", BuiltInPeriodSize(), BuiltInBufferedFrames(),
               BuiltInSampleRate(), BuiltInSoundfont().c_str(), notes);
        bench::PrintFigure("note-on to first audible block at the driver", toDriver, "");
        printf("  %-46s %8.1f us (at most; before the sound server plays it)\n", "+ held by the output after that",
               buffered);
        printf("  %-46s p50 %8.1f us   p99 %8.1f us                      goal <= 10000 us\n",
               "= note-on to sound leaving the synthesizer", bench::Percentile(toDriver, 0.5) + buffered,
               bench::Percentile(toDriver, 0.99) + buffered);
        printf("\nNot included: the sound server's own buffering and the device after it.\n");
        if (BuiltInUnderruns() >= 0)
            printf("The server ran out of the stream %d times during the run.\n", BuiltInUnderruns() - underrunsBefore);
        if (silent)
            printf("%d note-ons gave no audible block within 1 s\n", silent);
        status = silent ? 1 : 0;
        midiOutReset(out);
        midiOutClose(out);
    }
    bench::Stop(pulse);
    if (system(("rm -rf '" + dir + "'").c_str()) != 0)
        fprintf(stderr, "bench_soundlatency: could not remove %s\n", dir.c_str());
    return status;
}
