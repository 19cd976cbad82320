// The built-in synthesizer's sound as a PipeWire stream of our own, where the
// desktop's sound server is PipeWire.
//
// Through PipeWire's PulseAudio interface a stream never gets a quantum below
// 256 frames and a target length of three of them (16 ms at 48 kHz). A native
// stream asks the graph for the quantum it wants (node.latency); a thread of
// ours renders a little ahead, and each cycle takes what is ready. When
// the synthesizer is idle the stream is set inactive, so nothing wakes for
// silence; the next message activates it again.
//
// It is tried only where the desktop's PulseAudio server names itself PipeWire:
// where PipeWire is merely installed, connecting to its socket can start it
// (systemd socket activation) beside the PulseAudio server that owns the sound
// card.
#include "winmm/winmm_private.h"

#include <pipewire/pipewire.h>
#include <pulse/pulseaudio.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Frames per graph cycle we ask for. VELORIN_PIPEWIRE_LATENCY=<frames>
// overrides it, for benchmarks.
int LatencyFrames = 128;
const int ChunkFrames = 256; // rendered at a time into the scratch planes

// Frames rendered ahead of the graph, by a thread of our own: a cycle answered
// from what is ready does not wait for the synthesizer, and a render thread
// held back by the machine for less than this is not heard.
// VELORIN_PIPEWIRE_AHEAD=<frames> overrides it, for benchmarks.
int AheadFrames = 256;
const uint64_t RingFrames = 8192; // a power of two

struct PipeWireStream {
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *stream = nullptr;
    spa_hook coreListener{}, streamListener{};
    SynthAudio *audio = nullptr;
    uint32_t rate = 48000;
    int syncSeq = -1;
    bool synced = false, failed = false; // loop thread, under its lock
    std::atomic<uint64_t> wakes{0}; // changed under the loop's lock
    std::atomic<int> lastFrames{0};
    std::atomic<int> underruns{0};
    // The ring: written by the render thread, read by the graph's thread.
    float ring[2 * RingFrames];
    std::atomic<uint64_t> written{0}, read{0};
    std::atomic<bool> idle{false}, stopping{false};
    sem_t due; // posted after each cycle and on a wake
    std::thread renderer;
    float left[ChunkFrames], right[ChunkFrames];
};

void CoreInfo(void *data, const pw_core_info *info)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    const char *rate = info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
    if (rate && atoi(rate) >= 22050 && atoi(rate) <= 96000)
        pw.rate = (uint32_t)atoi(rate);
}

void CoreDone(void *data, uint32_t id, int seq)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    if (id == PW_ID_CORE && seq == pw.syncSeq) {
        pw.synced = true;
        pw_thread_loop_signal(pw.loop, false);
    }
}

void CoreError(void *data, uint32_t id, int, int, const char *)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    if (id == PW_ID_CORE) {
        pw.failed = true;
        pw_thread_loop_signal(pw.loop, false);
    }
}

// Tops the ring up to a cycle and AheadFrames; at an idle synthesizer, sets the
// stream inactive and waits for a wake.
void Render(PipeWireStream &pw)
{
    while (!pw.stopping) {
        sem_wait(&pw.due);
        uint64_t target = (uint64_t)(pw.lastFrames.load() + AheadFrames);
        while (!pw.idle && !pw.stopping) {
            uint64_t at = pw.written.load(std::memory_order_relaxed), level = at - pw.read.load();
            if (level >= target)
                break;
            int n = (int)std::min<uint64_t>({ChunkFrames, target - level});
            uint64_t wakes = pw.wakes.load();
            if (!RenderSynthAudio(pw.audio, pw.left, pw.right, n)) {
                // Idle, unless a message has woken us since.
                pw_thread_loop_lock(pw.loop);
                if (pw.wakes.load() == wakes && pw.stream) {
                    pw.idle = true;
                    pw_stream_set_active(pw.stream, false);
                }
                pw_thread_loop_unlock(pw.loop);
            }
            for (int i = 0; i < n; i++) {
                float *frame = pw.ring + 2 * ((at + i) & (RingFrames - 1));
                frame[0] = pw.left[i];
                frame[1] = pw.right[i];
            }
            pw.written.store(at + n, std::memory_order_release);
        }
    }
}

