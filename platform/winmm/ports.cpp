// The system's MIDI output ports through RtMidi: devices 0..n-1, from every
// RtMidi API that works here (ALSA sequencer; JACK when a server runs).
#include "winmm/winmm_private.h"

#include <rtmidi/RtMidi.h>

#include <dlfcn.h>
#include <unistd.h>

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
// loaded by RtMidi) directly tells whether a server runs without either.
bool JackServerRuns()
{
    setenv("JACK_NO_START_SERVER", "1", 1);
    void *jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!jack)
        jack = dlopen("libjack.so.0", RTLD_NOW);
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

bool ApiAvailable(RtMidi::Api api)
{
    switch (api) {
    case RtMidi::LINUX_ALSA: return access("/dev/snd/seq", R_OK | W_OK) == 0;
    case RtMidi::UNIX_JACK: return JackServerRuns();
    case RtMidi::RTMIDI_DUMMY: return false;
    default: return true;
    }
}

std::unique_ptr<RtMidiOut> Lister(RtMidi::Api api)
{
    try {
        return std::unique_ptr<RtMidiOut>(new RtMidiOut(api, "Velorin"));
    } catch (const RtMidiError &) {
        return nullptr;
    }
}

void ListDevices(std::vector<MidiOutDevice> &devices)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
        if (!ApiAvailable(api))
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

// Ports come and go while the list stays as it was at start: the open finds the
// port again by its name, so a port that moved still opens and one that went away fails.
MMRESULT Open(int index, void **state)
{
    const Port &port = Ports[index];
    std::unique_ptr<RtMidiOut> out;
    try {
        out.reset(new RtMidiOut(port.api, "Velorin"));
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
    *state = out.release();
    return MMSYSERR_NOERROR;
}

void Send(void *state, const unsigned char *bytes, int length, DWORD)
{
    try {
        static_cast<RtMidiOut *>(state)->sendMessage(bytes, (size_t)length);
    } catch (const RtMidiError &) {
    }
}

void Close(void *state)
{
    delete static_cast<RtMidiOut *>(state);
}

} // namespace

const MidiOutBackend PortsBackend = {"ports", ListDevices, MapperDevice, Open, Send, nullptr, Close};
