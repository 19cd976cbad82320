// The built-in synthesizer behind MIDI_MAPPER: FluidSynth with a General MIDI
// soundfont from the system, playing through the desktop's sound server.
//
// Opening it must not hold up the window's first paint: midiOutOpen only starts
// the audio driver (a few ms, and it tells whether a sound server answers); the
// synthesizer is created and its soundfont loaded on a worker thread. Messages
// sent meanwhile wait in a queue and are played, in order, once it is loaded.
//
// Buffering (see Drivers): a note-on is rendered with the next period, and the
// driver then holds its periods before the sound server plays them.
#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// 44.1 kHz is FluidSynth's and PulseAudio's default rate, so no resampling is
// needed in the usual case.
const double SampleRate = 44100;
// FluidSynth's default gain of 0.2 is quiet (one piano note at full velocity
// peaks at -23 dBFS, RMS -37); 0.6 lifts it to -13 dBFS peak and keeps a
// four-note chord at full velocity at -5 dBFS, clear of clipping.
const double Gain = 0.6;
const int Polyphony = 256;

// Each driver with the buffering that keeps a note-on within 10 ms of leaving the
// synthesizer. PulseAudio's driver keeps one period in the server (its target
// length): 384 frames, 8.7 ms, is the smallest period that played a held note
// without silent gaps through a null sink on a busy 2-core machine (64 to 320
// frames broke up). ALSA keeps `periods` periods in the device: 3 x 128 frames.
// JACK plays at its server's period.
struct DriverChoice {
    std::string name;
    int periodSize;
    int periods;
};

std::vector<DriverChoice> Drivers = {{"pulseaudio", 384, 2}, {"alsa", 128, 3}, {"jack", 128, 2}};
std::atomic<void (*)(const float *, const float *, int)> AudioTap{nullptr};

struct Synth {
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;      // created by the loader
    std::atomic<fluid_synth_t *> live{nullptr}; // what the audio thread renders, once created
    fluid_audio_driver_t *driver = nullptr;
    DriverChoice driverChoice;        // the one that opened
    std::string soundfont;
    std::thread loader;
    std::mutex mutex;                // guards pending and the switch to ready
    std::atomic<bool> ready{false};
    std::vector<std::vector<unsigned char>> pending;
};

std::atomic<Synth *> OpenSynth{nullptr};

bool IsSoundfont(const std::string &path)
{
    return !path.empty() && fluid_is_soundfont(path.c_str());
}

// Files of one folder with the given extension, in name order.
std::vector<std::string> FilesIn(const std::string &folder, const char *extension)
{
    std::vector<std::string> files;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            size_t length = strlen(extension);
            if (name.size() > length && name.compare(name.size() - length, length, extension) == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Quiet(int, const char *, void *)
{
}

void QuietAlsa(const char *, int, const char *, int, const char *, ...)
{
}

// FluidSynth and alsa-lib write every failed attempt on standard error; the layer
// gives one notice of its own instead when nothing works.
void SilenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; level++)
            fluid_set_log_function(level, Quiet, nullptr);
        typedef void (*AlsaHandler)(const char *, int, const char *, int, const char *, ...);
        typedef int (*SetAlsaHandler)(AlsaHandler);
        if (auto set = (SetAlsaHandler)dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            set(QuietAlsa);
    });
}

fluid_settings_t *NewSettings()
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(settings, "synth.gain", Gain);
    fluid_settings_setnum(settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(settings, "synth.polyphony", Polyphony);
    fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");
    return settings;
}

