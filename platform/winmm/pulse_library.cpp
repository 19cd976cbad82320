// PulseAudio's client library is loaded when the built-in synthesizer's output
// first opens, not with the program: with the libraries it needs (its common
// part, libsndfile and its codecs, ...) and RtMidi's it made the start reach
// main() some 5 ms later. The device listing's thread loads it ahead of the
// output's open (PreloadPulseLibrary), so the window's thread does not wait
// for the load.
//
// Each PulseAudio function the layer calls is defined here under its own name
// and forwards to the library, opened at the first call. Where the library
// cannot be opened, the calls answer as PulseAudio answers a failure (a null
// object, a negative result), so the output fails to open as it does when no
// server runs, and one notice says what is missing.
#include "winmm/library_forward.h"
#include "winmm/winmm_private.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#ifndef VELORIN_PULSE_LIBRARY
#define VELORIN_PULSE_LIBRARY "libpulse.so.0"
#endif

namespace {

void *Library()
{
    static void *library = OpenRuntimeLibrary(VELORIN_PULSE_LIBRARY, "pulse-library",
                                              std::string("the PulseAudio library ") + VELORIN_PULSE_LIBRARY +
                                                  " could not be loaded; install the Debian package libpulse0 "
                                                  "to hear the built-in synthesizer through a sound server");
    return library;
}

template <typename Function> Function *Find(const char *name)
{
    return FindIn<Function>(Library(), name);
}

} // namespace

void PreloadPulseLibrary()
{
    // Kept for the life of the process, as Library() keeps its own handle.
    dlopen(VELORIN_PULSE_LIBRARY, RuntimeLibraryFlags);
}

FORWARD(pa_threaded_mainloop *, pa_threaded_mainloop_new, nullptr, (void), ())
FORWARD_VOID(pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
FORWARD(int, pa_threaded_mainloop_start, -1, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_stop, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_lock, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_unlock, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_wait, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_signal, (pa_threaded_mainloop * m, int wait_for_accept), (m, wait_for_accept))
FORWARD(pa_mainloop_api *, pa_threaded_mainloop_get_api, nullptr, (pa_threaded_mainloop * m), (m))
FORWARD(int, pa_threaded_mainloop_in_thread, 0, (pa_threaded_mainloop * m), (m))
FORWARD_VOID(pa_threaded_mainloop_once_unlocked,
             (pa_threaded_mainloop * m, void (*callback)(pa_threaded_mainloop *m, void *userdata), void *userdata),
             (m, callback, userdata))

FORWARD(pa_proplist *, pa_proplist_new, nullptr, (void), ())
FORWARD_VOID(pa_proplist_free, (pa_proplist * p), (p))
FORWARD(int, pa_proplist_sets, -1, (pa_proplist * p, const char *key, const char *value), (p, key, value))

FORWARD(pa_context *, pa_context_new_with_proplist, nullptr,
        (pa_mainloop_api * mainloop, const char *name, const pa_proplist *proplist), (mainloop, name, proplist))
FORWARD_VOID(pa_context_unref, (pa_context * c), (c))
FORWARD(int, pa_context_connect, -1,
        (pa_context * c, const char *server, pa_context_flags_t flags, const pa_spawn_api *api),
        (c, server, flags, api))
FORWARD_VOID(pa_context_disconnect, (pa_context * c), (c))
FORWARD(pa_context_state_t, pa_context_get_state, PA_CONTEXT_FAILED, (const pa_context *c), (c))
FORWARD_VOID(pa_context_set_state_callback, (pa_context * c, pa_context_notify_cb_t cb, void *userdata),
             (c, cb, userdata))
FORWARD(pa_operation *, pa_context_get_server_info, nullptr,
        (pa_context * c, pa_server_info_cb_t cb, void *userdata), (c, cb, userdata))
FORWARD_VOID(pa_operation_unref, (pa_operation * o), (o))

FORWARD(pa_stream *, pa_stream_new_with_proplist, nullptr,
        (pa_context * c, const char *name, const pa_sample_spec *ss, const pa_channel_map *map, pa_proplist *p),
        (c, name, ss, map, p))
FORWARD_VOID(pa_stream_unref, (pa_stream * s), (s))
FORWARD(int, pa_stream_connect_playback, -1,
        (pa_stream * s, const char *dev, const pa_buffer_attr *attr, pa_stream_flags_t flags,
         const pa_cvolume *volume, pa_stream *sync_stream),
        (s, dev, attr, flags, volume, sync_stream))
FORWARD(int, pa_stream_disconnect, -1, (pa_stream * s), (s))
FORWARD(pa_stream_state_t, pa_stream_get_state, PA_STREAM_FAILED, (const pa_stream *p), (p))
FORWARD_VOID(pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void *userdata),
             (s, cb, userdata))
FORWARD_VOID(pa_stream_set_write_callback, (pa_stream * p, pa_stream_request_cb_t cb, void *userdata),
             (p, cb, userdata))
FORWARD_VOID(pa_stream_set_underflow_callback, (pa_stream * p, pa_stream_notify_cb_t cb, void *userdata),
             (p, cb, userdata))
FORWARD(const pa_buffer_attr *, pa_stream_get_buffer_attr, nullptr, (pa_stream * s), (s))
FORWARD(pa_operation *, pa_stream_set_buffer_attr, nullptr,
        (pa_stream * s, const pa_buffer_attr *attr, pa_stream_success_cb_t cb, void *userdata),
        (s, attr, cb, userdata))
FORWARD(size_t, pa_stream_writable_size, (size_t)-1, (const pa_stream *p), (p))
FORWARD(int, pa_stream_begin_write, -1, (pa_stream * p, void **data, size_t *nbytes), (p, data, nbytes))
FORWARD(int, pa_stream_cancel_write, -1, (pa_stream * p), (p))
FORWARD(int, pa_stream_write, -1,
        (pa_stream * p, const void *data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset,
         pa_seek_mode_t seek),
        (p, data, nbytes, free_cb, offset, seek))
FORWARD(pa_operation *, pa_stream_cork, nullptr, (pa_stream * s, int b, pa_stream_success_cb_t cb, void *userdata),
        (s, b, cb, userdata))
FORWARD(pa_operation *, pa_stream_flush, nullptr, (pa_stream * s, pa_stream_success_cb_t cb, void *userdata),
        (s, cb, userdata))