// The graph's real-time thread asks for the next cycle's sound: what the
// render thread has ready, which it then tops up.
void Process(void *data)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(pw.stream);
    if (!buffer)
        return;
    spa_data &plane = buffer->buffer->datas[0];
    float *out = static_cast<float *>(plane.data);
    const uint32_t stride = 2 * sizeof(float);
    uint64_t frames = out ? plane.maxsize / stride : 0;
    if (buffer->requested)
        frames = std::min(frames, buffer->requested);
    uint64_t at = pw.read.load(std::memory_order_relaxed);
    uint64_t ready = std::min(frames, pw.written.load(std::memory_order_acquire) - at);
    for (uint64_t i = 0; i < ready; i++) {
        const float *frame = pw.ring + 2 * ((at + i) & (RingFrames - 1));
        out[2 * i] = frame[0];
        out[2 * i + 1] = frame[1];
    }
    std::fill(out + 2 * ready, out + 2 * frames, 0.0f);
    if (ready < frames && !pw.idle)
        pw.underruns++;
    pw.read.store(at + ready);
    if (out) {
        plane.chunk->offset = 0;
        plane.chunk->stride = stride;
        plane.chunk->size = (uint32_t)(frames * stride);
    }
    pw.lastFrames = (int)frames;
    pw_stream_queue_buffer(pw.stream, buffer);
    sem_post(&pw.due);
}

void StateChanged(void *data, pw_stream_state, pw_stream_state, const char *)
{
    pw_thread_loop_signal(static_cast<PipeWireStream *>(data)->loop, false);
}

const pw_core_events &CoreEvents()
{
    static pw_core_events events = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.info = CoreInfo;
        e.done = CoreDone;
        e.error = CoreError;
        return e;
    }();
    return events;
}

const pw_stream_events &StreamEvents()
{
    static pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = StateChanged;
        e.process = Process;
        return e;
    }();
    return events;
}

// With the loop locked: waits for `done` up to two seconds of silence from the server.
template <typename Done> bool Await(PipeWireStream &pw, Done done)
{
    while (!done()) {
        if (pw.failed || pw_thread_loop_timed_wait(pw.loop, 2) != 0)
            return false;
    }
    return true;
}

