// The MIDI output functions: the device table, the handles, and the unpacking
// of short messages. Backends do the playing (winmm_private.h).
#include "winmm/winmm_private.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

struct DeviceTable {
    std::vector<MidiOutDevice> devices; // 0..n-1
    MidiOutDevice mapper;
    bool hasMapper = false;
};

// Listed once, at the first midiOut call, and kept as it is for the life of the
// process: the program numbers its menu by these ids.
DeviceTable &Table()
{
    static DeviceTable table;
    static std::once_flag listed;
    std::call_once(listed, [] {
        static const MidiOutBackend *const Real[] = {&PortsBackend, &SynthBackend};
        const MidiOutBackend *replacement = ReplacementOutputs();
        const MidiOutBackend *const *backends = replacement ? &replacement : Real;
        size_t count = replacement ? 1 : 2;
        for (size_t i = 0; i < count; i++) {
            backends[i]->listDevices(table.devices);
            if (!table.hasMapper && backends[i]->mapperDevice(table.mapper))
                table.hasMapper = true;
        }
    });
    return table;
}

struct OpenDevice {
    const MidiOutDevice *device;
    void *state;
    unsigned char runningStatus = 0;
    uint8_t sounding[16][128] = {}; // notes the device was told to start and not yet to stop
};

// Any thread may call midiOut* (MIDI input brings a second one): the open
// devices, their running status and sounding notes, and the backends' send and
// close are all reached under this lock.
std::mutex OpenLock;

// Handles are numbers that are never used twice, so a closed handle stays invalid.
std::map<uintptr_t, OpenDevice> OpenDevices;
uintptr_t NextHandle = 0x4D00;

const MidiOutDevice *FindDevice(UINT_PTR id)
{
    DeviceTable &table = Table();
    if (id == (UINT_PTR)MIDI_MAPPER || id == (UINT_PTR)-1)
        return table.hasMapper ? &table.mapper : nullptr;
    if (id < table.devices.size())
        return &table.devices[id];
    return nullptr;
}

OpenDevice *FindOpen(HMIDIOUT hmo)
{
    auto it = OpenDevices.find((uintptr_t)hmo);
    return it == OpenDevices.end() ? nullptr : &it->second;
}

// Bytes in a message with this status; 0 for what a short message cannot carry.
int MessageLength(unsigned char status)
{
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
    case 0xC0: case 0xD0: return 2;
    }
    switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    }
    return 0; // system exclusive and undefined statuses
}

void Send(OpenDevice &open, const unsigned char *bytes, int length, DWORD packed)
{
    unsigned char kind = bytes[0] & 0xF0, channel = bytes[0] & 0x0F;
    if (kind == 0x90 && length == 3)
        open.sounding[channel][bytes[1] & 0x7F] = bytes[2] != 0;
    else if (kind == 0x80 && length == 3)
        open.sounding[channel][bytes[1] & 0x7F] = 0;
    else if (kind == 0xB0 && length == 3 && bytes[1] == 123)
        memset(open.sounding[channel], 0, sizeof open.sounding[channel]);
    open.device->backend->send(open.state, bytes, length, packed);
}

DWORD Pack(const unsigned char *bytes, int length)
{
    DWORD value = 0;
    for (int i = 0; i < length; i++)
        value |= (DWORD)bytes[i] << (8 * i);
    return value;
}

} // namespace

