// The built-in synthesizer behind MIDI_MAPPER: FluidSynth with a General MIDI
// soundfont from the system, playing through the desktop's sound server.
//
// Opening it must not hold up the window's first paint: midiOutOpen only opens
// the audio output (a few ms, and it tells whether a sound server answers); the
// synthesizer is created and its soundfont loaded on a worker thread. Messages
// sent meanwhile wait in a queue and are played, in order, once it is loaded.
//
// The output's thread renders (RenderSynthAudio); when nothing has sounded for a
// while the synthesizer stops rendering and the output may stop asking, until
// the next message wakes it.
#include "internal/prepare.h"
#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// 44.1 kHz is FluidSynth's and PulseAudio's default rate; an output may ask for
// its server's own rate instead.
const double SampleRate = 44100;
// FluidSynth's default gain of 0.2 is quiet (one piano note at full velocity
// peaks at -23 dBFS, RMS -37); 0.6 lifts it to -13 dBFS peak and keeps a
// four-note chord at full velocity at -5 dBFS, clear of clipping.
const double Gain = 0.6;
const int Polyphony = 256;

// With no voice sounding for this long (past the reverb's tail) and no message
// since, the synthesizer stops rendering and its output may stop asking.
const auto IdleAfter = std::chrono::seconds(2);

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
std::atomic<void (*)(const float *, const float *, int)> AudioTap{nullptr};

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

std::atomic<Synth *> OpenSynth{nullptr};

// What FluidSynth's own check looks at (a RIFF file of form "sfbk"), read here
// so that looking for a soundfont does not load the library on the window's thread.
bool IsSoundfont(const std::string &path)
{
    FILE *file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char header[12];
    bool soundfont = fread(header, 1, sizeof header, file) == sizeof header && memcmp(header, "RIFF", 4) == 0 &&
                     memcmp(header + 8, "sfbk", 4) == 0;
    fclose(file);
    return soundfont;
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

// FluidSynth writes every failed attempt on standard error (and alsa-lib, which
// the library's loader quietens); the layer gives one notice of its own instead
// when nothing works.
void SilenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; level++)
            fluid_set_log_function(level, Quiet, nullptr);
    });
}

fluid_settings_t *NewSettings(double rate)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(settings, "synth.gain", Gain);
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.polyphony", Polyphony);
    return settings;
}

// The id of the view holding the presets numbered `program`, loaded on first
// use (a few ms: the preset data is small), or FLUID_FAILED.
int ProgramView(fluid_synth_t *synth, Presets &presets, int program)
{
    std::lock_guard<std::mutex> lock(presets.viewsMutex);
    int &view = presets.views[program & 127];
    if (view == Presets::NotLoaded)
        view = fluid_synth_sfload(synth, SoundfontViewName(presets.path, program & 127).c_str(), 0);
    // A file the views cannot make sense of (damaged, or of an unusual layout)
    // is loaded whole once, through FluidSynth's own checks, for every program.
    if (view == FLUID_FAILED) {
        if (presets.whole == Presets::NotLoaded)
            presets.whole = fluid_synth_sfload(synth, presets.path.c_str(), 0);
        view = presets.whole;
    }
    return view;
}

// What the channel would have held since the load: the first preset of bank 0,
// or of the drum bank on channel 10. Loading its samples takes 10-25 ms, once.
void SelectFirstPreset(fluid_synth_t *synth, Presets &presets, int channel)
{
    int view = ProgramView(synth, presets, 0);
    std::lock_guard<std::mutex> lock(presets.choosing);
    if (presets.chosen.load() & 1u << channel)
        return;
    fluid_synth_program_select(synth, channel, view, channel == 9 ? 128 : 0, 0);
    presets.chosen.fetch_or(1u << channel);
}