void Play(fluid_synth_t *synth, const unsigned char *bytes, int length)
{
    int channel = bytes[0] & 0x0F;
    unsigned char data1 = length > 1 ? bytes[1] : 0, data2 = length > 2 ? bytes[2] : 0;
    switch (bytes[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90: fluid_synth_noteon(synth, channel, data1, data2); break; // velocity 0 is a note-off
    case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    case 0xF0:
        if (bytes[0] == 0xFF)
            fluid_synth_system_reset(synth);
        break;
    }
}

// The audio thread's block: silence until the synthesizer exists, then its
// sound; then a benchmark may look at it.
int RenderBlock(void *data, int frames, int, float **, int outputs, float **out)
{
    for (int i = 0; i < outputs; i++)
        std::fill(out[i], out[i] + frames, 0.0f);
    int result = FLUID_OK;
    if (fluid_synth_t *synth = static_cast<Synth *>(data)->live.load(std::memory_order_acquire))
        result = fluid_synth_process(synth, frames, 0, nullptr, outputs, out);
    if (auto tap = AudioTap.load())
        tap(out[0], outputs > 1 ? out[1] : out[0], frames);
    return result;
}

// The driver is started from a short-lived thread that asks for real-time
// scheduling: the threads the sound server's client library creates inherit it,
// and without it they miss their turn on a busy machine and the sound breaks up.
// Where real-time scheduling is not allowed everything runs as before.
fluid_audio_driver_t *StartDriver(Synth &synth)
{
    fluid_audio_driver_t *driver = nullptr;
    std::thread starter([&] {
        sched_param param{};
        param.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        for (const DriverChoice &choice : Drivers) {
            if (choice.name == "jack")
                setenv("JACK_NO_START_SERVER", "1", 1); // a failing start takes seconds
            fluid_settings_setstr(synth.settings, "audio.driver", choice.name.c_str());
            fluid_settings_setint(synth.settings, "audio.period-size", choice.periodSize);
            fluid_settings_setint(synth.settings, "audio.periods", choice.periods);
            driver = new_fluid_audio_driver2(synth.settings, RenderBlock, &synth);
            if (driver) {
                synth.driverChoice = choice;
                break;
            }
        }
    });
    starter.join();
    return driver;
}

// Creating the synthesizer (some 20 ms) is left to the worker too: the driver
// only needs the settings, and plays silence until the synthesizer is there.
void LoadSoundfont(Synth *synth)
{
    synth->synth = new_fluid_synth(synth->settings);
    synth->live = synth->synth;
    bool loaded =
        synth->synth && fluid_synth_sfload(synth->synth, synth->soundfont.c_str(), 1) != FLUID_FAILED;
    if (!loaded)
        MidiNoticeOnce("soundfont-load", "the soundfont " + synth->soundfont +
                                              " could not be loaded; the built-in synthesizer stays silent");
    std::lock_guard<std::mutex> lock(synth->mutex);
    if (loaded)
        for (const auto &message : synth->pending)
            Play(synth->synth, message.data(), (int)message.size());
    synth->pending.clear();
    synth->ready = loaded;
}

void Destroy(Synth *synth)
{
    if (synth->loader.joinable())
        synth->loader.join();
    if (synth->driver)
        delete_fluid_audio_driver(synth->driver);
    if (synth->synth)
        delete_fluid_synth(synth->synth);
    if (synth->settings)
        delete_fluid_settings(synth->settings);
    delete synth;
}

void ListDevices(std::vector<MidiOutDevice> &)
{
}

bool MapperDevice(MidiOutDevice &mapper)
{
    mapper = {&SynthBackend, MapperIndex, "Built-in Synthesizer", MOD_SWSYNTH, Polyphony};
    return true;
}

MMRESULT Open(int, void **state)
{
    SilenceLibraries();
    std::string soundfont = FindSoundfont();
    if (soundfont.empty()) {
        const char *chosen = getenv("VELORIN_SOUNDFONT");
        if (chosen && *chosen)
            MidiNoticeOnce("soundfont", std::string("VELORIN_SOUNDFONT names ") + chosen +
                                            ", which is no readable soundfont; the built-in synthesizer is off");
        else
            MidiNoticeOnce("soundfont", "no General MIDI soundfont found in /usr/share/sounds/sf2 or "
                                        "/usr/share/sounds/sf3; install the Debian package fluid-soundfont-gm "
                                        "to hear the built-in synthesizer");
        return MIDIERR_NODEVICE;
    }
    Synth *synth = new Synth;
    synth->soundfont = soundfont;
    synth->settings = NewSettings();
    synth->driver = StartDriver(*synth);
    if (!synth->driver) {
        std::string tried;
        for (const DriverChoice &choice : Drivers)
            tried += (tried.empty() ? "" : ", ") + choice.name;
        MidiNoticeOnce("server", "no sound server could be opened (tried " + tried +
                                     "); start PulseAudio, PipeWire or JACK to hear the built-in synthesizer");
        Destroy(synth);
        return MIDIERR_NODEVICE;
    }
    synth->loader = std::thread(LoadSoundfont, synth);
    OpenSynth = synth;
    *state = synth;
    return MMSYSERR_NOERROR;
}

void Send(void *state, const unsigned char *bytes, int length, DWORD)
{
    Synth *synth = static_cast<Synth *>(state);
    if (!synth->ready.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(synth->mutex);
        if (!synth->ready) {
            synth->pending.emplace_back(bytes, bytes + length);
            return;
        }
    }
    Play(synth->synth, bytes, length);
}

void Close(void *state)
{
    Synth *synth = static_cast<Synth *>(state);
    OpenSynth = nullptr;
    Destroy(synth);
}

} // namespace

