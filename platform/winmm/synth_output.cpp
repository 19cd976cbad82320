// The built-in synthesizer's audio output: the table of outputs in order of
// preference, the one that plays, and what happens when its sound server goes
// away (the output tells, SynthOutputLost) or answers again (reconnect.cpp's
// watch calls RetryOutput): the output is closed, the user told once, and the
// first output that opens again becomes the synthesizer's.
#include "winmm/synth_private.h"

#include <cstdio>

namespace {

// In order of preference: a PipeWire stream (the server of today's desktops), a
// PulseAudio stream (PulseAudio, or PipeWire's PulseAudio interface where
// PipeWire's own library is missing), then ALSA, then JACK, tried last as it
// is rarely the desktop's server.
std::vector<const AudioOutput *> Outputs = {&PipeWireOutput, &PulseOutput, &FluidAlsaOutput, &FluidJackOutput};
const AudioOutput *const KnownOutputs[] = {&PipeWireOutput, &PulseOutput, &FluidPulseOutput, &FluidAlsaOutput,
                                           &FluidJackOutput};
// A note played while no server answers tries the outputs again at most this
// often, for servers the runtime folder's watch does not see (reconnect.cpp).
const auto RetryOnNoteEvery = std::chrono::seconds(1);

} // namespace

// Tells a stopped output that a message is waiting. With no output (no server
// answers) the synthesizer stays stopped: the next output opens stopped and is
// woken by the next message.
void WakeOutput(Synth &state)
{
    state.messages.fetch_add(1);
    if (!state.stopped.exchange(false))
        return;
    std::lock_guard<std::mutex> lock(state.outputMutex);
    if (!state.stream) {
        state.stopped = true;
    } else {
        state.lossTold = false;
        if (state.output->wake)
            state.output->wake(state.stream);
    }
}

// FluidSynth 2.3 deprecates this (a synthesizer is to be made at its rate), but
// it is the way to change rate without loading the soundfont again.
void SetSynthRate(fluid_synth_t *synth, double rate)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth, (float)rate);
#pragma GCC diagnostic pop
}

namespace {

// The synthesizer follows an output that plays at another rate (a server
// that came back as another one, or the first server after a late start).
void FollowRate(Synth &synth, double rate)
{
    std::lock_guard<std::mutex> lock(synth.mutex);
    if (rate == synth.rate)
        return;
    synth.rate = rate;
    if (synth.synth)
        SetSynthRate(synth.synth, rate);
}

} // namespace

// Opens the first output that opens (of those that reconnect, when asked) and
// makes it the synthesizer's: a fresh stream, stopped until the next message,
// and no voice left over from before (a note held across a server's restart
// would otherwise sound on, its note-off long gone).
bool OpenOutput(Synth &synth, bool reconnecting)
{
    for (const AudioOutput *output : Outputs) {
        if (reconnecting && !output->reconnects)
            continue;
        double rate;
        {
            std::lock_guard<std::mutex> lock(synth.mutex);
            rate = synth.rate;
        }
        void *stream = output->open(reinterpret_cast<SynthAudio *>(&synth), rate);
        if (!stream)
            continue;
        FollowRate(synth, rate);
        std::lock_guard<std::mutex> lock(synth.outputMutex);
        if (fluid_synth_t *live = synth.live.load())
            fluid_synth_all_sounds_off(live, -1);
        synth.stopped = output->wake != nullptr; // such an output opens stopped
        synth.output = output;
        synth.stream = stream;
        return true;
    }
    return false;
}

// On the server watch's thread (reconnect.cpp): closes an output whose server
// went away, and opens one where a server answers. Whether an output is there.
bool RetryOutput(void *data)
{
    Synth &synth = *static_cast<Synth *>(data);
    if (synth.lost.exchange(false)) {
        const AudioOutput *output;
        void *stream;
        {
            std::lock_guard<std::mutex> lock(synth.outputMutex);
            output = synth.output;
            stream = synth.stream;
            synth.output = nullptr;
            synth.stream = nullptr;
        }
        if (stream)
            output->close(stream);
        // Once until a note reaches an output again: a server going down can
        // accept one more connection while it exits, and drop it at once.
        if (!synth.lossTold.exchange(true)) {
            fprintf(stderr, "Velorin: the built-in synthesizer lost its sound server; it will play again when one "
                            "answers\n");
            fflush(stderr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(synth.outputMutex);
        if (synth.stream)
            return true;
    }
    return OpenOutput(synth, true);
}

// A note while no server answers: try again, at most once a second.
void RetryOnNote(Synth &synth, const unsigned char *bytes, int length)
{
    if ((bytes[0] & 0xF0) != 0x90 || length < 3 || bytes[2] == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(synth.outputMutex);
        if (synth.stream && !synth.lost)
            return;
    }
    int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t last = synth.lastRetry.load();
    if (now - last >= std::chrono::nanoseconds(RetryOnNoteEvery).count() &&
        synth.lastRetry.compare_exchange_strong(last, now))
        PokeServerWatch(synth.watch);
}

void SynthOutputLost(SynthAudio *audio)
{
    Synth &synth = *reinterpret_cast<Synth *>(audio);
    synth.lost = true;
    PokeServerWatch(synth.watch);
}

static void CurrentBuffering(int &period, int &buffered)
{
    period = buffered = 0;
    Synth *synth = OpenSynth;
    if (!synth)
        return;
    std::lock_guard<std::mutex> lock(synth->outputMutex);
    if (synth->stream)
        synth->output->buffering(synth->stream, period, buffered);
}

int SynthPeriodSize()
{
    int period, buffered;
    CurrentBuffering(period, buffered);
    return period;
}

int SynthBufferedFrames()
{
    int period, buffered;
    CurrentBuffering(period, buffered);
    return buffered;
}

double SynthSampleRate()
{
    Synth *synth = OpenSynth;
    if (!synth)
        return SampleRate;
    std::lock_guard<std::mutex> lock(synth->mutex);
    return synth->rate;
}

const char *SynthDriverName()
{
    Synth *synth = OpenSynth;
    if (!synth)
        return nullptr;
    std::lock_guard<std::mutex> lock(synth->outputMutex);
    return synth->stream ? synth->output->name : nullptr;
}

int SynthUnderruns()
{
    Synth *synth = OpenSynth;
    if (!synth)
        return -1;
    std::lock_guard<std::mutex> lock(synth->outputMutex);
    return synth->stream && synth->output->underruns ? synth->output->underruns(synth->stream) : -1;
}

// Unknown names are left out.
void SetSynthDrivers(const std::vector<std::string> &drivers)
{
    std::vector<const AudioOutput *> chosen;
    for (const std::string &name : drivers)
        for (const AudioOutput *known : KnownOutputs)
            if (known->name == name)
                chosen.push_back(known);
    Outputs = chosen;
}

std::string OutputNames()
{
    std::string names;
    for (const AudioOutput *output : Outputs)
        names += (names.empty() ? "" : ", ") + std::string(output->name);
    return names;
}
