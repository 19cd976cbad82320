// Multimedia work begun as the process starts (internal/prepare.h).
//
// The program builds its menu of MIDI devices and opens its output before its
// window shows. Listing the system's ports asks JACK whether a server runs,
// which with JACK 1 starts a `jackd -l` process (some 4 ms of waiting), and the
// synthesizer's worker first loads FluidSynth and the forty libraries it needs
// (7 ms, holding the dynamic loader's lock, which the window's own show then
// waited for). Both are done here while Qt connects to the display; the
// program's own calls then find the device tables listed and the library loaded.
#include "internal/prepare.h"
#include "winmm/winmm_private.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::thread PrepareMultimedia()
{
    return std::thread([] {
        // The tables are listed once per process, whichever thread asks first.
        midiOutGetNumDevs();
        midiInGetNumDevs();
        // The output opens on the window's thread as the window is created;
        // loading its library there would make the window wait.
        if (!TestDevicesWanted())
            PreloadPulseLibrary();
        // The menu waited for the tables; nothing waits for the library before
        // the window shows, so its load yields to the window's own work.
        setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 5);
        if (!TestDevicesWanted() && !FindSoundfont().empty())
            PreloadFluidLibrary();
    });
}
