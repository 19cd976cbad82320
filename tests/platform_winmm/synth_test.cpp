// The real devices: the built-in synthesizer's sound (rendered offline with its
// own settings and soundfont), its failures, and the system port table.
#include "audio_analysis.h"
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int Count(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

bool FluidSynthLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libfluidsynth") != std::string::npos)
            return true;
    return false;
}

void RequireSoundfont()
{
    if (BuiltInSoundfont().empty())
        GTEST_SKIP() << "no General MIDI soundfont installed (Debian: fluid-soundfont-gm)";
}

} // namespace

TEST(BuiltInSynth, MiddleCSoundsAtItsPitch)
{
    RequireSoundfont();
    double rate = BuiltInSampleRate();
    std::vector<float> left, right;
    ASSERT_TRUE(RenderBuiltInSynth({0x00C0, 0x7F3C90}, (int)rate, left, right));
    // A tenth of a second in, past the hammer's attack.
    EXPECT_NEAR(SpectralPeak(left, (size_t)(rate / 10), 8192, rate, 200, 330), 261.63, 1.5);
    // The note number really chooses the pitch: an octave up.
    ASSERT_TRUE(RenderBuiltInSynth({0x00C0, 0x7F4890}, (int)rate, left, right));
    EXPECT_NEAR(SpectralPeak(left, (size_t)(rate / 10), 8192, rate, 400, 660), 523.25, 3.0);
}

TEST(BuiltInSynth, OneNoteIsAudibleAndAChordDoesNotClip)
{
    RequireSoundfont();
    std::vector<float> left, right;
    ASSERT_TRUE(RenderBuiltInSynth({0x00C0, 0x7F3C90}, 22050, left, right));
    // FluidSynth's own default gain leaves a note near -30 dBFS.
    EXPECT_GT(PeakDbfs(left), -20.0);
    ASSERT_TRUE(RenderBuiltInSynth({0x00C0, 0x7F3C90, 0x7F4090, 0x7F4390, 0x7F4890}, 22050, left, right));
    EXPECT_LT(PeakDbfs(left), -1.0);
    EXPECT_LT(PeakDbfs(right), -1.0);
}

// Channels get their instrument at their first note or program change, not at
// load: each must still sound from its first note, with what it would have held.
TEST(BuiltInSynth, EveryChannelSoundsFromItsFirstNote)
{
    RequireSoundfont();
    double rate = BuiltInSampleRate();
    struct Case {
        const char *what;
        std::vector<DWORD> messages;
        double pitch, tolerance; // pitch 0: unpitched
    } cases[] = {
        {"piano on channel 2, never told its program", {0x7F3C91}, 261.63, 1.5},
        {"violin chosen on channel 3 before its first note (with vibrato)", {0x28C2, 0x7F3C92}, 261.63, 6},
        {"drum kit on channel 10", {0x7F2699}, 0, 0},
        {"drum kit on channel 10 after a system reset", {0xFF, 0x7F2699}, 0, 0},
        {"piano on channel 1 after notes-off on every channel", {0x7BB0, 0x7BB9, 0x7F3C90}, 261.63, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> left, right;
        ASSERT_TRUE(RenderBuiltInSynth(c.messages, (int)rate / 2, left, right));
        EXPECT_GT(PeakDbfs(left), -30.0);
        if (c.pitch > 0) {
            EXPECT_NEAR(SpectralPeak(left, (size_t)(rate / 10), 8192, rate, 200, 330), c.pitch, c.tolerance);
        }
    }
    // Channel 10 holds the drum kit, not the piano the other channels start with.
    std::vector<float> drum, piano, right;
    ASSERT_TRUE(RenderBuiltInSynth({0x7F3C99}, (int)rate / 2, drum, right));
    ASSERT_TRUE(RenderBuiltInSynth({0x7F3C91}, (int)rate / 2, piano, right));
    double difference = 0, energy = 0;
    for (size_t i = 0; i < piano.size(); i++) {
        difference += (drum[i] - piano[i]) * (drum[i] - piano[i]);
        energy += piano[i] * piano[i];
    }
    EXPECT_GT(difference, energy / 2);
}

// The library and the forty it needs cost the start some 11 ms: finding the
// soundfont must not load it; making the synthesizer does.
TEST(BuiltInSynth, FluidSynthIsLoadedOnlyToMakeTheSynthesizer)
{
    if (FluidSynthLoaded())
        GTEST_SKIP() << "an earlier test in this process made a synthesizer";
    RequireSoundfont();
    EXPECT_FALSE(FluidSynthLoaded());
    std::vector<float> left, right;
    ASSERT_TRUE(RenderBuiltInSynth({0x7F3C90}, 4410, left, right));
    EXPECT_TRUE(FluidSynthLoaded());
}

// The soundfont is loaded a program at a time through views cut from the file:
// what they play must be what the whole file plays, sample for sample.
TEST(BuiltInSynth, ProgramViewsSoundExactlyLikeTheWholeSoundfont)
{
    RequireSoundfont();
    struct Case {
        const char *what;
        std::vector<DWORD> messages;
    } cases[] = {
        {"piano, the program at start", {0x00C0, 0x7F3C90, 0x503090}},
        {"violin, a program chosen later", {0x28C0, 0x7F3C90}},
        {"church organ then back to the piano", {0x13C0, 0x644890, 0x00C0, 0x7F3090}},
        {"piano on channel 2 with no program change", {0x7F3C91}},
        {"standard drum kit on channel 10", {0x7F2499, 0x7F2699, 0x7F2A99}},
        {"another drum kit (program 25, the electronic one)", {0x19C9, 0x7F2699}},
        {"a variation bank: bank 8, program 4", {0x0800B0, 0x04C0, 0x7F3C90}},
        {"a program the file has in bank 0 only, asked in bank 1", {0x0100B0, 0x10C0, 0x7F3C90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> viewLeft, viewRight, wholeLeft, wholeRight;
        ASSERT_TRUE(RenderBuiltInSynth(c.messages, 22050, viewLeft, viewRight));
        ASSERT_TRUE(RenderBuiltInSynthWholeSoundfont(c.messages, 22050, wholeLeft, wholeRight));
        EXPECT_GT(PeakDbfs(wholeLeft), -40.0); // the case plays something
        EXPECT_TRUE(viewLeft == wholeLeft && viewRight == wholeRight);
    }
}

TEST(BuiltInSynth, MissingSoundfontFailsAndSaysSoOnce)
{
    setenv("VELORIN_SOUNDFONT", "/nonexistent/velorin-test.sf2", 1);
    MIDIOUTCAPSA caps;
    ASSERT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Built-in Synthesizer");
    EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 2; attempt++) {
        HMIDIOUT out = (HMIDIOUT)0x1234;
        EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MIDIERR_NODEVICE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), (MMRESULT)MMSYSERR_INVALHANDLE);
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "Velorin:"), 1) << said;
    EXPECT_EQ(Count(said, "/nonexistent/velorin-test.sf2"), 1) << said;
}

