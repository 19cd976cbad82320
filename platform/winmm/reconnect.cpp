// Waiting for a sound server: after the desktop's server went away (a restart,
// a package update), or when the program started before any server ran.
//
// Waiting must cost nothing while nobody plays, so nothing here wakes on a
// timer. A server opens its socket in the user's runtime folder
// ($XDG_RUNTIME_DIR/pipewire-0 for PipeWire, $XDG_RUNTIME_DIR/pulse/native for
// PulseAudio and PipeWire's PulseAudio interface): the folder is watched with
// inotify, and the output is opened again as soon as a socket appears, before
// anyone plays. A server reached elsewhere (PULSE_SERVER, another folder) is
// tried again on the next note instead (synth.cpp, at most once a second).
#include "winmm/winmm_private.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A socket is bound a moment before its server listens, and PipeWire's
// PulseAudio interface answers only once PipeWire does: after a socket appears
// the output is tried again this often, for about a second, until it opens.
const int SettleTries = 10, SettleMs = 100;

std::string RuntimeFolder()
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? runtime : "/run/user/" + std::to_string(getuid());
}

} // namespace

struct ServerWatch {
    bool (*retry)(void *data) = nullptr;
    void *data = nullptr;
    int wake = -1;    // eventfd: pokes, and the stop
    int inotify = -1; // open while no output is there
    int pulseWatch = -1;
    std::string runtime;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

namespace {

void WatchPulseFolder(ServerWatch &watch)
{
    if (watch.pulseWatch < 0)
        watch.pulseWatch = inotify_add_watch(watch.inotify, (watch.runtime + "/pulse").c_str(),
                                             IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
}

// Starts watching the runtime folder (and its pulse folder, where there is one).
void StartWatching(ServerWatch &watch)
{
    if (watch.inotify >= 0)
        return;
    watch.runtime = RuntimeFolder();
    watch.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.inotify < 0)
        return;
    inotify_add_watch(watch.inotify, watch.runtime.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    watch.pulseWatch = -1;
    WatchPulseFolder(watch);
}

void StopWatching(ServerWatch &watch)
{
    if (watch.inotify >= 0)
        close(watch.inotify);
    watch.inotify = -1;
    watch.pulseWatch = -1;
}

// Whether the events read name a server's socket (or a new pulse folder, which
// is watched from now on and may already hold one).
bool SocketAppeared(ServerWatch &watch)
{
    alignas(inotify_event) char events[4096];
    bool appeared = false;
    ssize_t length;
    while ((length = read(watch.inotify, events, sizeof events)) > 0) {
        for (char *at = events; at < events + length;) {
            const inotify_event *event = reinterpret_cast<inotify_event *>(at);
            const char *name = event->len ? event->name : "";
            if (event->wd == watch.pulseWatch)
                appeared |= strcmp(name, "native") == 0;
            else if (strcmp(name, "pulse") == 0) {
                WatchPulseFolder(watch);
                appeared |= access((watch.runtime + "/pulse/native").c_str(), F_OK) == 0;
            } else
                appeared |= strcmp(name, "pipewire-0") == 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return appeared;
}

// Waits up to `ms` (-1: for ever) for a poke or a folder's event.
void Wait(ServerWatch &watch, int ms, bool &poked, bool &appeared)
{
    pollfd fds[2] = {{watch.wake, POLLIN, 0}, {watch.inotify, POLLIN, 0}};
    poked = appeared = false;
    if (poll(fds, watch.inotify >= 0 ? 2 : 1, ms) <= 0)
        return;
    uint64_t count;
    if (fds[0].revents & POLLIN)
        poked = read(watch.wake, &count, sizeof count) == sizeof count;
    if (watch.inotify >= 0 && (fds[1].revents & POLLIN))
        appeared = SocketAppeared(watch);
}

void Run(ServerWatch *watch)
{
    while (!watch->stopping) {
        bool poked, appeared;
        Wait(*watch, -1, poked, appeared);
        if (watch->stopping || (!poked && !appeared))
            continue;
        bool there = watch->retry(watch->data);
        for (int tries = 0; !there && appeared && tries < SettleTries && !watch->stopping; tries++) {
            bool again, more;
            Wait(*watch, SettleMs, again, more);
            if (!watch->stopping)
                there = watch->retry(watch->data);
        }
        if (!there && watch->inotify < 0) {
            // A server that came back between the failed try and the watch's start is seen by one more try.
            StartWatching(*watch);
            there = watch->retry(watch->data);
        }
        if (there)
            StopWatching(*watch);
    }
    StopWatching(*watch);
}

} // namespace

ServerWatch *StartServerWatch(bool (*retry)(void *data), void *data)
{
    ServerWatch *watch = new ServerWatch;
    watch->retry = retry;
    watch->data = data;
    watch->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch->thread = std::thread(Run, watch);
    return watch;
}

void PokeServerWatch(ServerWatch *watch)
{
    uint64_t one = 1;
    if (watch && write(watch->wake, &one, sizeof one) < 0) {
        // The counter is full: a poke is waiting already.
    }
}

void StopServerWatch(ServerWatch *watch)
{
    if (!watch)
        return;
    watch->stopping = true;
    PokeServerWatch(watch);
    watch->thread.join();
    close(watch->wake);
    delete watch;
}
