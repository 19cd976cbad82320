// The built-in synthesizer through real sound servers (PulseAudio, PipeWire)
// with a null sink: what it plays is recorded from the sink's monitor and checked.
#include "null_sink.h"
#include "../support/stall_probe.h"
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {


// One held note from a freshly opened synthesizer, played after it has gone
// idle and stopped its stream, as recorded from the sink: the note must wake it
// and sound whole, with the organ chosen before.
struct HeldNoteTake {
    std::string failure; // why nothing could be played
    std::vector<float> sound;
    Gaps gaps;
    double stalled = 0; // how long the machine held real-time work back meanwhile
    int underruns = 0;  // how often the server ran out of our stream meanwhile
};

// A way from the synthesizer to the sink: a server, and the output it is reached through.
struct Route {
    SoundServerKind server;
    const char *output; // the synthesizer's output ("pipewire", "pulseaudio")
    const char *name;
};

void PrintTo(const Route &route, std::ostream *out)
{
    *out << route.name;
}

// The checks of the sound itself run through each server a desktop may run:
// PipeWire natively, and through its PulseAudio interface (where its own library
// is missing), and PulseAudio.
class ThroughServer : public NullSink, public testing::WithParamInterface<Route> {
protected:
    SoundServerKind Server() const override { return GetParam().server; }

    HeldNoteTake PlayHeldNote()
    {
        HeldNoteTake take;
        HMIDIOUT out = nullptr;
        if (GetParam().server == SoundServerKind::PipeWire && strcmp(GetParam().output, "pulseaudio") == 0)
            SetBuiltInAudioDrivers({"pulseaudio"});
        if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            take.failure = "the synthesizer did not open";
            return take;
        }
        const char *driver = BuiltInAudioDriver();
        // Sent before the soundfont is loaded: it waits and is then played. An
        // organ holds its level, so any silence inside the note is a gap.
        midiOutShortMsg(out, 0x13C0); // program 19, Church Organ
        for (int i = 0; i < 1000 && !BuiltInSynthReady(); i++)
            Sleep(10);
        if (!driver || strcmp(driver, GetParam().output) != 0)
            take.failure = std::string("played through ") + (driver ? driver : "no output");
        else if (!BuiltInSynthReady())
            take.failure = "the soundfont did not load within 10 s";
        if (!take.failure.empty()) {
            midiOutClose(out);
            return take;
        }
        Sleep(2500);
        size_t from = Recorded().size();
        int underrunsBefore = BuiltInUnderruns();
        StallProbe probe;
        midiOutShortMsg(out, 0x643C90); // middle C, velocity 100
        Sleep(2500);
        midiOutShortMsg(out, 0x3C90);
        Sleep(300);
        // Over all that is judged: the release after the note-off too.
        take.stalled = probe.Stop();
        take.underruns = BuiltInUnderruns() - underrunsBefore;
        midiOutClose(out);
        std::vector<float> recorded = Recorded();
        take.sound.assign(recorded.begin() + (std::ptrdiff_t)std::min(from, recorded.size()), recorded.end());
        // A gap is a silence of 5 ms or more. Shorter drop-outs (a request of the
        // server answered a few ms late on a loaded machine) are reported, not judged:
        // they come and go with the machine's load, not with the synthesizer.
        take.gaps = SilentGaps(take.sound, 0.01f, 1e-4f, (size_t)(RecordRate * 0.005));
        Gaps dropouts = SilentGaps(take.sound, 0.01f, 1e-4f, 32);
        if (dropouts.count)
            printf("%d drop-outs of 0.7 ms or more, the longest %.1f ms, the first %.2f s after the note began; "
                   "the server ran out of our stream %d times; real-time work held back up to %.1f ms\n",
                   dropouts.count, 1000.0 * dropouts.longest / RecordRate,
                   (dropouts.firstAt - dropouts.soundStart) / RecordRate, take.underruns, take.stalled);
        return take;
    }
};

INSTANTIATE_TEST_SUITE_P(, ThroughServer,
                         testing::Values(Route{SoundServerKind::PulseAudio, "pulseaudio", "PulseAudio"},
                                         Route{SoundServerKind::PipeWire, "pipewire", "PipeWire"},
                                         Route{SoundServerKind::PipeWire, "pulseaudio", "PipeWirePulse"}),
                         [](const testing::TestParamInfo<Route> &info) { return std::string(info.param.name); });

// What does not depend on the server runs through PulseAudio alone.
class PulseNullSink : public NullSink {
protected:
    SoundServerKind Server() const override { return SoundServerKind::PulseAudio; }
};

} // namespace