extern "C" {

UINT WINAPI midiOutGetNumDevs(void)
{
    return (UINT)Table().devices.size();
}

MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR uDeviceID, LPMIDIOUTCAPSA pmoc, UINT cbmoc)
{
    const MidiOutDevice *device = FindDevice(uDeviceID);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    if (!pmoc)
        return MMSYSERR_INVALPARAM;
    MIDIOUTCAPSA caps;
    memset(&caps, 0, sizeof caps);
    caps.wMid = 0xFFFF; // no registered manufacturer or product
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    snprintf(caps.szPname, sizeof caps.szPname, "%s", device->name.c_str());
    caps.wTechnology = device->technology;
    caps.wVoices = device->voices;
    caps.wNotes = device->voices;
    caps.wChannelMask = 0xFFFF;
    memcpy(pmoc, &caps, cbmoc < sizeof caps ? cbmoc : sizeof caps);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                            DWORD fdwOpen)
{
    (void)dwCallback;
    (void)dwInstance;
    if (!phmo)
        return MMSYSERR_INVALPARAM;
    *phmo = nullptr;
    // Only CALLBACK_NULL is offered: the output never reports back.
    if ((fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_NULL || (fdwOpen & ~CALLBACK_TYPEMASK) != 0)
        return MMSYSERR_INVALFLAG;
    const MidiOutDevice *device = FindDevice(uDeviceID);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    std::lock_guard<std::mutex> lock(OpenLock);
    for (auto &entry : OpenDevices)
        if (entry.second.device == device)
            return MMSYSERR_ALLOCATED;
    void *state = nullptr;
    MMRESULT result = device->backend->open(device->index, &state);
    if (result != MMSYSERR_NOERROR)
        return result;
    uintptr_t handle = NextHandle++;
    OpenDevice &open = OpenDevices[handle];
    open.device = device;
    open.state = state;
    *phmo = (HMIDIOUT)handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    std::lock_guard<std::mutex> lock(OpenLock);
    OpenDevice *open = FindOpen(hmo);
    if (!open)
        return MMSYSERR_INVALHANDLE;
    unsigned char bytes[3] = {(unsigned char)dwMsg, (unsigned char)(dwMsg >> 8), (unsigned char)(dwMsg >> 16)};
    if (bytes[0] < 0x80) {
        // Running status: the value holds only the data bytes of the last channel status.
        if (!open->runningStatus)
            return MMSYSERR_INVALPARAM;
        bytes[2] = bytes[1];
        bytes[1] = bytes[0];
        bytes[0] = open->runningStatus;
    }
    int length = MessageLength(bytes[0]);
    if (length == 0)
        return MMSYSERR_INVALPARAM;
    for (int i = 1; i < length; i++)
        bytes[i] &= 0x7F;
    // A port that went away (an unplugged device) says so; the running status
    // stays as it was, since nothing was sent.
    if (open->device->backend->present) {
        MMRESULT result = open->device->backend->present(open->state);
        if (result != MMSYSERR_NOERROR)
            return result;
    }
    if (bytes[0] < 0xF0)
        open->runningStatus = bytes[0];
    else if (bytes[0] < 0xF8)
        open->runningStatus = 0; // system common messages cancel running status
    Send(*open, bytes, length, dwMsg);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutReset(HMIDIOUT hmo)
{
    std::lock_guard<std::mutex> lock(OpenLock);
    OpenDevice *open = FindOpen(hmo);
    if (!open)
        return MMSYSERR_INVALHANDLE;
    if (open->device->backend->reset)
        open->device->backend->reset(open->state);
    // Notes the device was told to start get their own note-off, for receivers that
    // ignore All Notes Off; then All Notes Off on every channel.
    for (int channel = 0; channel < 16; channel++)
        for (int note = 0; note < 128; note++)
            if (open->sounding[channel][note]) {
                unsigned char off[3] = {(unsigned char)(0x80 | channel), (unsigned char)note, 0};
                Send(*open, off, 3, Pack(off, 3));
            }
    for (int channel = 0; channel < 16; channel++) {
        unsigned char allOff[3] = {(unsigned char)(0xB0 | channel), 123, 0};
        Send(*open, allOff, 3, Pack(allOff, 3));
    }
    open->runningStatus = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutClose(HMIDIOUT hmo)
{
    std::lock_guard<std::mutex> lock(OpenLock);
    OpenDevice *open = FindOpen(hmo);
    if (!open)
        return MMSYSERR_INVALHANDLE;
    open->device->backend->close(open->state);
    OpenDevices.erase((uintptr_t)hmo);
    return MMSYSERR_NOERROR;
}

} // extern "C"

void MidiNoticeOnce(const char *key, const std::string &text)
{
    static std::mutex mutex;
    static std::set<std::string> given;
    std::lock_guard<std::mutex> lock(mutex);
    if (given.insert(key).second) {
        fprintf(stderr, "Velorin: %s\n", text.c_str());
        fflush(stderr);
    }
}
