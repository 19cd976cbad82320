// The built-in synthesizer's sound through FluidSynth's own audio drivers: ALSA
// and JACK where no PulseAudio (or PipeWire) server answers, and FluidSynth's
// PulseAudio driver, kept to compare with our own stream.
//
// These drivers call back for every period whether anything sounds or not; when
// the synthesizer is idle the callback only hands over silence.
#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// libjack starts a JACK server when none runs, which takes 6 s to fail here, and
// FluidSynth's driver has no option to say no. The variable is set once, before
// main and so before any thread runs: setenv while other threads may read the
// environment is a data race. A value the user chose is kept.
[[maybe_unused]] const bool NoJackServerStart = setenv("JACK_NO_START_SERVER", "1", 0) == 0;

struct FluidStream {
    fluid_settings_t *settings = nullptr;
    fluid_audio_driver_t *driver = nullptr;
    SynthAudio *audio = nullptr;
    int periodSize = 0, periods = 0, buffered = 0;
};

int Render(void *data, int frames, int, float **, int outputs, float **out)
{
    FluidStream &fluid = *static_cast<FluidStream *>(data);
    if (outputs < 2)
        return FLUID_FAILED;
    RenderSynthAudio(fluid.audio, out[0], out[1], frames);
    for (int i = 2; i < outputs; i++)
        std::fill(out[i], out[i] + frames, 0.0f);
    return FLUID_OK;
}

// The driver is started from a short-lived thread that asks for real-time
// scheduling: the threads the driver creates inherit it where that is allowed.
void *OpenDriver(SynthAudio *audio, double &rate, const char *name, int periodSize, int periods, int buffered)
{
    FluidStream *fluid = new FluidStream;
    fluid->audio = audio;
    fluid->periodSize = periodSize;
    fluid->periods = periods;
    fluid->buffered = buffered;
    fluid->settings = new_fluid_settings();
    fluid_settings_setnum(fluid->settings, "synth.sample-rate", rate);
    fluid_settings_setstr(fluid->settings, "audio.driver", name);
    fluid_settings_setint(fluid->settings, "audio.period-size", periodSize);
    fluid_settings_setint(fluid->settings, "audio.periods", periods);
    fluid_settings_setint(fluid->settings, "audio.pulseaudio.adjust-latency", 1);
    fluid_settings_setstr(fluid->settings, "audio.pulseaudio.media-role", "music");
    fluid_settings_setint(fluid->settings, "audio.jack.autoconnect", 1);
    std::thread starter([&] {
        sched_param param{};
        param.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        fluid->driver = new_fluid_audio_driver2(fluid->settings, Render, fluid);
    });
    starter.join();
    if (!fluid->driver) {
        delete_fluid_settings(fluid->settings);
        delete fluid;
        return nullptr;
    }
    return fluid;
}

void Close(void *data)
{
    FluidStream *fluid = static_cast<FluidStream *>(data);
    delete_fluid_audio_driver(fluid->driver);
    delete_fluid_settings(fluid->settings);
    delete fluid;
}

void Buffering(void *data, int &period, int &buffered)
{
    FluidStream *fluid = static_cast<FluidStream *>(data);
    period = fluid->periodSize;
    buffered = fluid->buffered;
}

// FluidSynth's PulseAudio driver writes whole periods through the simple API and
// keeps one in the server: 384 frames was the smallest without gaps here.
void *OpenPulse(SynthAudio *audio, double &rate)
{
    return OpenDriver(audio, rate, "pulseaudio", 384, 2, 384);
}

// ALSA keeps all its periods in the device.
void *OpenAlsa(SynthAudio *audio, double &rate)
{
    return OpenDriver(audio, rate, "alsa", 128, 3, 3 * 128);
}

// JACK plays at its server's period; the server's auto-start is off (above).
void *OpenJack(SynthAudio *audio, double &rate)
{
    return OpenDriver(audio, rate, "jack", 128, 2, 2 * 128);
}

} // namespace

const AudioOutput FluidPulseOutput = {"fluidsynth-pulseaudio", OpenPulse, nullptr, Close, Buffering, nullptr, false};
const AudioOutput FluidAlsaOutput = {"alsa", OpenAlsa, nullptr, Close, Buffering, nullptr, false};
const AudioOutput FluidJackOutput = {"jack", OpenJack, nullptr, Close, Buffering, nullptr, false};
