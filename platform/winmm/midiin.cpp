// The MIDI input functions: the input device table, the handles, and the turning
// of the bytes a backend receives into the short messages a callback is given.
#include "winmm/winmm_private.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

struct MidiInStream {
    HMIDIIN handle = nullptr;
    const MidiInDevice *device = nullptr;
    void *state = nullptr;
    MIDIINPROC callback = nullptr; // null for CALLBACK_NULL
    DWORD_PTR instance = 0;

    // Held while a message is handed to the callback, so that once midiInStop,
    // midiInReset or midiInClose returns no callback is still running or to come.
    std::mutex lock;
    bool started = false;
    std::chrono::steady_clock::time_point startTime;

    // The byte parser, touched only by the backend's thread and under `lock`.
    unsigned char status = 0; // running status, or the system common message being read
    unsigned char data[2] = {};
    int have = 0;             // data bytes read of the message under way
    bool inExclusive = false;
};

namespace {

// Well ahead of every process at the normal 0, within rtkit's default limit (-15).
const int InputThreadNice = -10;

struct InputTable {
    std::vector<MidiInDevice> devices;
};

// Listed once, at the first midiIn call, and kept for the life of the process:
// the program numbers its Input Device menu by these ids.
InputTable &Table()
{
    static InputTable table;
    static std::once_flag listed;
    std::call_once(listed, [] {
        const MidiInBackend *replacement = ReplacementInputs();
        (replacement ? replacement : &PortsInBackend)->listDevices(table.devices);
    });
    return table;
}

std::mutex HandlesLock; // guards the two below
std::map<uintptr_t, std::shared_ptr<MidiInStream>> Open;
uintptr_t NextHandle = 0x4900; // never used twice, so a closed handle stays invalid

std::shared_ptr<MidiInStream> Find(HMIDIIN handle)
{
    std::lock_guard<std::mutex> lock(HandlesLock);
    auto it = Open.find((uintptr_t)handle);
    return it == Open.end() ? nullptr : it->second;
}

// Data bytes after a status; -1 for what starts no short message.
int DataBytes(unsigned char status)
{
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
    case 0xC0: case 0xD0: return 1;
    }
    switch (status) {
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    case 0xF6: return 0;
    }
    return -1;
}

void Deliver(MidiInStream &stream, unsigned char status, const unsigned char *data, int count)
{
    if (!stream.started || !stream.callback)
        return;
    DWORD packed = status;
    for (int i = 0; i < count; i++)
        packed |= (DWORD)data[i] << (8 * (i + 1));
    auto elapsed = std::chrono::steady_clock::now() - stream.startTime;
    DWORD stamp = (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    stream.callback(stream.handle, MIM_DATA, stream.instance, packed, stamp);
}

void ParseByte(MidiInStream &s, unsigned char byte)
{
    if (byte >= 0xF8) {
        // Real-time bytes may come between any two bytes and disturb nothing.
        if (byte != 0xF9 && byte != 0xFD)
            Deliver(s, byte, nullptr, 0);
        return;
    }
    if (byte >= 0x80) {
        s.inExclusive = byte == 0xF0;
        s.have = 0;
        int need = DataBytes(byte);
        s.status = need < 0 ? 0 : byte;
        if (need == 0) {
            Deliver(s, byte, nullptr, 0);
            s.status = 0;
        }
        return;
    }
    if (s.inExclusive || !s.status)
        return; // system exclusive data has no short message; stray data bytes are dropped
    s.data[s.have++] = byte;
    if (s.have < DataBytes(s.status))
        return;
    Deliver(s, s.status, s.data, s.have);
    s.have = 0;
    if (s.status >= 0xF0)
        s.status = 0; // system common messages leave no running status
}

MMRESULT Stop(HMIDIIN handle, bool forget)
{
    std::shared_ptr<MidiInStream> stream = Find(handle);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(stream->lock);
    stream->started = false;
    if (forget) {
        stream->status = 0;
        stream->have = 0;
        stream->inExclusive = false;
    }
    return MMSYSERR_NOERROR;
}

void Notify(const MidiInStream &stream, UINT message)
{
    if (stream.callback)
        stream.callback(stream.handle, message, stream.instance, 0, 0);
}

} // namespace

