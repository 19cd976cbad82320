// What the MIDI output functions and their backends share. midiout.cpp owns the
// device table and the handles; each backend (built-in synthesizer, system
// ports, the MIDI log, the testing library's recording devices) is a small
// table of functions, asked in order.
#ifndef VELORIN_WINMM_PRIVATE_H
#define VELORIN_WINMM_PRIVATE_H

#include <mmsystem.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct MidiOutBackend;

// One row of the device table. The mapper has its own row outside the numbered list.
struct MidiOutDevice {
    const MidiOutBackend *backend = nullptr;
    int index = 0;            // the backend's own number for the device; MapperIndex for the mapper
    std::string name;         // full name; the caps structure gets it cut to 31 characters
    WORD technology = MOD_MIDIPORT;
    WORD voices = 0;          // meaningful for synthesizers only
};

constexpr int MapperIndex = -1;

struct MidiOutBackend {
    const char *name;
    // Appends the backend's numbered devices; called once per process.
    void (*listDevices)(std::vector<MidiOutDevice> &devices);
    // Fills in the mapper when this backend provides one.
    bool (*mapperDevice)(MidiOutDevice &mapper);
    // Opens device `index`; on success *state is handed to the calls below.
    MMRESULT (*open)(int index, void **state);
    // One message of 1..3 bytes, already unpacked; `packed` is the same as the caller's value.
    void (*send)(void *state, const unsigned char *bytes, int length, DWORD packed);
    // Told before the notes-off messages of midiOutReset go out (may be null).
    void (*reset)(void *state);
    void (*close)(void *state);
    // Whether the device is still there, asked before each message (may be null
    // for devices that cannot go away): MMSYSERR_NOERROR, or the error to return.
    MMRESULT (*present)(void *state);
};

extern const MidiOutBackend SynthBackend; // synth.cpp: FluidSynth, the mapper
extern const MidiOutBackend PortsBackend; // ports.cpp: RtMidi output ports, devices 0..n-1
extern const MidiOutBackend LogBackend;   // logdevice.cpp: VELORIN_MIDI_LOG's devices

struct MidiInBackend;
// logdevice.cpp: the devices that replace the real ones for the whole process,
// asked once, as each table is listed; null: the real ones. Those given to
// ReplaceMidiDevices, else for output the log device when VELORIN_MIDI_LOG is set
// (the program that logs its output keeps the system's input ports).
const MidiOutBackend *ReplacementOutputs();
const MidiInBackend *ReplacementInputs();
// The testing library's hook (platform/testing): its recording devices, set
// before the first midiOut or midiIn call. Null inputs: the system's ports stay.
void ReplaceMidiDevices(const MidiOutBackend *outputs, const MidiInBackend *inputs);

std::string FindSoundfont();                           // synth.cpp: empty when none is found
// pulse_library.cpp: loads PulseAudio's client library ahead of its first call,
// quietly; a failure is told by that first call.
void PreloadPulseLibrary();
// pipewire_library.cpp: the same for PipeWire's client library, and whether it is there.
void PreloadPipeWireLibrary();
bool PipeWireLibraryPresent();
// A soundfont seen by the synthesizer as holding only the presets of one
// program number (soundfont_view.cpp): load that name through a synthesizer
// given the views' loader.
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;
std::string SoundfontViewName(const std::string &path, int program);
void AddSoundfontViews(fluid_synth_t *synth, fluid_settings_t *settings);
// The bytes FluidSynth reads as that view, the file read afresh; false when the
// file allows no views (its layout does not hold together).
bool SoundfontViewBytes(const std::string &path, int program, std::string &bytes);
// synth.cpp: what tests and benchmarks reach through midi_testing.h.
int SynthPeriodSize();                                 // frames per audio period
int SynthBufferedFrames();                              // frames held after a rendered block
double SynthSampleRate();                              // of the open synthesizer, else the default
const char *SynthDriverName();                         // driver in use by the open synthesizer, or null
// wholeSoundfont: loaded as one, every channel given its preset at once, for comparison.
bool SynthRenderOffline(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                        std::vector<float> &right, bool wholeSoundfont = false);
void SetSynthAudioTap(void (*tap)(const float *left, const float *right, int frames));
void SetSynthDrivers(const std::vector<std::string> &drivers);
size_t SynthQueuedMessages(bool &failed);               // waiting for the soundfont; failed: its load failed
int SynthUnderruns();                                  // of the open output; -1 when not known
bool SynthReady();                                     // the open synthesizer has its soundfont

// The built-in synthesizer's sound goes out through one of a small table of
// audio outputs (audio_pipewire.cpp: a PipeWire stream of our own; audio_pulse.cpp:
// a PulseAudio stream of our own; audio_fluid.cpp:
// FluidSynth's drivers). synth.cpp asks them in order of preference.
struct SynthAudio; // the synthesizer, as an output sees it

// The output's thread asks for the next `frames` frames. False when the synthesizer
// is idle (nothing has sounded for a while and no message came): the planes are
// silent, and the output may stop asking; the next message then calls its wake.
bool RenderSynthAudio(SynthAudio *audio, float *left, float *right, int frames);

