// Multimedia work begun as the process starts (internal/prepare.h).
//
// The program builds its menu of MIDI devices before its window shows.
// Listing the system's ports asks JACK whether a server runs, which with
// JACK 1 starts a `jackd -l` process (some 4 ms of waiting): done here while
// Qt connects to the display, the program's own calls find the tables listed.
// PulseAudio's client library is loaded next: the synthesizer's output opens
// on the window's thread as the window is created and finds it loaded.
//
// FluidSynth is not loaded here. Its forty libraries take 7-13 ms of a
// processor with the dynamic loader's lock held, and every dlopen and thread
// creation of the window's thread waits for that lock: loaded beside Qt's
// start, it made the keyboard show 6-12 ms later, on two processors. The
// synthesizer's worker loads it as the output opens, when the window's thread
// has no more libraries to load nor threads to create (synth.cpp).
#include "internal/prepare.h"
#include "winmm/winmm_private.h"

std::thread PrepareMultimedia()
{
    return std::thread([] {
        // The tables are listed once per process, whichever thread asks first.
        midiOutGetNumDevs();
        midiInGetNumDevs();
        if (!ReplacementOutputs()) {
            PreloadPipeWireLibrary();
            PreloadPulseLibrary();
        }
    });
}
