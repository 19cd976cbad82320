// The built-in synthesizer's sound through a PipeWire stream of our own: the
// desktop's server on Debian 12's GNOME and KDE, reached natively.
//
// Through PipeWire's PulseAudio interface a stream waits behind quanta of 256
// frames at least; a native stream asks for a quantum of 128 frames
// (node.latency) and the graph runs at the smallest quantum any running node
// asks for. It plays at the graph's own rate, so nothing is resampled, and the
// synthesizer renders straight into the stream's planar buffers in the process
// callback, on PipeWire's data thread: the client library's real-time module
// raises that thread itself, through rtkit for a desktop user.
//
// While the synthesizer is idle the stream is inactive: the graph then runs at
// the quantum the other programs ask for (a small quantum costs every program
// wake-ups), and our data thread sleeps. The next message activates it again.
#include "winmm/winmm_private.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The quantum asked for, in frames at 48 kHz (scaled to the graph's rate).
// A cycle the graph misses (our data thread or the server's woken late) is
// one quantum of silence. On these loaded 2-core machines 64 frames (1.3 ms)
// missed cycles back to back: gaps up to 9 ms in 2 of 20 held notes; 128
// (2.7 ms) left single 2.7 ms drop-outs and no gap, with key press to sound
// p99 3.2 ms at the sink; 256 made each miss a 5.3 ms gap (bench/README.md).
// VELORIN_PIPEWIRE_QUANTUM overrides it, for benchmarks.
int QuantumFrames = 128;
// How long the open waits for the server's answers: a server that does not
// answer within this is as good as none.
const int AnswerWaitS = 2;

struct PipeWireStream {
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    spa_hook coreListener{};
    pw_stream *stream = nullptr;
    spa_hook streamListener{};
    SynthAudio *audio = nullptr;
    double rate = 48000;
    uint32_t graphRate = 0;        // the server's clock rate, from its core info
    int syncSeq = -1;
    bool synced = false;           // the server answered the first round trip
    bool active = false;           // loop thread, or under the loop's lock
    unsigned wakes = 0;            // under the loop's lock: a wake cancels a pause asked for before it
    std::atomic<bool> pausing{false};
    bool opened = false;           // under the loop's lock: a loss from then on is told
    std::atomic<bool> lost{false}; // the server went away (told once, if opened)
    std::atomic<int> period{0};    // frames the graph asked for last
};

// On the loop's thread, which holds its lock.
void Lose(PipeWireStream &pw)
{
    if (!pw.lost.exchange(true) && pw.opened)
        SynthOutputLost(pw.audio);
    pw_thread_loop_signal(pw.loop, false);
}

void CoreInfo(void *data, const pw_core_info *info)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    const char *rate = info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
    if (rate)
        pw.graphRate = (uint32_t)atoi(rate);
}

void CoreDone(void *data, uint32_t id, int seq)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    if (id == PW_ID_CORE && seq == pw.syncSeq) {
        pw.synced = true;
        pw_thread_loop_signal(pw.loop, false);
    }
}

// The connection's end (the server stopped or restarted) comes as an error of the core.
void CoreError(void *data, uint32_t id, int, int res, const char *)
{
    if (id == PW_ID_CORE && res == -EPIPE)
        Lose(*static_cast<PipeWireStream *>(data));
}

const pw_core_events CoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.info = CoreInfo;
    events.done = CoreDone;
    events.error = CoreError;
    return events;
}();

void StateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    if (state == PW_STREAM_STATE_ERROR)
        Lose(pw);
    pw_thread_loop_signal(pw.loop, false);
}

// On the loop's thread: the synthesizer went idle. A wake since then keeps the stream running.
int Pause(spa_loop *, bool, uint32_t wakes, const void *, size_t, void *data)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    pw.pausing = false;
    if (pw.active && pw.wakes == wakes) {
        pw.active = false;
        pw_stream_set_active(pw.stream, false);
    }
    return 0;
}

// On the data thread, once per quantum while the stream is active: exactly the
// frames the graph asks for, rendered into the buffer's two planes.
void Process(void *data)
{
    PipeWireStream &pw = *static_cast<PipeWireStream *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(pw.stream);
    if (!buffer)
        return;
    spa_buffer *planes = buffer->buffer;
    if (planes->n_datas < 2 || !planes->datas[0].data || !planes->datas[1].data) {
        pw_stream_queue_buffer(pw.stream, buffer);
        return;
    }
    uint32_t most = std::min(planes->datas[0].maxsize, planes->datas[1].maxsize) / sizeof(float);
    uint32_t frames = buffer->requested ? std::min((uint32_t)buffer->requested, most) : std::min(most, 1024u);
    pw.period.store((int)frames, std::memory_order_relaxed);
    unsigned wakes = __atomic_load_n(&pw.wakes, __ATOMIC_RELAXED);
    bool busy = RenderSynthAudio(pw.audio, static_cast<float *>(planes->datas[0].data),
                                 static_cast<float *>(planes->datas[1].data), (int)frames);
    for (int i = 0; i < 2; i++) {
        planes->datas[i].chunk->offset = 0;
        planes->datas[i].chunk->stride = sizeof(float);
        planes->datas[i].chunk->size = frames * sizeof(float);
    }
    pw_stream_queue_buffer(pw.stream, buffer);
    // The stream cannot be made inactive from its own process call: the loop's thread does it.
    if (!busy && !pw.pausing.exchange(true))
        pw_loop_invoke(pw_thread_loop_get_loop(pw.loop), Pause, wakes, nullptr, 0, false, &pw);
}