struct AudioOutput {
    const char *name;
    // Opens a stream that plays what RenderSynthAudio gives; null when the output is
    // not there. `rate`: in, the rate wanted; out, the rate the stream plays at.
    void *(*open)(SynthAudio *audio, double &rate);
    // A message arrived after RenderSynthAudio said idle, or the first note is
    // there (may be null: the output keeps asking all the time). An output with a
    // wake opens stopped: it asks for nothing until woken, so that the first note
    // starts a fresh stream instead of waiting behind silence queued since open.
    void (*wake)(void *stream);
    void (*close)(void *stream);
    // Frames rendered per request, and frames held between a rendered block and
    // the sound server's playback.
    void (*buffering)(void *stream, int &period, int &buffered);
    // Times the server ran out of sound while playing (may be null: not known).
    int (*underruns)(void *stream);
    // The output tells when its server goes away (SynthOutputLost), and the
    // synthesizer opens it again when a server answers. Outputs without it are
    // not tried again: FluidSynth's ALSA driver could take the sound card from a
    // server that is restarting.
    bool reconnects;
};

// Called once by an open output, from any of its threads, when its server went
// away; the synthesizer closes it from a thread of its own and waits for a server.
void SynthOutputLost(SynthAudio *audio);

// reconnect.cpp: a thread that sleeps until it is poked or a sound server's
// socket appears in the runtime folder ($XDG_RUNTIME_DIR/pipewire-0 or
// pulse/native), then calls `retry` on its own thread. `retry` returns whether
// the output is there; while it is not, the folder is watched.
struct ServerWatch;
ServerWatch *StartServerWatch(bool (*retry)(void *data), void *data);
void PokeServerWatch(ServerWatch *watch); // from any thread; does not wait
void StopServerWatch(ServerWatch *watch);

extern const AudioOutput PipeWireOutput;    // audio_pipewire.cpp
extern const AudioOutput PulseOutput;       // audio_pulse.cpp
extern const AudioOutput FluidPulseOutput;  // audio_fluid.cpp
extern const AudioOutput FluidAlsaOutput;
extern const AudioOutput FluidJackOutput;

// realtime.cpp: real-time scheduling through rtkit on the system bus, for a user
// whom the kernel refuses SCHED_FIFO. The priority asked for is capped at rtkit's
// maximum, and the process's RLIMIT_RTTIME lowered to rtkit's limit first. False
// when there is no bus, no rtkit or a refusal; it waits at most a few seconds.
bool MakeThreadRealtimeByRealtimeKit(pid_t thread, int priority);
// The same for the calling thread, asked from a thread of its own: returns at once.
void RequestRealtimeForThisThread(int priority);
// A nice level below the normal 0 for a thread (never above rtkit's MinNiceLevel):
// rtkit's MakeThreadHighPriority. The calling thread's own request sets it
// itself where the kernel allows, else asks rtkit from a thread of its own.
bool MakeThreadHighPriorityByRealtimeKit(pid_t thread, int nice);
void RequestHigherPriorityForThisThread(int nice);

// ---- MIDI input (midiin.cpp owns the table and the handles)

struct MidiInStream; // one open input: the handle, its callback and its byte parser

struct MidiInDevice {
    const MidiInBackend *backend = nullptr;
    int index = 0;    // the backend's own number for the device
    std::string name; // the caps structure gets it cut to 31 characters
};

struct MidiInBackend {
    const char *name;
    void (*listDevices)(std::vector<MidiInDevice> &devices); // called once per process
    // Opens device `index` and hands every byte it receives to MidiInReceive(stream, ...)
    // from its own thread until close returns; on success *state goes to close.
    MMRESULT (*open)(int index, MidiInStream *stream, void **state);
    void (*close)(void *state); // no MidiInReceive for the stream once this returns
};

extern const MidiInBackend PortsInBackend; // inports.cpp: RtMidi input ports

// Bytes as they came off the wire (any split, running status, system exclusive and
// real-time bytes mixed in); complete short messages reach the callback as MIM_DATA
// while the input is started. Safe from any one backend thread per stream.
void MidiInReceive(MidiInStream *stream, const unsigned char *bytes, size_t length);

// rtmidi_library.cpp: RtMidi's ports (api as RtMidi::Api), made by the library
// loaded at the first call; they throw RtMidiError as its constructors do, and
// are null where the library cannot be loaded. Deleted as usual.
class RtMidiIn;
class RtMidiOut;
RtMidiIn *NewRtMidiIn(int api, const std::string &client);
RtMidiOut *NewRtMidiOut(int api, const std::string &client);

// ports.cpp: whether an RtMidi API (RtMidi::Api as int) can be used here without
// starting a server or crashing: ALSA needs /dev/snd/seq, JACK a running server.
bool PortApiReachable(int api);

// Writes one line of the notices the layer gives on standard error, once per key.
void MidiNoticeOnce(const char *key, const std::string &text);

#endif
