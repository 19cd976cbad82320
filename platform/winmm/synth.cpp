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
#include "winmm/synth_private.h"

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

// FluidSynth's default gain of 0.2 is quiet (one piano note at full velocity
// peaks at -23 dBFS, RMS -37); 0.6 lifts it to -13 dBFS peak and keeps a
// four-note chord at full velocity at -5 dBFS, clear of clipping.
const double Gain = 0.6;
const int Polyphony = 256;

// With no voice sounding for this long (past the reverb's tail) and no message
// since, the synthesizer stops rendering and its output may stop asking.
const auto IdleAfter = std::chrono::seconds(2);

std::atomic<void (*)(const float *, const float *, int)> AudioTap{nullptr};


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
        MidiNoticeOnce("server", "no sound server could be opened (tried " + OutputNames() +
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

std::atomic<Synth *> OpenSynth{nullptr};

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

bool SynthReady()
{
    Synth *synth = OpenSynth;
    return synth && synth->ready;
}

void SetSynthAudioTap(void (*tap)(const float *left, const float *right, int frames))
{
    AudioTap = tap;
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