void MidiInReceive(MidiInStream *stream, const unsigned char *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(stream->lock);
    for (size_t i = 0; i < length; i++)
        ParseByte(*stream, bytes[i]);
}

extern "C" {

UINT WINAPI midiInGetNumDevs(void)
{
    return (UINT)Table().devices.size();
}

MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR uDeviceID, LPMIDIINCAPSA pmic, UINT cbmic)
{
    InputTable &table = Table();
    if (uDeviceID >= table.devices.size())
        return MMSYSERR_BADDEVICEID;
    if (!pmic)
        return MMSYSERR_INVALPARAM;
    MIDIINCAPSA caps;
    memset(&caps, 0, sizeof caps);
    caps.wMid = 0xFFFF; // no registered manufacturer or product
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    snprintf(caps.szPname, sizeof caps.szPname, "%s", table.devices[uDeviceID].name.c_str());
    memcpy(pmic, &caps, cbmic < sizeof caps ? cbmic : sizeof caps);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                           DWORD fdwOpen)
{
    if (!phmi)
        return MMSYSERR_INVALPARAM;
    *phmi = nullptr;
    // A function or no callback: window, thread and event callbacks are not offered.
    DWORD type = fdwOpen & CALLBACK_TYPEMASK;
    if ((type != CALLBACK_FUNCTION && type != CALLBACK_NULL) || (fdwOpen & ~CALLBACK_TYPEMASK) != 0)
        return MMSYSERR_INVALFLAG;
    if (type == CALLBACK_FUNCTION && !dwCallback)
        return MMSYSERR_INVALPARAM;
    InputTable &table = Table();
    if (uDeviceID >= table.devices.size())
        return MMSYSERR_BADDEVICEID;
    const MidiInDevice *device = &table.devices[uDeviceID];

    auto stream = std::make_shared<MidiInStream>();
    stream->device = device;
    stream->callback = type == CALLBACK_FUNCTION ? (MIDIINPROC)dwCallback : nullptr;
    stream->instance = dwInstance;
    {
        // Held across the backend's open, so two threads cannot both open one device.
        std::lock_guard<std::mutex> lock(HandlesLock);
        for (auto &entry : Open)
            if (entry.second->device == device)
                return MMSYSERR_ALLOCATED;
        stream->handle = (HMIDIIN)NextHandle;
        MMRESULT result = device->backend->open(device->index, stream.get(), &stream->state);
        if (result != MMSYSERR_NOERROR)
            return result;
        Open[NextHandle++] = stream;
    }
    *phmi = stream->handle;
    Notify(*stream, MIM_OPEN);
    // The thread that opens an input is the one that plays what comes in (the
    // callback posts to its window). A build or a game beside the program must
    // not keep it from the processor for a scheduler's slice: a nice level below
    // theirs wakes it at once. It spends little (a quarter of a core under a
    // flood of 10,000 messages a second).
    RequestHigherPriorityForThisThread(InputThreadNice);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStart(HMIDIIN hmi)
{
    std::shared_ptr<MidiInStream> stream = Find(hmi);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(stream->lock);
    if (!stream->started) {
        // Time stamps count from here; a second start leaves them running.
        stream->started = true;
        stream->startTime = std::chrono::steady_clock::now();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStop(HMIDIIN hmi)
{
    return Stop(hmi, false);
}

// No buffers are ever queued (system exclusive is not offered), so a reset is a
// stop that also forgets a message half received.
MMRESULT WINAPI midiInReset(HMIDIIN hmi)
{
    return Stop(hmi, true);
}

MMRESULT WINAPI midiInClose(HMIDIIN hmi)
{
    std::shared_ptr<MidiInStream> stream;
    {
        std::lock_guard<std::mutex> lock(HandlesLock);
        auto it = Open.find((uintptr_t)hmi);
        if (it == Open.end())
            return MMSYSERR_INVALHANDLE;
        stream = it->second;
        Open.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(stream->lock);
        stream->started = false;
    }
    stream->device->backend->close(stream->state);
    Notify(*stream, MIM_CLOSE);
    return MMSYSERR_NOERROR;
}

} // extern "C"