void Play(fluid_synth_t *synth, const unsigned char *bytes, int length, Presets *presets = nullptr)
{
    int channel = bytes[0] & 0x0F;
    unsigned char data1 = length > 1 ? bytes[1] : 0, data2 = length > 2 ? bytes[2] : 0;
    if (presets) {
        if ((bytes[0] & 0xF0) == 0xC0) {
            ProgramView(synth, *presets, data1); // any bank's preset of that number
            presets->chosen.fetch_or(1u << channel);
        } else if ((bytes[0] & 0xF0) == 0x90 && data2 > 0 && !(presets->chosen.load() & 1u << channel)) {
            SelectFirstPreset(synth, *presets, channel);
        } else if (bytes[0] == 0xFF) {
            ProgramView(synth, *presets, 0); // the reset gives every channel program 0
        }
    }
    switch (bytes[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90: fluid_synth_noteon(synth, channel, data1, data2); break; // velocity 0 is a note-off
    case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    case 0xF0:
        if (bytes[0] == 0xFF) {
            fluid_synth_system_reset(synth); // selects every channel's first preset
            if (presets)
                presets->chosen.store(0xFFFF);
        }
        break;
    }
}

// Whether the output's next block is to be rendered. A message, or a voice
// sounding within IdleAfter, keeps the synthesizer busy. Going idle races with
// Send: `stopped` is set before `messages` is read again, and Send counts its
// message before it takes `stopped`, so one of the two sees the other and a
// message never waits behind a stopped output.
bool StillBusy(Synth &state, std::chrono::steady_clock::time_point now)
{
    unsigned messages = state.messages.load();
    if (messages != state.renderedMessages) {
        state.renderedMessages = messages;
        state.lastSound = now;
        return true;
    }
    if (now - state.lastSound < IdleAfter)
        return true;
    if (state.stopped.load())
        return false;
    state.stopped.store(true);
    if (state.messages.load() == messages)
        return false;
    state.stopped.store(false); // a message came meanwhile; its wake finds the output running
    state.renderedMessages = state.messages.load();
    state.lastSound = now;
    return true;
}

// Tells a stopped output that a message is waiting. With no output (no server
// answers) the synthesizer stays stopped: the next output opens stopped and is
// woken by the next message.
void WakeOutput(Synth &state)
{
    state.messages.fetch_add(1);
    if (!state.stopped.exchange(false))
        return;
    std::lock_guard<std::mutex> lock(state.outputMutex);
    if (!state.stream)
        state.stopped = true;
    else if (state.output->wake)
        state.output->wake(state.stream);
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

// Opens the first output that opens (of those that reconnect, when asked) and
// makes it the synthesizer's: a fresh stream, stopped until the next message,
// and no voice left over from before (a note held across a server's restart
// would otherwise sound on, its note-off long gone).
bool OpenOutput(Synth &synth, bool reconnecting)
{
    for (const AudioOutput *output : Outputs) {
        if (reconnecting && !output->reconnects)
            continue;
        double rate = synth.rate;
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
        fprintf(stderr, "Velorin: the built-in synthesizer lost its sound server; it will play again when one "
                        "answers\n");
        fflush(stderr);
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

// Creating the synthesizer (some 20 ms) is left to the worker too: the output
// only needs to know the rate, and plays silence until the synthesizer is there.
// A soundfont that fails to load leaves the synthesizer silent for good: what was
// queued is dropped and nothing is queued after it.
void LoadSoundfont(Synth *synth)
{
    // Started by the program's first open, before its window shows. Loading
    // FluidSynth (the settings are its first call) is done at once: it holds
    // the dynamic loader's lock for some 7 ms, and the window's thread takes
    // that lock for nothing more once the output is open. Creating the
    // synthesizer waits for the window (internal/prepare.h), and a note
    // played meanwhile waits in the queue. Once the window is up the
    // synthesizer is the next thing the player waits for, so it runs at the
    // program's own priority.
    double rate;
    {
        std::lock_guard<std::mutex> lock(synth->mutex);
        rate = synth->rate;
    }
    fluid_settings_t *settings = NewSettings(rate);
    WaitForFirstShow();
    fluid_synth_t *created = new_fluid_synth(settings);
    if (created)
        AddSoundfontViews(created, settings);
    synth->presets.path = synth->soundfont;
    bool loaded = created && ProgramView(created, synth->presets, 0) != FLUID_FAILED, audible = false;
    if (!loaded)
        MidiNoticeOnce("soundfont-load", "the soundfont " + synth->soundfont +
                                              " could not be loaded; the built-in synthesizer stays silent");
    {
        std::lock_guard<std::mutex> lock(synth->mutex);
        synth->settings = settings;
        synth->synth = created;
        if (created && synth->rate != rate) // an output opened at another rate meanwhile
            SetSynthRate(created, synth->rate);
        if (loaded) {
            for (const auto &message : synth->pending) {
                Play(created, message.data(), (int)message.size(), &synth->presets);
                audible |= (message[0] & 0xF0) == 0x90 && message.size() > 2 && message[2] > 0;
            }
            // The program's own channel is ready before its first note.
            if (!(synth->presets.chosen.load() & 1u))
                SelectFirstPreset(created, synth->presets, 0);
            synth->live = created;
        }
        synth->pending.clear();
        synth->pending.shrink_to_fit();
        synth->ready = loaded;
        synth->failed = !loaded;
    }
    if (loaded && audible)
        WakeOutput(*synth); // the output is stopped, since open or since IdleAfter
}

void Destroy(Synth *synth)
{
    StopServerWatch(synth->watch);
    if (synth->loader.joinable())
        synth->loader.join();
    if (synth->stream)
        synth->output->close(synth->stream);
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
    // Started first: an output may lose its server as soon as it is open.
    synth->watch = StartServerWatch(RetryOutput, synth);
    if (!OpenOutput(*synth, false)) {
        // The synthesizer opens all the same and plays once a server answers.
        std::string tried;
        for (const AudioOutput *output : Outputs)
            tried += (tried.empty() ? "" : ", ") + std::string(output->name);
        MidiNoticeOnce("server", "no sound server could be opened (tried " + tried +
                                     "); start PulseAudio, PipeWire or JACK to hear the built-in synthesizer");
        PokeServerWatch(synth->watch);
    }
    synth->loader = std::thread(LoadSoundfont, synth);
    OpenSynth = synth;
    *state = synth;
    return MMSYSERR_NOERROR;
}

// Until the soundfont is loaded messages wait in order; after a failed load they
// are dropped, as the synthesizer will never sound.
void Send(void *state, const unsigned char *bytes, int length, DWORD)
{
    Synth *synth = static_cast<Synth *>(state);
    if (!synth->ready.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(synth->mutex);
        if (synth->failed)
            return;
        if (!synth->ready) {
            synth->pending.emplace_back(bytes, bytes + length);
            return;
        }
    }
    Play(synth->synth, bytes, length, &synth->presets);
    WakeOutput(*synth);
    RetryOnNote(*synth, bytes, length);
}

void Close(void *state)
{
    Synth *synth = static_cast<Synth *>(state);
    OpenSynth = nullptr;
    Destroy(synth);
}

} // namespace

void SynthOutputLost(SynthAudio *audio)
{
    Synth &synth = *reinterpret_cast<Synth *>(audio);
    synth.lost = true;
    PokeServerWatch(synth.watch);
}

bool RenderSynthAudio(SynthAudio *audio, float *left, float *right, int frames)
{
    Synth &state = *reinterpret_cast<Synth *>(audio);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    fluid_synth_t *synth = state.live.load(std::memory_order_acquire);
    auto now = std::chrono::steady_clock::now();
    if (!StillBusy(state, now))
        return false;
    if (synth) {
        float *planes[2] = {left, right};
        fluid_synth_process(synth, frames, 0, nullptr, 2, planes);
        if (fluid_synth_get_active_voice_count(synth) > 0)
            state.lastSound = now;
    }
    if (auto tap = AudioTap.load())
        tap(left, right, frames);
    return true;
}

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

// Messages waiting for the soundfont, and whether its load failed.
size_t SynthQueuedMessages(bool &failed)
{
    Synth *synth = OpenSynth;
    failed = false;
    if (!synth)
        return 0;
    std::lock_guard<std::mutex> lock(synth->mutex);
    failed = synth->failed;
    return synth->pending.size();
}

int SynthUnderruns()
{
    Synth *synth = OpenSynth;
    if (!synth)
        return -1;
    std::lock_guard<std::mutex> lock(synth->outputMutex);
    return synth->stream && synth->output->underruns ? synth->output->underruns(synth->stream) : -1;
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

bool SynthRenderOffline(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                        std::vector<float> &right, bool wholeSoundfont)
{
    SilenceLibraries();
    std::string soundfont = FindSoundfont();
    if (soundfont.empty())
        return false;
    fluid_settings_t *settings = NewSettings(SampleRate);
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (synth && !wholeSoundfont)
        AddSoundfontViews(synth, settings);
    Presets presets;
    presets.path = soundfont;
    bool loaded = synth && (wholeSoundfont ? fluid_synth_sfload(synth, soundfont.c_str(), 1)
                                           : ProgramView(synth, presets, 0)) != FLUID_FAILED;
    if (loaded) {
        for (DWORD message : messages) {
            unsigned char bytes[3] = {(unsigned char)message, (unsigned char)(message >> 8),
                                      (unsigned char)(message >> 16)};
            Play(synth, bytes, 3, wholeSoundfont ? nullptr : &presets);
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
