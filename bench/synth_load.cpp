// The built-in synthesizer's start: how long midiOutOpen(MIDI_MAPPER) holds the
// caller, how long until the soundfont is loaded and queued notes play, the
// soundfont load alone with and without dynamic sample loading, the memory it
// adds, and what sending costs the GUI thread once it plays.
//
// Usage: bench_synth_load [runs]   (default 5)
//        bench_synth_load --first   (one open only, with its page faults: to profile
//                                     the start as the program pays it)
#include "bench/synth_server.h"
#include "testing/midi_testing.h"

#include <fluidsynth.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace synthbench;

namespace {

// The kernel's count runs from the start of the process and never resets, so a caller takes one
// reading before and one after and subtracts.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Loads the soundfont into a bare synth with no audio driver, so that the time is the load's own.
// Returns milliseconds; the growth in resident memory goes out through rssAddedKb.
double LoadAlone(const std::string &soundfont, int dynamic, long &rssAddedKb)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", dynamic);
    fluid_synth_t *synth = new_fluid_synth(settings);
    // Read after the synth exists, so its own memory is not counted as the soundfont's.
    long before = RssKb();
    double start = NowMs();
    fluid_synth_sfload(synth, soundfont.c_str(), 1);
    double took = NowMs() - start;
    // Must come before the deletes, which may give the memory back.
    rssAddedKb = RssKb() - before;
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    bool firstOnly = argc > 1 && strcmp(argv[1], "--first") == 0;
    // Text that is not a number becomes 0 in atoi and is raised to one run.
    int runs = firstOnly ? 1 : argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::string soundfont = BuiltInSoundfont();
    if (soundfont.empty()) {
        printf("no soundfont installed: nothing to measure\n");
        return 0;
    }
    // Has to precede the first midiOutOpen: it changes XDG_RUNTIME_DIR for this process, which is
    // how the private server is found.
    Server server = StartNullSink();
    printf("soundfont %s\nsound server: %s\n", soundfont.c_str(),
           server.pid ? "private PulseAudio null sink" : "whatever this session has");

    long rssStart = RssKb(), rssOpen = 0, faultsStart = MinorFaults();
    std::vector<double> openMs, readyMs, noteOnUs, programUs;
    for (int run = 0; run < runs; run++) {
        HMIDIOUT out = nullptr;
        double start = NowMs();
        MMRESULT result = midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
        double opened = NowMs();
        if (result != MMSYSERR_NOERROR) {
            printf("midiOutOpen(MIDI_MAPPER) failed: %u\n", result);
            StopServer(server);
            return 1;
        }
        midiOutShortMsg(out, 0x00C0); // queued until the soundfont is in
        // Gives up 10 s after the open began; such a run enters readyMs at about 10000.
        while (!BuiltInSynthReady() && NowMs() - start < 10000)
            SleepMs(0.2);
        openMs.push_back(opened - start);
        readyMs.push_back(NowMs() - start);
        // Only the first open is compared with rssStart, as later runs begin with memory already
        // touched.
        if (run == 0)
            rssOpen = RssKb();
        if (firstOnly) {
            printf("open to ready %.1f ms, %ld minor page faults, +%ld kB\n", readyMs.back(),
                   MinorFaults() - faultsStart, rssOpen - rssStart);
            StopServer(server);
            return 0;
        }
        for (int note = 48; note < 72; note++) {
            double t = NowMs();
            // Status in the low byte, then note, then velocity: note 48 gives 0x503090, which is
            // note 0x30 at velocity 0x50.
            midiOutShortMsg(out, 0x500090 | note << 8);
            noteOnUs.push_back((NowMs() - t) * 1000);
            SleepMs(5);
            // A note-on with velocity 0 is a note-off in MIDI.
            midiOutShortMsg(out, 0x000090 | note << 8);
        }
        double t = NowMs();
        // Run 0 sends 0x06C0, program 6, and run 7 program 13; run 8 starts again at 6.
        midiOutShortMsg(out, 0x05C0 + (run % 8) * 0x100 + 0x100); // an instrument not yet used
        programUs.push_back((NowMs() - t) * 1000);
        printf("run %d: driver %s, open %.1f ms, ready %.1f ms\n", run + 1, BuiltInAudioDriver(), openMs.back(),
               readyMs.back());
        midiOutReset(out);
        midiOutClose(out);
    }
    // Each LoadAlone call overwrites these, so the sizes printed are the last run's, while the
    // times are medians over the runs.
    long dynamicKb = 0, fullKb = 0;
    std::vector<double> dynamicMs, fullMs;
    for (int run = 0; run < runs; run++) {
        dynamicMs.push_back(LoadAlone(soundfont, 1, dynamicKb));
        fullMs.push_back(LoadAlone(soundfont, 0, fullKb));
    }
    printf("\nmidiOutOpen(MIDI_MAPPER) returns after   median %.1f ms  (max %.1f)\n", Percentile(openMs, 0.5),
           Percentile(openMs, 1));
    printf("open to soundfont loaded (queue played) median %.1f ms  (max %.1f)\n", Percentile(readyMs, 0.5),
           Percentile(readyMs, 1));
    printf("soundfont load alone, dynamic samples   median %.1f ms, +%ld kB\n", Percentile(dynamicMs, 0.5),
           dynamicKb);
    printf("soundfont load alone, all samples       median %.1f ms, +%ld kB\n", Percentile(fullMs, 0.5), fullKb);
    printf("RSS before the first open %ld kB, after it is ready %ld kB (+%ld kB)\n", rssStart, rssOpen,
           rssOpen - rssStart);
    // Each run adds 24 notes, so 5 runs give 120 samples and p99 picks index 118, the second
    // slowest.
    printf("midiOutShortMsg note-on                 median %.1f us, p99 %.1f us\n", Percentile(noteOnUs, 0.5),
           Percentile(noteOnUs, 0.99));
    printf("midiOutShortMsg program change (loads)  median %.1f us, max %.1f us\n", Percentile(programUs, 0.5),
           Percentile(programUs, 1));
    StopServer(server);
    return 0;
}
