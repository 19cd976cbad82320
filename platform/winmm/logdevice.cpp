// The MIDI log: with VELORIN_MIDI_LOG set, the program plays on devices that
// only write down what it sends. A feature of the program itself that the
// end-to-end checks use, read at the first midiOut call:
//
//   VELORIN_MIDI_LOG=<path>     one line per event is appended to <path>,
//                               flushed at once:
//                                 "<device> 0x<HEX>"  a short message as passed to
//                                                    midiOutShortMsg, or generated
//                                                    by midiOutReset (e.g. "-1 0x3C90")
//                                 "<device> open" / "<device> reset" / "<device> close"
//                               <device> is -1 for the mapper, else 0..n-1; hex digits
//                               are upper case without leading zeros.
//                               Input devices stay the system's ports.
//   VELORIN_MIDI_OUTPUTS=<a>,<b>,...   with VELORIN_MIDI_LOG: names of the output
//                               devices 0..n-1 (default: none, only the mapper).
//   VELORIN_MIDI_LOG_PLAY=1     with VELORIN_MIDI_LOG: the mapper also plays what
//                               it writes down on the built-in synthesizer, so
//                               that a long session is heard and weighs what it
//                               weighs for a user.
//
// Also here: the hook through which the testing library (platform/testing)
// puts its recording devices in place of the real ones.
#include "winmm/winmm_private.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<const MidiOutBackend *> ReplacedOutputs{nullptr};
std::atomic<const MidiInBackend *> ReplacedInputs{nullptr};

std::mutex Mutex; // guards everything below
bool Logging = false;
bool Playing = false; // the mapper plays on the synthesizer too
std::vector<std::string> Names;
FILE *LogFile = nullptr;

// What the synthesizer made of the mapper's open, kept with the device id.
struct LogState {
    int device;
    void *synth; // null unless Playing and the synthesizer opened
};

// Once VELORIN_MIDI_LOG has been seen it stays: the tables are listed once.
bool ReadEnvironment()
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (Logging)
        return true;
    const char *path = getenv("VELORIN_MIDI_LOG");
    if (!path || !*path)
        return false;
    LogFile = fopen(path, "a");
    if (!LogFile)
        MidiNoticeOnce("midi-log", std::string("cannot write the MIDI log ") + path);
    Logging = true;
    const char *play = getenv("VELORIN_MIDI_LOG_PLAY");
    Playing = play && *play && *play != '0';
    if (const char *names = getenv("VELORIN_MIDI_OUTPUTS")) {
        std::string list = names;
        size_t start = 0;
        while (start <= list.size() && !list.empty()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            Names.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return true;
}

// One line: the word `what`, or without one the message in hex.
void Write(int device, const char *what, DWORD message = 0)
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!LogFile)
        return;
    if (what)
        fprintf(LogFile, "%d %s\n", device, what);
    else
        fprintf(LogFile, "%d 0x%X\n", device, (unsigned)message);
    fflush(LogFile);
}

int DeviceOf(void *state)
{
    return static_cast<LogState *>(state)->device;
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < Names.size(); i++)
        devices.push_back({&LogBackend, (int)i, Names[i], MOD_MIDIPORT, 0});
}

bool MapperDevice(MidiOutDevice &mapper)
{
    mapper = {&LogBackend, MapperIndex, "Built-in Synthesizer", MOD_SWSYNTH, 32};
    return true;
}

MMRESULT Open(int index, void **state)
{
    auto *log = new LogState{index, nullptr};
    if (index == MapperIndex && Playing && SynthBackend.open(MapperIndex, &log->synth) != MMSYSERR_NOERROR)
        log->synth = nullptr;
    *state = log;
    Write(index, "open");
    return MMSYSERR_NOERROR;
}

void Send(void *state, const unsigned char *bytes, int length, DWORD packed)
{
    auto *log = static_cast<LogState *>(state);
    Write(log->device, nullptr, packed);
    if (log->synth)
        SynthBackend.send(log->synth, bytes, length, packed);
}

void Reset(void *state)
{
    Write(DeviceOf(state), "reset");
}

void Close(void *state)
{
    auto *log = static_cast<LogState *>(state);
    Write(log->device, "close");
    if (log->synth)
        SynthBackend.close(log->synth);
    delete log;
}

} // namespace

const MidiOutBackend LogBackend = {"log", ListDevices, MapperDevice, Open, Send, Reset, Close, nullptr};

void ReplaceMidiDevices(const MidiOutBackend *outputs, const MidiInBackend *inputs)
{
    ReplacedOutputs = outputs;
    ReplacedInputs = inputs;
}

const MidiOutBackend *ReplacementOutputs()
{
    if (const MidiOutBackend *outputs = ReplacedOutputs.load())
        return outputs;
    return ReadEnvironment() ? &LogBackend : nullptr;
}

const MidiInBackend *ReplacementInputs()
{
    return ReplacedInputs.load();
}
