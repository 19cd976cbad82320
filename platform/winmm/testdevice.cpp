// The recording test device: stands in for every output device when a test asks
// for it or VELORIN_MIDI_LOG is set, and keeps what the program sent.
#include "testing/midi_testing.h"
#include "winmm/winmm_private.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex Mutex; // guards everything below
bool Wanted = false;
TestMidiSetup Setup;
std::vector<MidiEvent> Events;
FILE *LogFile = nullptr;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ReadEnvironment()
{
    const char *path = getenv("VELORIN_MIDI_LOG");
    if (!path || !*path)
        return;
    LogFile = fopen(path, "a");
    if (!LogFile)
        MidiNoticeOnce("midi-log", std::string("cannot write the MIDI log ") + path);
    Wanted = true;
    Setup = TestMidiSetup();
    if (const char *names = getenv("VELORIN_MIDI_OUTPUTS")) {
        std::string list = names;
        size_t start = 0;
        while (start <= list.size() && !list.empty()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            Setup.outputs.push_back({list.substr(start, comma - start), MMSYSERR_NOERROR});
            start = comma + 1;
        }
    }
}

void Record(MidiEventKind kind, int device, DWORD message, int length)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Events.push_back({kind, device, message, length, Now()});
    if (!LogFile)
        return;
    static const char *const Words[] = {"open", "", "reset", "close"};
    if (kind == MidiEventKind::ShortMsg)
        fprintf(LogFile, "%d 0x%X\n", device, (unsigned)message);
    else
        fprintf(LogFile, "%d %s\n", device, Words[(int)kind]);
    fflush(LogFile);
}

// A test device's state is its id, kept in the pointer.
int DeviceOf(void *state)
{
    return (int)(intptr_t)state;
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < Setup.outputs.size(); i++)
        devices.push_back({&TestBackend, (int)i, Setup.outputs[i].name, MOD_MIDIPORT, 0});
}

bool MapperDevice(MidiOutDevice &mapper)
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Setup.hasMapper)
        return false;
    mapper = {&TestBackend, MapperIndex, Setup.mapper.name, MOD_SWSYNTH, 32};
    return true;
}

MMRESULT Open(int index, void **state)
{
    MMRESULT result;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        result = index == MapperIndex ? Setup.mapper.openResult : Setup.outputs[index].openResult;
    }
    if (result != MMSYSERR_NOERROR)
        return result;
    *state = (void *)(intptr_t)index;
    Record(MidiEventKind::Open, index, 0, 0);
    return MMSYSERR_NOERROR;
}

void Send(void *state, const unsigned char *, int length, DWORD packed)
{
    Record(MidiEventKind::ShortMsg, DeviceOf(state), packed, length);
}

void Reset(void *state)
{
    Record(MidiEventKind::Reset, DeviceOf(state), 0, 0);
}

void Close(void *state)
{
    Record(MidiEventKind::Close, DeviceOf(state), 0, 0);
}

} // namespace

const MidiOutBackend TestBackend = {"test", ListDevices, MapperDevice, Open, Send, Reset, Close};

bool TestDevicesWanted()
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Wanted)
        ReadEnvironment();
    return Wanted;
}

void UseTestMidiDevices(const TestMidiSetup &setup)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Wanted = true;
    Setup = setup;
}

std::vector<MidiEvent> RecordedMidiEvents()
{
    std::lock_guard<std::mutex> lock(Mutex);
    return Events;
}

std::vector<DWORD> RecordedMidiMessages(int device)
{
    std::lock_guard<std::mutex> lock(Mutex);
    std::vector<DWORD> messages;
    for (const MidiEvent &event : Events)
        if (event.kind == MidiEventKind::ShortMsg && event.device == device)
            messages.push_back(event.message);
    return messages;
}

void ClearRecordedMidi()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Events.clear();
}
