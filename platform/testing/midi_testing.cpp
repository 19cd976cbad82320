// The test side of the MIDI layer: the recording test devices, which the layer
// lists in place of its own (ReplaceMidiDevices), and thin wrappers over the
// built-in synthesizer.
#include "testing/midi_testing.h"

#include "winmm/winmm_private.h"

#include <chrono>
#include <map>
#include <mutex>

namespace {

// Declared ahead because ListDevices and MapperDevice take the address of a table that itself
// names them.
extern const MidiOutBackend RecordingOutputs;
extern const MidiInBackend RecordingInputs;

std::mutex Mutex; // guards everything below
TestMidiSetup Setup;
std::vector<MidiEvent> Events;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes Mutex itself, so a caller must not hold it. The time is read under the lock, which keeps
// Events in time order.
void Record(MidiEventKind kind, int device, DWORD message, int length)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Events.push_back({kind, device, message, length, Now()});
}

// A test device's state is its id, kept in the pointer.
int DeviceOf(void *state)
{
    // Device 0 comes back from a null pointer, so a null state is a valid one here.
    return (int)(intptr_t)state;
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < Setup.outputs.size(); i++)
        devices.push_back({&RecordingOutputs, (int)i, Setup.outputs[i].name, MOD_MIDIPORT, 0});
}

bool MapperDevice(MidiOutDevice &mapper)
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Setup.hasMapper)
        return false;
    // MapperIndex stands in for a position in Setup.outputs, so Open tests for it before indexing,
    // and the mapper's events carry it as their device.
    mapper = {&RecordingOutputs, MapperIndex, Setup.mapper.name, MOD_SWSYNTH, 32};
    return true;
}

// A refused open returns the result set in Setup, records nothing and leaves *state alone. The
// index must be MapperIndex or a position in Setup.outputs.
MMRESULT Open(int index, void **state)
{
    MMRESULT result;
    {
        // The lock ends with this block because Record locks Mutex again.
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

// ---- Input devices

// Apart from Mutex: an injected message may reach a callback that sends MIDI.
std::mutex InputLock; // guards OpenInputs and InputCalls
// Holds streams from OpenInput to CloseInput, by device index; the pointers are borrowed and
// nothing here frees them.
std::map<int, MidiInStream *> OpenInputs;
std::vector<std::string> InputCalls;

void ListInputs(std::vector<MidiInDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < Setup.inputs.size(); i++)
        devices.push_back({&RecordingInputs, (int)i, Setup.inputs[i].name});
}

// Mutex is released before InputLock is taken, so the two are not held together here. A refused
// open is neither registered nor noted in InputCalls.
MMRESULT OpenInput(int index, MidiInStream *stream, void **state)
{
    MMRESULT result;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        result = Setup.inputs[index].openResult;
    }
    if (result != MMSYSERR_NOERROR)
        return result;
    std::lock_guard<std::mutex> lock(InputLock);
    OpenInputs[index] = stream;
    InputCalls.push_back(std::to_string(index) + " open");
    *state = (void *)(intptr_t)index;
    return MMSYSERR_NOERROR;
}

// Waits for an injection in progress, which holds InputLock, so the stream is out of use here once
// this returns.
void CloseInput(void *state)
{
    std::lock_guard<std::mutex> lock(InputLock);
    OpenInputs.erase(DeviceOf(state));
    InputCalls.push_back(std::to_string(DeviceOf(state)) + " close");
}

const MidiOutBackend RecordingOutputs = {"test", ListDevices, MapperDevice, Open, Send, Reset, Close, nullptr};
const MidiInBackend RecordingInputs = {"test", ListInputs, OpenInput, CloseInput};

} // namespace

void UseTestMidiDevices(const TestMidiSetup &setup)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Setup = setup;
    }
    // Called after Setup is filled and Mutex released: the listing functions read Setup and lock
    // Mutex.
    ReplaceMidiDevices(&RecordingOutputs, setup.systemInputs ? nullptr : &RecordingInputs);
}

bool InjectMidiBytes(int device, const std::vector<unsigned char> &bytes)
{
    std::lock_guard<std::mutex> lock(InputLock);
    auto it = OpenInputs.find(device);
    if (it == OpenInputs.end())
        return false;
    // Runs with InputLock held, so whatever this calls on the same thread must not open or close a
    // test input or inject another message.
    MidiInReceive(it->second, bytes.data(), bytes.size());
    return true;
}

// Unpacks a short message, lowest byte first, to the length its status calls for. 0x00403C90
// becomes 90 3C 40; 0x05C1 becomes C1 05, because the 0xE0 mask takes in 0xC0 to 0xDF; 0xF8 goes
// alone. 0x403C has no status byte and becomes 3C 40.
bool InjectMidiShortMsg(int device, DWORD message)
{
    unsigned char status = (unsigned char)message;
    int length = 3;
    if ((status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3)
        length = 2;
    else if (status >= 0xF4 || status == 0xF0)
        length = 1;
    else if (status < 0x80)
        length = 2; // running status: the data bytes alone
    std::vector<unsigned char> bytes;
    for (int i = 0; i < length; i++)
        bytes.push_back((unsigned char)(message >> (8 * i)));
    return InjectMidiBytes(device, bytes);
}

std::vector<std::string> RecordedMidiInputCalls()
{
    std::lock_guard<std::mutex> lock(InputLock);
    return InputCalls;
}

std::vector<MidiEvent> RecordedMidiEvents()
{
    std::lock_guard<std::mutex> lock(Mutex);
    return Events;
}

// Keeps the order of recording and skips opens, resets and closes; MapperIndex picks the mapper's
// messages.
std::vector<DWORD> RecordedMidiMessages(int device)
{
    std::lock_guard<std::mutex> lock(Mutex);
    std::vector<DWORD> messages;
    for (const MidiEvent &event : Events)
        if (event.kind == MidiEventKind::ShortMsg && event.device == device)
            messages.push_back(event.message);
    return messages;
}

// Empties Events only; Setup and InputCalls stay as they are.
void ClearRecordedMidi()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Events.clear();
}

// ---- The built-in synthesizer

std::string BuiltInSoundfont()
{
    return FindSoundfont();
}

bool RenderBuiltInSynth(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                        std::vector<float> &right)
{
    return SynthRenderOffline(messages, frames, left, right);
}

// Differs from RenderBuiltInSynth only in the final true.
bool RenderBuiltInSynthWholeSoundfont(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                                      std::vector<float> &right)
{
    return SynthRenderOffline(messages, frames, left, right, true);
}

bool BuiltInSoundfontView(const std::string &path, int program, std::string &bytes)
{
    return SoundfontViewBytes(path, program, bytes);
}

int BuiltInPeriodSize()
{
    return SynthPeriodSize();
}

int BuiltInBufferedFrames()
{
    return SynthBufferedFrames();
}

double BuiltInSampleRate()
{
    return SynthSampleRate();
}

const char *BuiltInAudioDriver()
{
    return SynthDriverName();
}

bool BuiltInSynthReady()
{
    return SynthReady();
}

// The tap is a plain function pointer, so a lambda passed here cannot capture; what it gathers
// must live outside it.
void SetBuiltInAudioTap(void (*tap)(const float *left, const float *right, int frames))
{
    SetSynthAudioTap(tap);
}

void SetBuiltInAudioDrivers(const std::vector<std::string> &drivers)
{
    SetSynthDrivers(drivers);
}

int BuiltInUnderruns()
{
    return SynthUnderruns();
}

size_t BuiltInQueuedMessages(bool &loadFailed)
{
    return SynthQueuedMessages(loadFailed);
}
