// The built-in synthesizer's sound through a PulseAudio stream of our own (the
// asynchronous API; PipeWire's PulseAudio interface serves it too).
//
// The synthesizer renders in the stream's write callback, exactly as much as the
// server asks for and when it asks: a note-on is rendered with the next request
// and waits behind the stream's target length only. When the synthesizer has
// been idle for a while the stream is corked and flushed, so neither the server
// nor our thread wakes for silence; the next message uncorks it, and the server
// at once asks for a whole target length, which starts with the new note. The
// target is small, and larger for the first moments of a (re)started stream and
// for a while after the server ran out of sound.
#include "winmm/winmm_private.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The server's buffer for our stream: a note-on waits for the next request (at
// most MinRequest) and then behind what is still queued. The target length asked
// for is the whole latency, the sink's share included; the server keeps about
// half of it queued from us (bench/README.md). VELORIN_PULSE_BUFFER="<target
// ms>,<request ms>[,<cap ms>[,<start ms>,<start s>]]" overrides them, for benchmarks.
double TargetLengthMs = 8.0;
double MinRequestMs = 1.5;
// A stream that has just started (or woken from idle) runs out more easily: with
// 8 ms from the first note a held note had a gap of one target length in 1 of
// 15 checks on an idle machine, none with 16 ms (or 30) for its first 1.5 s.
// The note that wakes the stream sits at the head of the buffer and is not
// delayed by the start's target; notes played within the next 1.5 s wait behind
// it. Then the target falls to TargetLength, while notes sound too. Through
// pipewire-pulse, which holds three quanta of its own, the held notes kept
// without it (the held-note check passed in each of some 40 runs), and it only delayed the early notes.
double StartTargetMs = 16.0, StartS = 1.5;
// A machine that keeps our thread or the server's from running in time makes
// the server run out of sound. Each underrun raises the target by half
// (PulseAudio's own sinks raise their watermark the same way), up to the cap; a
// busy machine as a normal user held our threads back up to 30 ms, so the cap is
// high. It comes down again by steps once the server has not run out for a while.
double MaxTargetMs = 100.0;
const double GrowFactor = 1.5, GrowStepMs = 4.0;
const double CalmAfterUnderrunS = 10.0, CalmPerStepS = 2.0;
// A stall of the whole machine this long (a virtual machine here froze for
// 100 ms at a time once its processors were busy) is beyond any buffer a player
// would accept: an underrun after it is not answered with a larger target,
// which would only cost latency for the next seconds.
const double UncoverableStallS = 0.06;
const int ChunkFrames = 256; // rendered at a time into the scratch planes

struct PulseStream {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    SynthAudio *audio = nullptr;
    double rate = 44100;
    pa_defer_event *resume = nullptr; // enabled by Wake, run on the loop's thread
    bool corked = false;              // loop thread only
    std::atomic<int> underruns{0};    // the server ran out of our sound while playing
    double targetMs = 0;              // the target length asked for (loop thread)
    double calmFrom = 0;              // when it may come down (loop thread)
    double lastSound = 0;             // when a rendered block last had sound in it (loop thread)
    double lastLoud = 0;              // ... sound above -40 dBFS (loop thread)
    uint32_t serverRate = 0;
    bool serverInfoDone = false;
    bool opened = false;              // a loss from then on is told (under the loop's lock)
    bool lost = false;                // told once (loop thread)
    bool quietChanges = false;        // change the target only in quiet (PipeWire's interface)
    bool starting = false;            // the target is the start's, not an underrun's (loop thread)
    double lastWrite = 0;             // when the server's last request was answered (loop thread)
    double stalledAt = -1;            // when a request came after an uncoverable stall (loop thread)
    float left[ChunkFrames], right[ChunkFrames];
};

size_t BytesOf(double ms, double rate)
{
    return (size_t)(ms * rate / 1000.0) * 2 * sizeof(float);
}