const pw_stream_events StreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = StateChanged;
    events.process = Process;
    return events;
}();

// With the loop locked: connects and learns the graph's rate in one round trip.
bool Connect(PipeWireStream &pw)
{
    pw.core = pw_context_connect(pw.context, nullptr, 0);
    if (!pw.core)
        return false; // no server on the socket
    pw_core_add_listener(pw.core, &pw.coreListener, &CoreEvents, &pw);
    pw.syncSeq = pw_core_sync(pw.core, PW_ID_CORE, 0);
    while (!pw.synced && !pw.lost)
        if (pw_thread_loop_timed_wait(pw.loop, AnswerWaitS) != 0)
            return false;
    if (pw.lost)
        return false;
    if (pw.graphRate >= 22050 && pw.graphRate <= 192000)
        pw.rate = pw.graphRate;
    return true;
}

// With the loop locked: a playback stream, inactive until the first note.
bool ConnectStream(PipeWireStream &pw)
{
    std::string latency = std::to_string(std::max(16, (int)(QuantumFrames * pw.rate / 48000))) + "/" +
                          std::to_string((int)pw.rate);
    const spa_dict_item items[] = {
        {PW_KEY_MEDIA_TYPE, "Audio"},        {PW_KEY_MEDIA_CATEGORY, "Playback"},
        {PW_KEY_MEDIA_ROLE, "Music"},        {PW_KEY_NODE_NAME, "velorin"},
        {PW_KEY_APP_NAME, "Velorin"},        {PW_KEY_APP_ICON_NAME, "velorin"},
        {PW_KEY_NODE_LATENCY, latency.c_str()},
    };
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    pw.stream = pw_stream_new(pw.core, "Built-in Synthesizer", pw_properties_new_dict(&dict));
    if (!pw.stream)
        return false;
    pw_stream_add_listener(pw.stream, &pw.streamListener, &StreamEvents, &pw);
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32P;
    format.rate = (uint32_t)pw.rate;
    format.channels = 2;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    auto flags = (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                   PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
    return pw_stream_connect(pw.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0 && !pw.lost;
}

void Close(void *data)
{
    PipeWireStream *pw = static_cast<PipeWireStream *>(data);
    if (pw->loop) {
        pw_thread_loop_lock(pw->loop);
        if (pw->stream) {
            spa_hook_remove(&pw->streamListener);
            pw_stream_destroy(pw->stream);
        }
        if (pw->core) {
            spa_hook_remove(&pw->coreListener);
            pw_core_disconnect(pw->core);
        }
        pw_thread_loop_unlock(pw->loop);
        pw_thread_loop_stop(pw->loop);
    }
    if (pw->context)
        pw_context_destroy(pw->context);
    if (pw->loop)
        pw_thread_loop_destroy(pw->loop);
    delete pw;
}

void *Open(SynthAudio *audio, double &rate)
{
    if (!PipeWireLibraryPresent())
        return nullptr;
    static std::once_flag initialized;
    std::call_once(initialized, [] {
        pw_init(nullptr, nullptr);
        if (const char *quantum = getenv("VELORIN_PIPEWIRE_QUANTUM"))
            QuantumFrames = std::max(16, atoi(quantum));
    });
    PipeWireStream *pw = new PipeWireStream;
    pw->audio = audio;
    pw->rate = rate;
    pw->loop = pw_thread_loop_new("velorin-pipewire", nullptr);
    // client-rt.conf is the client configuration that loads the real-time
    // module (Debian's client.conf does not): it raises the data thread itself,
    // to SCHED_FIFO where the user may, else through rtkit.
    const spa_dict_item items[] = {{PW_KEY_CONFIG_NAME, "client-rt.conf"}};
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    pw->context =
        pw->loop ? pw_context_new(pw_thread_loop_get_loop(pw->loop), pw_properties_new_dict(&dict), 0) : nullptr;
    bool open = false;
    if (pw->context && pw_thread_loop_start(pw->loop) == 0) {
        pw_thread_loop_lock(pw->loop);
        open = Connect(*pw) && ConnectStream(*pw) && !pw->lost;
        pw->opened = open;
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
    pw_thread_loop_lock(pw->loop);
    __atomic_add_fetch(&pw->wakes, 1, __ATOMIC_RELAXED);
    if (!pw->active) {
        pw->active = true;
        pw_stream_set_active(pw->stream, true);
    }
    pw_thread_loop_unlock(pw->loop);
}

// One quantum is rendered at a time, and played in the graph's next cycle.
void Buffering(void *data, int &period, int &buffered)
{
    PipeWireStream *pw = static_cast<PipeWireStream *>(data);
    period = pw->period.load();
    if (!period)
        period = std::max(16, (int)(QuantumFrames * pw->rate / 48000));
    buffered = period;
}

} // namespace

const AudioOutput PipeWireOutput = {"pipewire", Open, Wake, Close, Buffering, nullptr, true};