// With the loop locked: the server's rate (the graph's; playing at it spares a
// resampler and its delay), then our stream, until the session manager has
// linked it to a sink.
bool Connect(PipeWireStream &pw)
{
    pw.core = pw_context_connect(pw.context, nullptr, 0);
    if (!pw.core)
        return false; // no PipeWire server
    pw_core_add_listener(pw.core, &pw.coreListener, &CoreEvents(), &pw);
    pw.syncSeq = pw_core_sync(pw.core, PW_ID_CORE, 0);
    if (!Await(pw, [&] { return pw.synced; }))
        return false;
    pw_properties *properties =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
                          PW_KEY_APP_NAME, "Velorin", PW_KEY_APP_ICON_NAME, "velorin", nullptr);
    pw_properties_setf(properties, PW_KEY_NODE_LATENCY, "%d/%u", LatencyFrames, pw.rate);
    pw.stream = pw_stream_new(pw.core, "Built-in Synthesizer", properties);
    if (!pw.stream)
        return false;
    pw_stream_add_listener(pw.stream, &pw.streamListener, &StreamEvents(), &pw);
    uint8_t pod[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = 2;
    format.rate = pw.rate;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    auto flags = (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(pw.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
        return false;
    return Await(pw, [&] {
        pw_stream_state state = pw_stream_get_state(pw.stream, nullptr);
        pw.failed |= state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED;
        return state == PW_STREAM_STATE_STREAMING;
    });
}

// Whether the server behind the PulseAudio socket is PipeWire's; within a second.
bool ServerIsPipeWire()
{
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = loop ? pa_context_new(pa_mainloop_get_api(loop), "Velorin") : nullptr;
    struct Answer {
        bool done = false, pipewire = false;
    } answer;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_operation *asked = nullptr;
        for (int turn = 0; turn < 20 && !answer.done; turn++) {
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked)
                asked = pa_context_get_server_info(context, [](pa_context *, const pa_server_info *info, void *data) {
                    Answer &answer = *static_cast<Answer *>(data);
                    answer.pipewire = info && info->server_name && strstr(info->server_name, "PipeWire");
                    answer.done = true;
                }, &answer);
            if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (asked)
            pa_operation_unref(asked);
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    if (loop)
        pa_mainloop_free(loop);
    return answer.pipewire;
}

void Close(void *data)
{
    PipeWireStream *pw = static_cast<PipeWireStream *>(data);
    if (pw->loop)
        pw_thread_loop_stop(pw->loop);
    if (pw->renderer.joinable()) {
        pw->stopping = true;
        sem_post(&pw->due);
        pw->renderer.join();
    }
    if (pw->stream)
        pw_stream_destroy(pw->stream);
    if (pw->core)
        pw_core_disconnect(pw->core);
    if (pw->context)
        pw_context_destroy(pw->context);
    if (pw->loop)
        pw_thread_loop_destroy(pw->loop);
    sem_destroy(&pw->due);
    delete pw;
}

void *Open(SynthAudio *audio, double &rate)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { pw_init(nullptr, nullptr); });
    if (const char *frames = getenv("VELORIN_PIPEWIRE_LATENCY"))
        LatencyFrames = std::max(16, atoi(frames));
    if (!ServerIsPipeWire())
        return nullptr;
    if (const char *frames = getenv("VELORIN_PIPEWIRE_AHEAD"))
        AheadFrames = std::max(0, atoi(frames));
    PipeWireStream *pw = new PipeWireStream;
    pw->audio = audio;
    sem_init(&pw->due, 0, 0);
    // As urgent as the graph's thread where the system allows it: its lateness
    // beyond AheadFrames is heard.
    pw->renderer = std::thread([pw] {
        sched_param param{};
        param.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        Render(*pw);
    });
    pw->loop = pw_thread_loop_new("velorin-pipewire", nullptr);
    if (pw->loop)
        pw->context = pw_context_new(pw_thread_loop_get_loop(pw->loop), nullptr, 0);
    bool open = false;
    if (pw->context && pw_thread_loop_start(pw->loop) == 0) {
        pw_thread_loop_lock(pw->loop);
        open = Connect(*pw);
        pw_thread_loop_unlock(pw->loop);
    }
    if (!open) {
        Close(pw);
        return nullptr;
    }
    rate = pw->rate;
    return pw;
}

void Wake(void *data)
{
    PipeWireStream *pw = static_cast<PipeWireStream *>(data);
    bool inLoop = pw_thread_loop_in_thread(pw->loop);
    if (!inLoop)
        pw_thread_loop_lock(pw->loop);
    pw->wakes++;
    pw->idle = false;
    sem_post(&pw->due); // what the ring holds is silence: the new sound follows it
    pw_stream_set_active(pw->stream, true);
    if (!inLoop)
        pw_thread_loop_unlock(pw->loop);
}

void Buffering(void *data, int &period, int &buffered)
{
    // What the last cycle asked for; it is played in the next one.
    PipeWireStream *pw = static_cast<PipeWireStream *>(data);
    period = pw->lastFrames.load();
    buffered = period + AheadFrames;
}

int Underruns(void *data)
{
    return static_cast<PipeWireStream *>(data)->underruns.load();
}

} // namespace

const AudioOutput PipeWireOutput = {"pipewire", Open, Wake, Close, Buffering, Underruns};