void Unref(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

double Seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

pa_buffer_attr Attributes(const PulseStream &pulse, double targetMs)
{
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.tlength = (uint32_t)BytesOf(targetMs, pulse.rate);
    attr.prebuf = (uint32_t)-1;
    attr.minreq = (uint32_t)BytesOf(MinRequestMs, pulse.rate);
    attr.fragsize = (uint32_t)-1;
    return attr;
}

// The length pipewire-pulse granted, which may exceed what we asked for and which
// Write keeps short of; 0 on PulseAudio, where the granted length is the asked one.
size_t PipeWireGrant(const PulseStream &pulse)
{
    const pa_buffer_attr *granted = pa_stream_get_buffer_attr(pulse.stream);
    return pulse.quietChanges && granted && granted->tlength != (uint32_t)-1 ? granted->tlength : 0;
}

// Whether moving to `targetMs` leaves what pipewire-pulse holds alone: both
// targets lie within the length it granted.
bool WithinGrant(const PulseStream &pulse, double targetMs)
{
    size_t most = std::max(BytesOf(targetMs, pulse.rate), BytesOf(pulse.targetMs, pulse.rate));
    return most <= PipeWireGrant(pulse);
}

// Asks for a new target length, to be calm `calmFor` seconds before it may fall back.
void SetTarget(PulseStream &pulse, double targetMs, double calmFor)
{
    pulse.calmFrom = Seconds() + calmFor;
    if (targetMs == pulse.targetMs)
        return;
    bool serverKeeps = WithinGrant(pulse, targetMs);
    pulse.targetMs = targetMs;
    if (serverKeeps)
        return;
    pa_buffer_attr attr = Attributes(pulse, targetMs);
    Unref(pa_stream_set_buffer_attr(pulse.stream, &attr, nullptr, nullptr));
}

double StartTarget(const PulseStream &pulse)
{
    return pulse.quietChanges ? TargetLengthMs : StartTargetMs;
}

// Copies the rendered planes into the server's buffer, noting when there was sound.
void Interleave(PulseStream &pulse, float *out, int frames)
{
    float peak = 0;
    for (int i = 0; i < frames; i++) {
        out[2 * i] = pulse.left[i];
        out[2 * i + 1] = pulse.right[i];
        peak = std::max(peak, std::max(std::fabs(pulse.left[i]), std::fabs(pulse.right[i])));
    }
    if (peak > 1e-4f)
        pulse.lastSound = Seconds();
    if (peak > 1e-2f)
        pulse.lastLoud = pulse.lastSound;
}

// The server asks for `bytes`: render them, unless the synthesizer is idle.
void Write(pa_stream *stream, size_t bytes, void *data)
{
    PulseStream &pulse = *static_cast<PulseStream *>(data);
    if (pulse.corked)
        return; // the server asks once more after the flush; Resume answers it
    // PulseAudio lowers a stream's latency without a glitch, so the target comes
    // down while notes sound (a player who keeps playing would otherwise keep
    // a grown target for good). PipeWire's PulseAudio interface cut a held note for
    // 30 ms while it adjusted: there it comes down only where the sound is quiet.
    double now = Seconds();
    if (pulse.lastWrite && now - pulse.lastWrite > UncoverableStallS)
        pulse.stalledAt = now;
    pulse.lastWrite = now;
    double lower = pulse.starting ? TargetLengthMs : std::max(TargetLengthMs, pulse.targetMs / GrowFactor);
    if (pulse.targetMs > TargetLengthMs && now > pulse.calmFrom &&
        (!pulse.quietChanges || WithinGrant(pulse, lower) || now - pulse.lastLoud > 0.1))
    {
        pulse.starting = false;
        SetTarget(pulse, lower, CalmPerStepS);
    }
    // A server may grant a longer buffer than asked for (pipewire-pulse keeps
    // three of its 256-frame quanta at least): what it would hold beyond our
    // target is left unwritten, so that a note waits behind our target only.
    // The server asks again for it with every request.
    size_t granted = PipeWireGrant(pulse), wanted = BytesOf(pulse.targetMs, pulse.rate);
    if (granted > wanted) {
        size_t reserve = granted - wanted;
        if (bytes <= reserve)
            return;
        bytes -= reserve;
    }
    const size_t frameBytes = 2 * sizeof(float);
    while (bytes >= frameBytes) {
        void *buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        int frames = (int)std::min({size / frameBytes, bytes / frameBytes, (size_t)ChunkFrames});
        if (!RenderSynthAudio(pulse.audio, pulse.left, pulse.right, frames)) {
            // Idle: stop the stream and drop the silence still queued, so that
            // the next note does not wait behind it.
            pa_stream_cancel_write(stream);
            pulse.corked = true;
            Unref(pa_stream_cork(stream, 1, nullptr, nullptr));
            Unref(pa_stream_flush(stream, nullptr, nullptr));
            return;
        }
        Interleave(pulse, static_cast<float *>(buffer), frames);
        pa_stream_write(stream, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
    }
}

// A message after an idle stop: uncork, and render what the server has asked for
// since, at once, on the loop's thread.
void Resume(pa_mainloop_api *api, pa_defer_event *event, void *data)
{
    PulseStream &pulse = *static_cast<PulseStream *>(data);
    api->defer_enable(event, 0);
    if (!pulse.corked)
        return;
    pulse.corked = false;
    pulse.lastWrite = 0;
    pulse.starting = pulse.targetMs <= StartTarget(pulse);
    SetTarget(pulse, std::max(StartTarget(pulse), pulse.targetMs), StartS);
    Unref(pa_stream_cork(pulse.stream, 0, nullptr, nullptr));
    size_t writable = pa_stream_writable_size(pulse.stream);
    if (writable != (size_t)-1 && writable > 0)
        Write(pulse.stream, writable, &pulse);
}

void Signal(PulseStream &pulse)
{
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

// Only an underrun that cut sound raises the target: one in silence is not heard,
// the one the idle stop causes (the server runs dry before the cork reaches it)
// is no sign of a busy machine, and one after a stall no buffer covers (its
// request is late, or not answered yet) is no reason for a larger one.
void Underflow(pa_stream *, void *data)
{
    PulseStream &pulse = *static_cast<PulseStream *>(data);
    pulse.underruns++;
    double now = Seconds();
    if (pulse.corked || now - pulse.lastSound > 0.1)
        return;
    if ((pulse.lastWrite && now - pulse.lastWrite > UncoverableStallS) || now - pulse.stalledAt < 0.05)
        return;
    pulse.starting = false;
    double current = std::max(pulse.targetMs, TargetLengthMs);
    double grown = std::max(current + GrowStepMs, current * GrowFactor);
    SetTarget(pulse, std::min(std::max(MaxTargetMs, TargetLengthMs), grown), CalmAfterUnderrunS);
}

// The server stopped or restarted: the context (or the stream) fails, and is not made again here.
void TellLoss(PulseStream &pulse, bool failed)
{
    if (failed && pulse.opened && !pulse.lost) {
        pulse.lost = true;
        SynthOutputLost(pulse.audio);
    }
    Signal(pulse);
}

void ContextChanged(pa_context *context, void *data)
{
    TellLoss(*static_cast<PulseStream *>(data), !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)));
}

void StreamChanged(pa_stream *stream, void *data)
{
    TellLoss(*static_cast<PulseStream *>(data), !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
}

void ServerInfo(pa_context *, const pa_server_info *info, void *data)
{
    PulseStream &pulse = *static_cast<PulseStream *>(data);
    if (info) {
        pulse.serverRate = info->sample_spec.rate;
        // pipewire-pulse names itself "PulseAudio (on PipeWire x.y.z)".
        pulse.quietChanges = info->server_name && strstr(info->server_name, "PipeWire");
    }
    pulse.serverInfoDone = true;
    Signal(pulse);
}

// The mainloop's thread is started from a short-lived thread that asks for
// real-time scheduling, so that it inherits it where the system allows it. A
// desktop user is refused and asks rtkit instead, from the loop's thread.
bool StartLoop(pa_threaded_mainloop *loop)
{
    int result = -1;
    bool refused = false;
    std::thread starter([&] {
        sched_param param{};
        param.sched_priority = 20;
        refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0;
        result = pa_threaded_mainloop_start(loop);
    });
    starter.join();
    if (result >= 0 && refused)
        pa_threaded_mainloop_once_unlocked(loop, [](pa_threaded_mainloop *, void *) { RequestRealtimeForThisThread(20); },
                                           nullptr);
    return result >= 0;
}

// With the loop locked: waits until the context is ready, and asks for the
// server's own rate (PipeWire's graph runs at 48 kHz; playing at its rate spares
// a resampler and its delay).
bool ConnectContext(PulseStream &pulse)
{
    for (;;) {
        pa_context_state_t state = pa_context_get_state(pulse.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(pulse.loop);
    }
    Unref(pa_context_get_server_info(pulse.context, ServerInfo, &pulse));
    while (!pulse.serverInfoDone && pa_context_get_state(pulse.context) == PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(pulse.loop);
    if (pulse.serverRate >= 22050 && pulse.serverRate <= 96000)
        pulse.rate = pulse.serverRate;
    return true;
}

bool ConnectStream(PulseStream &pulse)
{
    pa_sample_spec format = {PA_SAMPLE_FLOAT32NE, (uint32_t)pulse.rate, 2};
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    pulse.stream = pa_stream_new_with_proplist(pulse.context, "Built-in Synthesizer", &format, nullptr, properties);
    pa_proplist_free(properties);
    if (!pulse.stream)
        return false;
    pa_stream_set_state_callback(pulse.stream, StreamChanged, &pulse);
    pa_stream_set_write_callback(pulse.stream, Write, &pulse);
    pa_stream_set_underflow_callback(pulse.stream, Underflow, &pulse);
    pulse.targetMs = std::max(StartTarget(pulse), TargetLengthMs);
    pulse.calmFrom = Seconds() + StartS;
    pulse.starting = true;
    pa_buffer_attr attr = Attributes(pulse, pulse.targetMs);
    // ADJUST_LATENCY: the target length is the whole latency, the sink's included,
    // so the server runs its sink at a matching period.
    // Corked until the first note: a stream started at open would play silence
    // from then on and the first note would wait behind it.
    pulse.corked = true;
    auto flags = (pa_stream_flags_t)(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(pulse.stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(pulse.stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(pulse.loop);
    }
}

void Close(void *data)
{
    PulseStream *pulse = static_cast<PulseStream *>(data);
    if (pulse->loop) {
        pa_threaded_mainloop_lock(pulse->loop);
        if (pulse->resume)
            pa_threaded_mainloop_get_api(pulse->loop)->defer_free(pulse->resume);
        if (pulse->stream) {
            pa_stream_set_write_callback(pulse->stream, nullptr, nullptr);
            pa_stream_set_state_callback(pulse->stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(pulse->stream, nullptr, nullptr);
            pa_stream_disconnect(pulse->stream);
            pa_stream_unref(pulse->stream);
        }
        if (pulse->context) {
            pa_context_set_state_callback(pulse->context, nullptr, nullptr);
            pa_context_disconnect(pulse->context);
            pa_context_unref(pulse->context);
        }
        pa_threaded_mainloop_unlock(pulse->loop);
        pa_threaded_mainloop_stop(pulse->loop);
        pa_threaded_mainloop_free(pulse->loop);
    }
    delete pulse;
}

void *Open(SynthAudio *audio, double &rate)
{
    if (const char *buffer = getenv("VELORIN_PULSE_BUFFER"))
        sscanf(buffer, "%lf,%lf,%lf,%lf,%lf", &TargetLengthMs, &MinRequestMs, &MaxTargetMs, &StartTargetMs, &StartS);
    PulseStream *pulse = new PulseStream;
    pulse->audio = audio;
    pulse->rate = rate;
    pulse->loop = pa_threaded_mainloop_new();
    if (!pulse->loop) {
        Close(pulse);
        return nullptr;
    }
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Velorin");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "velorin");
    pulse->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(pulse->loop), "Velorin", properties);
    pa_proplist_free(properties);
    bool open = false;
    if (pulse->context) {
        pa_context_set_state_callback(pulse->context, ContextChanged, pulse);
        // A piano program does not start a sound server of its own; the desktop runs one.
        if (pa_context_connect(pulse->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            StartLoop(pulse->loop)) {
            pa_threaded_mainloop_lock(pulse->loop);
            open = ConnectContext(*pulse) && ConnectStream(*pulse);
            pulse->opened = open;
            if (open) {
                pa_mainloop_api *api = pa_threaded_mainloop_get_api(pulse->loop);
                pulse->resume = api->defer_new(api, Resume, pulse);
                api->defer_enable(pulse->resume, 0);
            }
            pa_threaded_mainloop_unlock(pulse->loop);
        }
    }
    if (!open) {
        Close(pulse);
        return nullptr;
    }
    rate = pulse->rate;
    return pulse;
}

void Wake(void *data)
{
    PulseStream *pulse = static_cast<PulseStream *>(data);
    bool inLoop = pa_threaded_mainloop_in_thread(pulse->loop);
    if (!inLoop)
        pa_threaded_mainloop_lock(pulse->loop);
    pa_threaded_mainloop_get_api(pulse->loop)->defer_enable(pulse->resume, 1);
    if (!inLoop)
        pa_threaded_mainloop_unlock(pulse->loop);
}

void Buffering(void *data, int &period, int &buffered)
{
    PulseStream *pulse = static_cast<PulseStream *>(data);
    pa_threaded_mainloop_lock(pulse->loop);
    const pa_buffer_attr *attr = pa_stream_get_buffer_attr(pulse->stream);
    const int frameBytes = 2 * sizeof(float);
    period = attr ? (int)attr->minreq / frameBytes : 0;
    // What we keep queued: the granted length, or less where Write holds back.
    buffered = attr ? (int)std::min((size_t)attr->tlength, BytesOf(pulse->targetMs, pulse->rate)) / frameBytes : 0;
    pa_threaded_mainloop_unlock(pulse->loop);
}

int Underruns(void *data)
{
    return static_cast<PulseStream *>(data)->underruns.load();
}

} // namespace

const AudioOutput PulseOutput = {"pulseaudio", Open, Wake, Close, Buffering, Underruns, true};
