// PipeWire's client library, opened when the built-in synthesizer's output first
// opens, not with the program: a system without it (or with PulseAudio only)
// still starts, and the synthesizer plays through the next output of the table.
//
// Each PipeWire function the layer calls is defined here under its own name and
// forwards to the library, opened at the first call. Where the library cannot be
// opened, the calls answer as PipeWire answers a failure (a null object, a
// negative result), so the output fails to open as it does when no server runs.
// No notice is given for a missing library: PipeWire is one server of several,
// and the PulseAudio output after it serves PipeWire's desktops too.
//
// The rest of the API the output uses (a core's methods, a loop's invoke, the
// format's builder) is inline in the headers and calls through the objects.
#include "winmm/library_forward.h"
#include "winmm/winmm_private.h"

#include <pipewire/pipewire.h>

#include <dlfcn.h>

#ifndef VELORIN_PIPEWIRE_LIBRARY
#define VELORIN_PIPEWIRE_LIBRARY "libpipewire-0.3.so.0"
#endif

namespace {

void *Library()
{
    static void *library = dlopen(VELORIN_PIPEWIRE_LIBRARY, RuntimeLibraryFlags);
    return library;
}

template <typename Function> Function *Find(const char *name)
{
    return FindIn<Function>(Library(), name);
}

} // namespace

void PreloadPipeWireLibrary()
{
    // Kept for the life of the process, as Library() keeps its own handle.
    dlopen(VELORIN_PIPEWIRE_LIBRARY, RuntimeLibraryFlags);
}

bool PipeWireLibraryPresent()
{
    return Library() != nullptr;
}

FORWARD_VOID(pw_init, (int *argc, char **argv[]), (argc, argv))

FORWARD(struct pw_thread_loop *, pw_thread_loop_new, nullptr, (const char *name, const struct spa_dict *props),
        (name, props))
FORWARD_VOID(pw_thread_loop_destroy, (struct pw_thread_loop * loop), (loop))
FORWARD(struct pw_loop *, pw_thread_loop_get_loop, nullptr, (struct pw_thread_loop * loop), (loop))
FORWARD(int, pw_thread_loop_start, -1, (struct pw_thread_loop * loop), (loop))
FORWARD_VOID(pw_thread_loop_stop, (struct pw_thread_loop * loop), (loop))
FORWARD_VOID(pw_thread_loop_lock, (struct pw_thread_loop * loop), (loop))
FORWARD_VOID(pw_thread_loop_unlock, (struct pw_thread_loop * loop), (loop))
FORWARD(int, pw_thread_loop_timed_wait, -1, (struct pw_thread_loop * loop, int wait_max_sec), (loop, wait_max_sec))
FORWARD_VOID(pw_thread_loop_signal, (struct pw_thread_loop * loop, bool wait_for_accept), (loop, wait_for_accept))

FORWARD(struct pw_properties *, pw_properties_new_dict, nullptr, (const struct spa_dict *dict), (dict))

FORWARD(struct pw_context *, pw_context_new, nullptr,
        (struct pw_loop * main_loop, struct pw_properties *props, size_t user_data_size),
        (main_loop, props, user_data_size))
FORWARD_VOID(pw_context_destroy, (struct pw_context * context), (context))
FORWARD(struct pw_core *, pw_context_connect, nullptr,
        (struct pw_context * context, struct pw_properties *properties, size_t user_data_size),
        (context, properties, user_data_size))
FORWARD(int, pw_core_disconnect, -1, (struct pw_core * core), (core))

FORWARD(struct pw_stream *, pw_stream_new, nullptr,
        (struct pw_core * core, const char *name, struct pw_properties *props), (core, name, props))
FORWARD_VOID(pw_stream_destroy, (struct pw_stream * stream), (stream))
FORWARD_VOID(pw_stream_add_listener,
             (struct pw_stream * stream, struct spa_hook *listener, const struct pw_stream_events *events,
              void *data),
             (stream, listener, events, data))
FORWARD(int, pw_stream_connect, -1,
        (struct pw_stream * stream, enum pw_direction direction, uint32_t target_id, enum pw_stream_flags flags,
         const struct spa_pod **params, uint32_t n_params),
        (stream, direction, target_id, flags, params, n_params))
FORWARD(struct pw_buffer *, pw_stream_dequeue_buffer, nullptr, (struct pw_stream * stream), (stream))
FORWARD(int, pw_stream_queue_buffer, -1, (struct pw_stream * stream, struct pw_buffer *buffer), (stream, buffer))
FORWARD(int, pw_stream_set_active, -1, (struct pw_stream * stream, bool active), (stream, active))