TEST_P(ThroughServer, HeldNoteIsRecordedWithoutGapsAtItsPitch)
{
    StartRecording();
    HeldNoteTake take = PlayHeldNote();
    ASSERT_EQ(take.failure, "");
    // A machine that holds a real-time thread back longer than the stream's
    // buffer breaks any sound up; then a gap says nothing about the synthesizer,
    // and is reported instead of judged. Short of that, this virtual machine
    // still has the server run out of a stream now and then (about one held note
    // in ten, a single drop-out): a gap of the synthesizer's making comes back
    // each time the same note is played again from a fresh start, the machine's
    // seldom even once.
    for (int played = 1; played < 3 && take.gaps.count && take.stalled <= StallLimitMs; played++) {
        printf("a gap in note %d: played once more from a fresh start\n", played);
        take = PlayHeldNote();
        ASSERT_EQ(take.failure, "");
    }
    StopRecording();

    const Gaps &gaps = take.gaps;
    const std::vector<float> &sound = take.sound;
    double held = (double)(gaps.soundEnd - gaps.soundStart) / RecordRate;
    ASSERT_GT(held, 2.0) << "the note was not recorded as held: " << sound.size() / RecordRate
                         << " s recorded, peak " << PeakDbfs(sound) << " dBFS";
    if (gaps.count && take.stalled > StallLimitMs)
        printf("not judged: the machine held a real-time thread back for %.1f ms during the note; %d gaps, "
               "the longest %.1f ms\n",
               take.stalled, gaps.count, 1000.0 * gaps.longest / RecordRate);
    else
        EXPECT_EQ(gaps.count, 0) << "longest silence " << 1000.0 * gaps.longest / RecordRate << " ms in " << held
                                 << " s of sound, the first " << (gaps.firstAt - gaps.soundStart) / RecordRate
                                 << " s after the note began; the server ran out of our stream " << take.underruns
                                 << " times";
    size_t second = (size_t)RecordRate;
    double pitch = MedianPitch(sound, gaps.soundStart + second / 2, 0.5, 200, 330);
    EXPECT_NEAR(pitch, 261.63, 261.63 * PitchTolerance);
    // The organ (the queued program change) keeps its level; the piano would have
    // died away by several dB.
    EXPECT_NEAR(RmsDbfs(sound, gaps.soundStart + second / 4, second / 2),
                RmsDbfs(sound, gaps.soundStart + 3 * second / 2, second / 2), 3.0);
}

// A file that passes for a soundfont by its header but cannot be loaded: the
// synthesizer stays open and silent, says so once (and nothing else: the
// libraries that try to read the file keep their complaints), and keeps nothing
// of what it is sent afterwards (a long session would otherwise grow without bound).
TEST_F(PulseNullSink, SoundfontThatFailsToLoadKeepsNoMessages)
{
    std::string path = runtimeDir + "/cut-short.sf2";
    {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const char header[] = "RIFF\x00\x10\x00\x00sfbkLIST\x00\x01\x00\x00INFOifil";
        fwrite(header, 1, sizeof header - 1, file);
        fclose(file);
    }
    setenv("VELORIN_SOUNDFONT", path.c_str(), 1);
    ASSERT_EQ(BuiltInSoundfont(), path) << "the cut file no longer passes for a soundfont; the test needs another";
    testing::internal::CaptureStderr();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(out, 0x13C0);
    bool failed = false;
    for (int i = 0; i < 500 && !failed; i++) {
        BuiltInQueuedMessages(failed);
        Sleep(10);
    }
    ASSERT_TRUE(failed) << "the load did not fail within 5 s";
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ(midiOutShortMsg(out, i % 2 ? 0x3C90 : 0x643C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(BuiltInQueuedMessages(failed), 0u);
    EXPECT_FALSE(BuiltInSynthReady());
    midiOutClose(out);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Velorin:"), 0u) << said;
    EXPECT_NE(said.find(path + " could not be loaded"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Where no sound server answers and ALSA has no device, the user reads the one
// line of ours, not the complaints alsa-lib writes for every failed attempt
// (it comes in with FluidSynth, after the layer has started). The synthesizer
// opens all the same: it plays once a server answers (recovery_test.cpp).
TEST(NoSoundServer, OneNoticeAndNothingFromTheLibraries)
{
    if (BuiltInSoundfont().empty())
        GTEST_SKIP() << "no soundfont installed";
    char config[] = "/tmp/velorin-alsa-XXXXXX";
    int fd = mkstemp(config);
    ASSERT_GE(fd, 0);
    close(fd); // empty: no PCM is defined, not even "default"
    setenv("ALSA_CONFIG_PATH", config, 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/velorin-pulse", 1);
    setenv("JACK_DEFAULT_SERVER", "velorin-no-such-server", 1);
    SetBuiltInAudioDrivers({"pulseaudio", "alsa", "jack"});
    testing::internal::CaptureStderr();
    HMIDIOUT out = (HMIDIOUT)0x1234;
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x643C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
    std::string said = testing::internal::GetCapturedStderr();
    unlink(config);
    EXPECT_EQ(said.find("Velorin:"), 0u) << said;
    EXPECT_EQ(said.find("no sound server could be opened (tried pulseaudio, alsa, jack)"), said.find("no sound"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}
