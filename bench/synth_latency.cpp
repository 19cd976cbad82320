// The built-in synthesizer's buffering: the configured periods, and the measured
// time from midiOutShortMsg(note-on) to the first audible block the synthesizer
// hands to its audio driver (seen through the layer's audio tap), plus what the
// sound server reports it buffers after that. Plays into a private PulseAudio
// null sink.
//
// Usage: bench_synth_latency [notes]   (default 40)
#include "bench/synth_server.h"
#include "testing/midi_testing.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

using namespace synthbench;

namespace {

std::atomic<bool> Armed{false};
std::atomic<double> FirstLoud{0}, LastLoud{0};
std::atomic<double> LastBlock{0}, LongestBetweenBlocks{0}, LongestAt{0};

void Tap(const float *left, const float *right, int frames)
{
    double start = NowMs();
    if (LastBlock > 0 && start - LastBlock > LongestBetweenBlocks) {
        LongestBetweenBlocks = start - LastBlock;
        LongestAt = start;
    }
    LastBlock = start;
    float peak = 0;
    for (int i = 0; i < frames; i++)
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    if (peak <= 1e-4f)
        return;
    double now = NowMs();
    LastLoud = now;
    if (Armed.exchange(false))
        FirstLoud = now;
}

// The server's own view of our stream: its buffer and the sink's latency, in ms.
std::string ServerLatency()
{
    FILE *pactl = popen("pactl list sink-inputs 2>/dev/null | grep Latency:", "r");
    if (!pactl)
        return "";
    std::string text;
    char line[256];
    while (fgets(line, sizeof line, pactl))
        text += line;
    pclose(pactl);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int notes = argc > 1 ? std::max(3, atoi(argv[1])) : 40;
    if (BuiltInSoundfont().empty()) {
        printf("no soundfont installed: nothing to measure\n");
        return 0;
    }
    Server server = StartNullSink();
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        printf("midiOutOpen(MIDI_MAPPER) failed\n");
        StopServer(server);
        return 1;
    }
    midiOutShortMsg(out, 0x00C0);
    while (!BuiltInSynthReady())
        SleepMs(1);
    double tapSet = NowMs();
    SetBuiltInAudioTap(Tap);
    double rate = BuiltInSampleRate();
    int period = BuiltInPeriodSize(), buffered = BuiltInBufferedFrames();
    printf("output %s, %.0f Hz, %d frames (%.2f ms) per request, %d frames held after a block\n",
           BuiltInAudioDriver(), rate, period, 1000.0 * period / rate, buffered);
    printf("configured buffering: a note-on waits <= %.2f ms for its request, then %.2f ms in the output\n",
           1000.0 * period / rate, 1000.0 * buffered / rate);

    std::mt19937 random(7);
    // One note: wait for silence, then a random moment within the period cycle.
    auto play = [&](double limitMs) {
        double quietSince = NowMs();
        while (NowMs() - LastLoud < 50 && NowMs() - quietSince < 3000)
            SleepMs(1);
        SleepMs(std::uniform_real_distribution<double>(0, 20)(random));
        FirstLoud = 0;
        Armed = true;
        double sent = NowMs();
        midiOutShortMsg(out, 0x643C90);
        while (FirstLoud == 0 && NowMs() - sent < limitMs)
            SleepMs(0.05);
        double delay = FirstLoud > 0 ? FirstLoud - sent : -1;
        SleepMs(100);
        midiOutShortMsg(out, 0x3C90);
        return delay;
    };
    // A null sink that was idle keeps its long sleep (hundreds of ms) until our
    // stream's latency request takes effect, so the first note within about two
    // seconds of the stream's start can come that much late; reported apart.
    std::vector<double> early;
    for (int i = 0; i < 3; i++)
        early.push_back(play(3000));
    printf("the first 3 notes after the soundfont is ready: %.1f, %.1f, %.1f ms\n", early[0], early[1], early[2]);
    SleepMs(2000);
    std::vector<double> delays;
    std::string serverSays;
    for (int i = 0; i < notes; i++) {
        double delay = play(1000);
        if (delay >= 0)
            delays.push_back(delay);
        else
            printf("note %d: no sound within a second\n", i + 1);
        if (i == notes / 2)
            serverSays = ServerLatency();
    }
    printf("then, note-on to first audible block handed to the driver (%zu notes): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
           delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.9), Percentile(delays, 1));
    printf("longest time between two audio blocks: %.1f ms (period %.1f ms), %.0f ms after the tap was set\n",
           LongestBetweenBlocks.load(), 1000.0 * period / rate, LongestAt - tapSet);
    std::sort(delays.begin(), delays.end());
    printf("all, sorted (ms):");
    for (double delay : delays)
        printf(" %.1f", delay);
    printf("\n");
    if (!serverSays.empty())
        printf("the sound server reports for the stream:\n%s", serverSays.c_str());
    SetBuiltInAudioTap(nullptr);
    midiOutClose(out);
    StopServer(server);
    return 0;
}
