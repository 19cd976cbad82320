// The system's MIDI output ports through RtMidi: devices 0..n-1, from every
// RtMidi API that works here (ALSA sequencer; JACK when a server runs).
#include "winmm/winmm_private.h"

#include <rtmidi/RtMidi.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

struct Port {
    RtMidi::Api api;
    unsigned number; // RtMidi's port number within its API, as listed
    std::string name;
};

std::vector<Port> Ports;

// RtMidi reports its errors on standard error and then throws; the throw is what
// we act on, the text would only repeat what the device table already shows.
void QuietRtMidiError(RtMidiError::Type, const std::string &, void *)
{
}

// JACK's client library starts a server when none runs unless told not to, and
// RtMidi writes a warning for every API it cannot reach. Asking libjack (already
// loaded by RtMidi) directly tells whether a server runs without either. The open
// option says not to start one: the environment is left alone, since other
// threads may be reading it.
bool JackServerRuns()
{
    // RTLD_NOW here would bind all of the loaded library at once.
    void *jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!jack)
        jack = dlopen("libjack.so.0", RTLD_LAZY);
    if (!jack)
        return false;
    typedef void *(*OpenFunction)(const char *, int, int *, ...);
    typedef int (*CloseFunction)(void *);
    typedef void (*SetMessageFunction)(void (*)(const char *));
    auto open = (OpenFunction)dlsym(jack, "jack_client_open");
    auto close = (CloseFunction)dlsym(jack, "jack_client_close");
    auto setError = (SetMessageFunction)dlsym(jack, "jack_set_error_function");
    auto setInfo = (SetMessageFunction)dlsym(jack, "jack_set_info_function");
    if (!open || !close)
        return false;
    static void (*const quiet)(const char *) = [](const char *) {};
    if (setError)
        setError(quiet);
    if (setInfo)
        setInfo(quiet);
    const int JackNoStartServer = 0x01;
    int status = 0;
    void *client = open("velorin-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    close(client);
    return true;
}

std::unique_ptr<RtMidiOut> Lister(RtMidi::Api api)
{
    try {
        return std::unique_ptr<RtMidiOut>(NewRtMidiOut(api, "Velorin"));
    } catch (const RtMidiError &) {
        return nullptr;
    }
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
        if (!PortApiReachable(api))
            continue;
        std::unique_ptr<RtMidiOut> lister = Lister(api);
        if (!lister)
            continue;
        lister->setErrorCallback(QuietRtMidiError);
        try {
            unsigned count = lister->getPortCount();
            for (unsigned i = 0; i < count; i++) {
                std::string name = lister->getPortName(i);
                if (name.empty())
                    continue;
                devices.push_back({&PortsBackend, (int)Ports.size(), name, MOD_MIDIPORT, 0});
                Ports.push_back({api, i, name});
            }
        } catch (const RtMidiError &) {
        }
    }
}

bool MapperDevice(MidiOutDevice &)
{
    return false;
}

struct OpenPort {
    std::unique_ptr<RtMidiOut> out;
    std::string name;
    std::chrono::steady_clock::time_point checked;
    bool gone = false;
};

// How long a look at the port list holds: a send costs no lookup, and a port
// that went away is noticed within this time.
const std::chrono::milliseconds PresenceInterval(50);

// Ports come and go while the list stays as it was at start: the open finds the
// port again by its name, so a port that moved still opens and one that went away fails.
MMRESULT Open(int index, void **state)
{
    const Port &port = Ports[index];
    // RtMidi's JACK port crashes when its client found no server: the server may
    // have gone since the list was made.
    if (!PortApiReachable(port.api))
        return MIDIERR_NODEVICE;
    std::unique_ptr<RtMidiOut> out;
    try {
        out.reset(NewRtMidiOut(port.api, "Velorin"));
        if (!out)
            return MIDIERR_NODEVICE;
        out->setErrorCallback(QuietRtMidiError);
        unsigned count = out->getPortCount();
        unsigned number = port.number;
        if (number >= count || out->getPortName(number) != port.name) {
            number = count;
            for (unsigned i = 0; i < count; i++)
                if (out->getPortName(i) == port.name)
                    number = i;
        }
        if (number >= count)
            return MIDIERR_NODEVICE;
        out->openPort(number, "Velorin Output");
        if (!out->isPortOpen())
            return MMSYSERR_ALLOCATED;
    } catch (const RtMidiError &) {
        return MMSYSERR_ERROR;
    }
    OpenPort *open = new OpenPort;
    open->out = std::move(out);
    open->name = port.name;
    open->checked = std::chrono::steady_clock::now();
    *state = open;
    return MMSYSERR_NOERROR;
}

void Send(void *state, const unsigned char *bytes, int length, DWORD)
{
    OpenPort *open = static_cast<OpenPort *>(state);
    try {
        open->out->sendMessage(bytes, (size_t)length);
    } catch (const RtMidiError &) {
        open->gone = true;
    }
}

// RtMidi sends into a port that lost its other end without a word: the port
// list tells whether the receiver (an unplugged keyboard, a closed program) is
// still there. Once gone, the port stays gone for this handle.
MMRESULT Present(void *state)
{
    OpenPort *open = static_cast<OpenPort *>(state);
    auto now = std::chrono::steady_clock::now();
    if (!open->gone && now - open->checked >= PresenceInterval) {
        open->checked = now;
        bool found = false;
        try {
            unsigned count = open->out->getPortCount();
            for (unsigned i = 0; i < count && !found; i++)
                found = open->out->getPortName(i) == open->name;
        } catch (const RtMidiError &) {
        }
        open->gone = !found;
    }
    return open->gone ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

void Close(void *state)
{
    delete static_cast<OpenPort *>(state);
}

} // namespace

bool PortApiReachable(int api)
{
    switch (api) {
    case RtMidi::LINUX_ALSA: return access("/dev/snd/seq", R_OK | W_OK) == 0;
    case RtMidi::UNIX_JACK: return JackServerRuns();
    case RtMidi::RTMIDI_DUMMY: return false;
    default: return true;
    }
}

const MidiOutBackend PortsBackend = {"ports", ListDevices, MapperDevice, Open, Send, nullptr, Close, Present};