// With no server the synthesizer still opens, so that it plays once one answers
// (tests/sound_server/recovery_test.cpp): the user is told once, not at each open.
TEST(BuiltInSynth, NoSoundServerOpensAtOnceAndSaysSoOnce)
{
    RequireSoundfont();
    // libjack's server auto-start is off from the start of the process, so that
    // no thread of the layer has to change the environment while others read it.
    ASSERT_STREQ(getenv("JACK_NO_START_SERVER"), "1");
    midiOutGetNumDevs(); // the device table is listed on the main thread
    const char *noJackStart = getenv("JACK_NO_START_SERVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/velorin-pulse", 1);
    setenv("JACK_DEFAULT_SERVER", "velorin-no-such-server", 1);
    // ALSA is left out: a machine with a sound card would really play.
    SetBuiltInAudioDrivers({"pulseaudio", "jack"});
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 2; attempt++) {
        HMIDIOUT out = nullptr;
        EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(BuiltInAudioDriver(), nullptr);
        EXPECT_EQ(midiOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "Velorin:"), 1) << said;
    EXPECT_EQ(Count(said, "no sound server"), 1) << said;
    EXPECT_EQ(Count(said, "pulseaudio, jack"), 1) << said;
    EXPECT_EQ(getenv("JACK_NO_START_SERVER"), noJackStart) << "the environment was written while threads run";
}

TEST(SystemPorts, TableIsStableAndListingIsQuiet)
{
    // Here usually without an ALSA sequencer and without JACK: zero ports, no crash.
    testing::internal::CaptureStderr();
    UINT count = midiOutGetNumDevs();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    EXPECT_EQ(midiOutGetNumDevs(), count);
    MIDIOUTCAPSA caps;
    for (UINT id = 0; id < count; id++) {
        SCOPED_TRACE(id);
        ASSERT_EQ(midiOutGetDevCapsA(id, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
        EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
        EXPECT_GT(strlen(caps.szPname), 0u);
    }
    EXPECT_EQ(midiOutGetDevCapsA(count, &caps, sizeof caps), (MMRESULT)MMSYSERR_BADDEVICEID);
    HMIDIOUT out = (HMIDIOUT)0x1234;
    EXPECT_EQ(midiOutOpen(&out, count, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Built-in Synthesizer");
}