const MidiOutBackend SynthBackend = {"synth", ListDevices, MapperDevice, Open, Send, nullptr, Close, nullptr};

// The first General MIDI soundfont of the standard places: the system's default
// (an alternatives link, FluidR3_GM on Debian), the complete FluidR3_GM, then the
// rest; .sf2 before the compressed .sf3, which take seconds to load.
std::string FindSoundfont()
{
    const char *chosen = getenv("VELORIN_SOUNDFONT");
    if (chosen && *chosen)
        return IsSoundfont(chosen) ? chosen : "";
    const std::string sf2 = "/usr/share/sounds/sf2", sf3 = "/usr/share/sounds/sf3";
    std::vector<std::string> candidates = {sf2 + "/default-GM.sf2", sf2 + "/FluidR3_GM.sf2"};
    for (const std::string &folder : {sf2, sf3})
        for (const char *extension : {".sf2", ".sf3"})
            for (const std::string &file : FilesIn(folder, extension))
                candidates.push_back(file);
    for (const std::string &candidate : candidates)
        if (IsSoundfont(candidate))
            return candidate;
    return "";
}

// The buffering of the driver in use, or of the first one when none is open.
static const DriverChoice &CurrentChoice()
{
    Synth *synth = OpenSynth;
    return synth && synth->driver ? synth->driverChoice : Drivers.front();
}

int SynthPeriodSize()
{
    return CurrentChoice().periodSize;
}

// Periods between a rendered block and the sound server: PulseAudio's driver
// holds one, the others as many as they are given.
int SynthPeriods()
{
    const DriverChoice &choice = CurrentChoice();
    return choice.name == "pulseaudio" ? 1 : choice.periods;
}

double SynthSampleRate()
{
    return SampleRate;
}

const char *SynthDriverName()
{
    Synth *synth = OpenSynth;
    return synth && synth->driver ? synth->driverChoice.name.c_str() : nullptr;
}

bool SynthReady()
{
    Synth *synth = OpenSynth;
    return synth && synth->ready;
}

void SetSynthAudioTap(void (*tap)(const float *left, const float *right, int frames))
{
    AudioTap = tap;
}

void SetSynthDrivers(const std::vector<std::string> &drivers)
{
    std::vector<DriverChoice> chosen;
    for (const std::string &name : drivers) {
        DriverChoice choice = {name, 128, 2};
        for (const DriverChoice &known : Drivers)
            if (known.name == name)
                choice = known;
        chosen.push_back(choice);
    }
    Drivers = chosen;
}

bool SynthRenderOffline(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                        std::vector<float> &right)
{
    SilenceLibraries();
    std::string soundfont = FindSoundfont();
    if (soundfont.empty())
        return false;
    fluid_settings_t *settings = NewSettings();
    fluid_synth_t *synth = new_fluid_synth(settings);
    bool loaded = synth && fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED;
    if (loaded) {
        for (DWORD message : messages) {
            unsigned char bytes[3] = {(unsigned char)message, (unsigned char)(message >> 8),
                                      (unsigned char)(message >> 16)};
            Play(synth, bytes, 3);
        }
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    }
    if (synth)
        delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return loaded;
}
