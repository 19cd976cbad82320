// The built-in synthesizer's state, shared by synth.cpp (the synthesizer, its
// soundfont and its messages) and synth_output.cpp (its audio output: which one
// plays, and opening it again when the sound server comes back).
#ifndef VELORIN_WINMM_SYNTH_PRIVATE_H
#define VELORIN_WINMM_SYNTH_PRIVATE_H

#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// 44.1 kHz is FluidSynth's and PulseAudio's default rate; an output may ask for
// its server's own rate instead.
const double SampleRate = 44100;

// A channel's preset is chosen at its first program change or first note-on,
// not at load: FluidSynth loads a preset's samples when a channel selects it,
// and the drum kit that channel 10 would hold from the start costs 11 MB that
// this program, which plays on channel 1, never sounds. The soundfont itself
// is loaded a program number at a time, through views (soundfont_view.cpp):
// FluidSynth's model of all its presets would cost another 12 MB.
struct Presets {
    std::string path;
    std::mutex viewsMutex;
    int views[128];                  // FluidSynth's id of each program's view
    int whole = NotLoaded;           // the file loaded whole, where views fail
    std::atomic<unsigned> chosen{0}; // a bit per channel
    std::mutex choosing;             // one sender selects a channel's first preset
    Presets() { std::fill(views, views + 128, NotLoaded); }
    static constexpr int NotLoaded = -2; // FLUID_FAILED (-1): its load failed
};

struct Synth {
    fluid_settings_t *settings = nullptr; // created by the loader, with the synthesizer
    fluid_synth_t *synth = nullptr;
    std::atomic<fluid_synth_t *> live{nullptr}; // what the audio thread renders, once created
    // The output that opened and its stream: null while no server answers.
    // Changed by the server watch's thread under outputMutex.
    std::mutex outputMutex;
    const AudioOutput *output = nullptr;
    void *stream = nullptr;
    std::atomic<bool> lost{false};       // the output told that its server went away
    std::atomic<bool> lossTold{false};   // said since the last message reached an output
    ServerWatch *watch = nullptr;
    std::atomic<int64_t> lastRetry{0};   // steady clock, ns: the last try on a note
    double rate = SampleRate;            // changed under mutex once the loader runs
    std::string soundfont;
    std::thread loader;
    std::mutex mutex;                // guards pending and the switch to ready or failed
    std::atomic<bool> ready{false}, failed{false};
    std::vector<std::vector<unsigned char>> pending;
    Presets presets;
    // Between the senders and the audio thread, for the idle stop.
    std::atomic<unsigned> messages{0};
    std::atomic<bool> stopped{false};
    unsigned renderedMessages = 0;   // audio thread only
    std::chrono::steady_clock::time_point lastSound = std::chrono::steady_clock::now();
};

extern std::atomic<Synth *> OpenSynth; // the open synthesizer, for the testing hooks

// synth_output.cpp
// Changes a synthesizer's rate (FluidSynth resets its voices meanwhile).
void SetSynthRate(fluid_synth_t *synth, double rate);
// Tells a stopped output that a message is waiting.
void WakeOutput(Synth &state);
// Opens the first output of the table that opens (of those that reconnect, when
// asked) and makes it the synthesizer's; false when none does.
bool OpenOutput(Synth &synth, bool reconnecting);
// The server watch's retry (reconnect.cpp): whether an output is there.
bool RetryOutput(void *data);
// A message sent while no server answers: a note-on tries again (at most once a second).
void RetryOnNote(Synth &synth, const unsigned char *bytes, int length);
// The names of the outputs tried, in order, for the notice when none opens.
std::string OutputNames();

#endif
