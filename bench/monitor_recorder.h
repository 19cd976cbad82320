// Records a sound server's sink monitor in this process (PulseAudio's
// asynchronous API, which PipeWire serves too), keeping beside the samples when
// each fragment arrived, so that a recorded sample can be placed in time.
#ifndef VELORIN_BENCH_MONITOR_RECORDER_H
#define VELORIN_BENCH_MONITOR_RECORDER_H

#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

class MonitorRecorder {
public:
    struct Fragment {
        size_t end;     // samples recorded up to and including this fragment
        double arrival; // CLOCK_MONOTONIC seconds when it was handed to us
    };

    ~MonitorRecorder() { Stop(); }

    // Mono float samples of `source` at `rate`, handed over in fragments of
    // about `fragmentMs`. Empty on success, else what failed.
    std::string Start(const char *source, int rate, double fragmentMs)
    {
        this->rate = rate;
        loop = pa_threaded_mainloop_new();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "velorin-bench-recorder");
        pa_context_set_state_callback(context, [](pa_context *, void *l) {
            pa_threaded_mainloop_signal((pa_threaded_mainloop *)l, 0); }, loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop) < 0)
            return "cannot connect to the sound server";
        pa_threaded_mainloop_lock(loop);
        pa_context_state_t state;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(loop);
        std::string failure;
        if (state != PA_CONTEXT_READY) {
            failure = "the sound server refused the recorder";
        } else {
            pa_sample_spec format{PA_SAMPLE_FLOAT32LE, (uint32_t)rate, 1};
            stream = pa_stream_new(context, "velorin-bench-monitor", &format, nullptr);
            pa_stream_set_read_callback(stream, [](pa_stream *, size_t, void *self) {
                ((MonitorRecorder *)self)->Read(); }, this);
            pa_buffer_attr attr{};
            attr.maxlength = (uint32_t)-1;
            attr.fragsize = (uint32_t)(rate * fragmentMs / 1000) * sizeof(float);
            if (pa_stream_connect_record(stream, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
                failure = "cannot record " + std::string(source);
        }
        pa_threaded_mainloop_unlock(loop);
        return failure;
    }

    void Stop()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }

    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }

    // Copies of what was recorded so far.
    void Take(std::vector<float> &outSamples, std::vector<Fragment> &outFragments)
    {
        std::lock_guard<std::mutex> lock(mutex);
        outSamples = samples;
        outFragments = fragments;
    }

    int rate = 0;

private:
    static double Now()
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec + t.tv_nsec * 1e-9;
    }

    void Read()
    {
        const void *data;
        size_t bytes;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
            if (bytes == 0)
                break;
            double arrival = Now();
            {
                std::lock_guard<std::mutex> lock(mutex);
                size_t count = bytes / sizeof(float);
                if (data)
                    samples.insert(samples.end(), (const float *)data, (const float *)data + count);
                else
                    samples.insert(samples.end(), count, 0.0f); // a hole the server reports
                fragments.push_back({samples.size(), arrival});
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<Fragment> fragments;
};

} // namespace bench

#endif
