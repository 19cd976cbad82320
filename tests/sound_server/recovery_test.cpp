// The built-in synthesizer when its sound server goes away and comes back (a
// restart, a package update), and when the program starts before any server:
// the next note is heard at its pitch, without restarting the program, and a
// note held across the restart does not come back.
#include "null_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

namespace {

enum class Event { Restart, LateStart };

struct Recovery {
    SoundServerKind server;
    Event event;
    const char *output; // what the synthesizer plays through afterwards
    const char *name;
};

void PrintTo(const Recovery &recovery, std::ostream *out)
{
    *out << recovery.name;
}

class AfterServer : public NullSink, public testing::WithParamInterface<Recovery> {
protected:
    SoundServerKind Server() const override { return GetParam().server; }

    // A late start's server is started by the test itself.
    void SetUp() override
    {
        if (GetParam().event == Event::Restart)
            return NullSink::SetUp();
        if (BuiltInSoundfont().empty())
            GTEST_SKIP() << "no General MIDI soundfont installed (Debian: fluid-soundfont-gm)";
        ASSERT_TRUE(Installed("parec")) << "parec is not installed (run: bash scripts/deps.sh test)";
        server = std::make_unique<TestSoundServer>(Server());
        ASSERT_TRUE(server->Prepare());
        runtimeDir = server->dir;
    }

    // Waits until the synthesizer plays through `output` again (null: through
    // nothing). The bound only guards against a hang: the time it takes is
    // bench_keysound's figure.
    bool WaitForOutput(const char *output, double &seconds)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 500; i++) {
            const char *driver = BuiltInAudioDriver();
            if (output ? driver && strcmp(driver, output) == 0 : driver == nullptr) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return true;
            }
            Sleep(10);
        }
        return false;
    }

    // Plays A4 on the organ (chosen before) for a second, from a stopped
    // stream; what the sink got from the note-on to 1.5 s after its note-off.
    std::vector<float> PlayA4(HMIDIOUT out)
    {
        Sleep(2500); // the synthesizer goes idle: the note wakes the stream
        size_t from = Recorded().size();
        midiOutShortMsg(out, 0x644590);
        Sleep(1000);
        midiOutShortMsg(out, 0x4590);
        Sleep(1500);
        std::vector<float> recorded = Recorded();
        return std::vector<float>(recorded.begin() + (std::ptrdiff_t)std::min(from, recorded.size()), recorded.end());
    }
};

// The A4 played after the server came back: at its pitch, and nothing left
// sounding after its release (the E4 held across the restart is not stuck).
void ExpectA4Alone(const std::vector<float> &sound)
{
    Gaps gaps = SilentGaps(sound, 0.01f, 1e-4f, (size_t)(RecordRate * 0.005));
    double held = (double)(gaps.soundEnd - gaps.soundStart) / RecordRate;
    ASSERT_GT(held, 0.8) << "the note after the server came back was not heard: peak " << PeakDbfs(sound) << " dBFS";
    // A synthesizer left at the rate of before (44.1 against PipeWire's 48 kHz) would be 9 % off.
    EXPECT_NEAR(MedianPitch(sound, gaps.soundStart + (size_t)(RecordRate * 0.15), 0.25, 200, 600), 440.0,
                440.0 * PitchTolerance);
    size_t tail = gaps.soundStart + (size_t)(RecordRate * 2.0); // a second after the note-off
    ASSERT_GT(sound.size(), tail + RecordRate / 4) << "the recording ended early";
    EXPECT_LT(RmsDbfs(sound, tail, RecordRate / 4), -60.0) << "something still sounds after every note ended";
}

} // namespace

TEST_P(AfterServer, NextNoteSoundsAndHeldNoteEnds)
{
    const Recovery &recovery = GetParam();
    testing::internal::CaptureStderr();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(out, 0x13C0); // program 19, Church Organ: it holds its level
    for (int i = 0; i < 1000 && !BuiltInSynthReady(); i++)
        Sleep(10);
    ASSERT_TRUE(BuiltInSynthReady()) << "the soundfont did not load within 10 s";
    double seconds = 0;
    if (recovery.event == Event::Restart) {
        ASSERT_TRUE(WaitForOutput(recovery.output, seconds)) << "not playing through " << recovery.output;
        midiOutShortMsg(out, 0x644090); // E4, held across the restart
        Sleep(300);
        server->Stop();
        ASSERT_TRUE(WaitForOutput(nullptr, seconds)) << "the synthesizer did not notice its server went away";
        StopRecording(); // parec went with the server
        Sleep(300);
    } else {
        midiOutShortMsg(out, 0x644090); // E4, held while no server answers
        Sleep(300);
    }
    ASSERT_EQ(server->Start(), "") << SoundServerName(recovery.server) << " did not start";
    ASSERT_TRUE(WaitForOutput(recovery.output, seconds))
        << "the synthesizer did not play through " << recovery.output << " within 5 s of the server answering";
    printf("playing through %s again %.0f ms after the server answered\n", recovery.output, seconds * 1000);
    StartRecording();
    std::vector<float> sound = PlayA4(out);
    midiOutShortMsg(out, 0x4090); // E4's key is let go at last
    midiOutClose(out);
    std::string said = testing::internal::GetCapturedStderr();
    ExpectA4Alone(sound);
    const char *notice = recovery.event == Event::Restart ? "lost its sound server" : "no sound server could be opened";
    size_t first = said.find(notice);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(notice, first + 1), std::string::npos) << "said more than once: " << said;
}

INSTANTIATE_TEST_SUITE_P(, AfterServer,
                         testing::Values(Recovery{SoundServerKind::PipeWire, Event::Restart, "pipewire", "PipeWireRestart"},
                                         Recovery{SoundServerKind::PulseAudio, Event::Restart, "pulseaudio",
                                                  "PulseAudioRestart"},
                                         Recovery{SoundServerKind::PipeWire, Event::LateStart, "pipewire",
                                                  "PipeWireLateStart"},
                                         Recovery{SoundServerKind::PulseAudio, Event::LateStart, "pulseaudio",
                                                  "PulseAudioLateStart"}),
                         [](const testing::TestParamInfo<Recovery> &info) { return std::string(info.param.name); });
