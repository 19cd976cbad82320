// RtMidi is loaded when the MIDI ports are first listed, not with the program:
// with JACK's client library and ALSA's, which it needs, and PulseAudio's it
// made the start reach main() some 5 ms later. The device listing runs on a
// thread of its own while Qt starts (PrepareMultimedia), so the window's thread
// does not wait for it.
//
// The layer uses RtMidi's C++ classes as declared by its header. Their inline
// members call through the objects' virtual tables, which the library fills;
// what the program itself would have linked against is defined here and
// forwards to the library: the constructors (behind NewRtMidiIn/NewRtMidiOut),
// the list of compiled APIs and the callbacks' setters, which the inline
// members call directly rather than through a virtual table. Where the library
// cannot be opened no API is listed and no port can be made, so the system's
// ports are simply absent, and one notice says what is missing.
#include "winmm/library_forward.h"
#include "winmm/winmm_private.h"

#include <rtmidi/RtMidi.h>

#include <dlfcn.h>

#include <new>

#ifndef VELORIN_RTMIDI_LIBRARY
#define VELORIN_RTMIDI_LIBRARY "librtmidi.so.6"
#endif

namespace {

void *Library()
{
    static void *library = OpenRuntimeLibrary(VELORIN_RTMIDI_LIBRARY, "rtmidi-library",
                                              std::string("the RtMidi library ") + VELORIN_RTMIDI_LIBRARY +
                                                  " could not be loaded; install the Debian package librtmidi6 "
                                                  "to reach the system's MIDI ports");
    return library;
}

// Looked up by the names the C++ compiler gives these members (the Itanium
// C++ ABI, which g++ and clang share on Linux).
template <typename Function> Function *Find(const char *name)
{
    return FindIn<Function>(Library(), name);
}

// What `new Port(arguments...)` does, with the library's constructor: the
// memory is the program's (RtMidi deletes its objects through their virtual
// destructor, with the same operator delete), an exception the constructor
// throws reaches the caller as it would from a linked library.
template <typename Port, typename... Arguments>
Port *Construct(void (*constructor)(Port *, Arguments...), Arguments... arguments)
{
    if (!constructor)
        return nullptr;
    void *memory = ::operator new(sizeof(Port));
    try {
        constructor(static_cast<Port *>(memory), arguments...);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
    return static_cast<Port *>(memory);
}

} // namespace

RtMidiOut *NewRtMidiOut(int api, const std::string &client)
{
    static auto *constructor = Find<void(RtMidiOut *, RtMidi::Api, const std::string &)>(
        "_ZN9RtMidiOutC1EN6RtMidi3ApiERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    return Construct<RtMidiOut, RtMidi::Api, const std::string &>(constructor, (RtMidi::Api)api, client);
}

RtMidiIn *NewRtMidiIn(int api, const std::string &client)
{
    static auto *constructor = Find<void(RtMidiIn *, RtMidi::Api, const std::string &, unsigned)>(
        "_ZN8RtMidiInC1EN6RtMidi3ApiERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEj");
    // RtMidi's own default for the queue of messages read without a callback.
    const unsigned queueSizeLimit = 100;
    return Construct<RtMidiIn, RtMidi::Api, const std::string &, unsigned>(constructor, (RtMidi::Api)api, client,
                                                                          queueSizeLimit);
}

void RtMidi::getCompiledApi(std::vector<RtMidi::Api> &apis) throw()
{
    static auto *list = Find<void(std::vector<RtMidi::Api> &)>("_ZN6RtMidi14getCompiledApiERSt6vectorINS_3ApiESaIS1_EE");
    apis.clear();
    if (list)
        list(apis);
}

void MidiApi::setErrorCallback(RtMidiErrorCallback errorCallback, void *userData)
{
    static auto *set = Find<void(MidiApi *, RtMidiErrorCallback, void *)>(
        "_ZN7MidiApi16setErrorCallbackEPFvN11RtMidiError4TypeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPvESA_");
    if (set)
        set(this, errorCallback, userData);
}

void MidiInApi::setCallback(RtMidiIn::RtMidiCallback callback, void *userData)
{
    static auto *set = Find<void(MidiInApi *, RtMidiIn::RtMidiCallback, void *)>(
        "_ZN9MidiInApi11setCallbackEPFvdPSt6vectorIhSaIhEEPvES4_");
    if (set)
        set(this, callback, userData);
}
