// The recording test devices: stand in for every output device when a test asks
// for them or VELORIN_MIDI_LOG is set, and keep what the program sent. Their input
// devices play back what a test injects.
#include "testing/midi_testing.h"
#include "winmm/winmm_private.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex Mutex; // guards everything below
bool Wanted = false;
bool FromEnvironment = false; // asked for by VELORIN_MIDI_LOG rather than by a test
TestMidiSetup Setup;
std::vector<MidiEvent> Events;
FILE *LogFile = nullptr;

// Steady time, so only the difference between two events means anything; a change of the wall
// clock does not disturb it.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs with Mutex already held by TestDevicesWanted, so it must not lock it again. An unset or
// empty variable leaves Wanted false, and the next query looks again.
void ReadEnvironment()
{
    const char *path = getenv("VELORIN_MIDI_LOG");
    if (!path || !*path)
        return;
    LogFile = fopen(path, "a");
    // A log that cannot be opened costs only the log: the test devices are still used and events
    // are still kept in memory.
    if (!LogFile)
        MidiNoticeOnce("midi-log", std::string("cannot write the MIDI log ") + path);
    Wanted = true;
    FromEnvironment = true;
    Setup = TestMidiSetup();
    if (const char *names = getenv("VELORIN_MIDI_OUTPUTS")) {
        std::string list = names;
        size_t start = 0;
        // "a,b" has size 3: the first pass takes "a" and sets start to 2, the second finds no
        // comma, takes "b" and sets start to 4, which ends the loop. Since start may equal the
        // size, "a," yields "a" and then an empty name. An empty list adds nothing.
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
    // The time is taken under the lock, so times never run backwards along Events.
    Events.push_back({kind, device, message, length, Now()});
    if (!LogFile)
        return;
    // Indexed by the value of kind, so the words must stay in the enum's order. The empty one is
    // never printed, as short messages take the branch below.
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
    // Device 0 is therefore a null pointer, which is a valid state here and not a sign of a closed
    // device.
    return (int)(intptr_t)state;
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    // The position in Setup.outputs becomes the device's id, which Open uses as its index again.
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

// The index must be MapperIndex or a position in Setup.outputs. A configured failure is returned
// with nothing recorded and the state left unset.
MMRESULT Open(int index, void **state)
{
    MMRESULT result;
    {
        // Released before Record, which takes Mutex itself; it is not recursive.
        std::lock_guard<std::mutex> lock(Mutex);
        result = index == MapperIndex ? Setup.mapper.openResult : Setup.outputs[index].openResult;
    }
    if (result != MMSYSERR_NOERROR)
        return result;
    *state = (void *)(intptr_t)index;
    Record(MidiEventKind::Open, index, 0, 0);
    return MMSYSERR_NOERROR;
}

// Only the packed form is kept; the byte pointer is ignored.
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
std::map<int, MidiInStream *> OpenInputs;
std::vector<std::string> InputCalls;

void ListInputs(std::vector<MidiInDevice> &devices)
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < Setup.inputs.size(); i++)
        devices.push_back({&TestInBackend, (int)i, Setup.inputs[i].name});
}

// Takes the two locks one after the other, never nested, so no lock order arises between them.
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

void CloseInput(void *state)
{
    std::lock_guard<std::mutex> lock(InputLock);
    OpenInputs.erase(DeviceOf(state));
    InputCalls.push_back(std::to_string(DeviceOf(state)) + " close");
}

} // namespace

const MidiOutBackend TestBackend = {"test", ListDevices, MapperDevice, Open, Send, Reset, Close, nullptr};
const MidiInBackend TestInBackend = {"test", ListInputs, OpenInput, CloseInput};

// False when the device has no open input. InputLock stays held during delivery, so a CloseInput
// on another thread waits for it to finish, and the receiver must not open or close a test input
// on this same thread.
bool InjectMidiBytes(int device, const std::vector<unsigned char> &bytes)
{
    std::lock_guard<std::mutex> lock(InputLock);
    auto it = OpenInputs.find(device);
    if (it == OpenInputs.end())
        return false;
    MidiInReceive(it->second, bytes.data(), bytes.size());
    return true;
}

// Unpacks the low byte first, as many bytes as the status calls for: 0x7F3C90 gives 90 3C 7F,
// while 0x05C0 gives C0 05.
bool InjectMidiShortMsg(int device, DWORD message)
{
    unsigned char status = (unsigned char)message;
    int length = 3;
    // The mask matches both 0xC0 and 0xD0 statuses, on any channel. 0xF2 falls through to the
    // default of three.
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

// Once Wanted is set the environment is not read again, so a setup given by a test beforehand wins
// over it.
bool TestDevicesWanted()
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Wanted)
        ReadEnvironment();
    return Wanted;
}

bool TestInputDevicesWanted()
{
    // Called before locking, as it takes Mutex itself. Devices asked for by the environment
    // replace outputs only, so the answer is then false.
    bool wanted = TestDevicesWanted();
    std::lock_guard<std::mutex> lock(Mutex);
    return wanted && !FromEnvironment;
}

// Replaces the setup but keeps the events recorded so far; ClearRecordedMidi drops those.
void UseTestMidiDevices(const TestMidiSetup &setup)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Wanted = true;
    FromEnvironment = false;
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

// Leaves the input calls and the log file as they are.
void ClearRecordedMidi()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Events.clear();
}
