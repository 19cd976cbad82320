// The layer's libraries opened at run time, built here under names no system
// has: the calls answer as the libraries answer a failure, nothing crashes, and
// each missing library is named once with the package that brings it.
#include "winmm/winmm_private.h"

#include <pulse/pulseaudio.h>
#include <rtmidi/RtMidi.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The layer's notices, as this program's own (the layer itself is not linked).
std::map<std::string, std::string> Notices;
std::map<std::string, int> NoticeCounts;
void MidiNoticeOnce(const char *key, const std::string &text)
{
    Notices[key] = text;
    NoticeCounts[key]++;
}

TEST(AbsentLibraries, PulseAudioFailsLikeAMissingServerAndIsNamedOnce)
{
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(pa_threaded_mainloop_new(), nullptr);
        EXPECT_EQ(pa_proplist_new(), nullptr);
        EXPECT_EQ(pa_context_new_with_proplist(nullptr, "Velorin", nullptr), nullptr);
        EXPECT_LT(pa_context_connect(nullptr, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr), 0);
        EXPECT_EQ(pa_context_get_state(nullptr), PA_CONTEXT_FAILED);
        EXPECT_EQ(pa_stream_get_state(nullptr), PA_STREAM_FAILED);
        EXPECT_LT(pa_threaded_mainloop_start(nullptr), 0);
        // What a failed open's clean-up calls: nothing to do, nothing to crash.
        pa_threaded_mainloop_free(nullptr);
        pa_proplist_free(nullptr);
    }
    PreloadPulseLibrary();
    ASSERT_EQ(NoticeCounts["pulse-library"], 1);
    EXPECT_NE(Notices["pulse-library"].find(VELORIN_PULSE_LIBRARY), std::string::npos);
    EXPECT_NE(Notices["pulse-library"].find("libpulse0"), std::string::npos);
}

TEST(AbsentLibraries, RtMidiListsNoApiMakesNoPortAndIsNamedOnce)
{
    for (int round = 0; round < 2; round++) {
        std::vector<RtMidi::Api> apis = {RtMidi::LINUX_ALSA};
        RtMidi::getCompiledApi(apis);
        EXPECT_TRUE(apis.empty());
        EXPECT_EQ(std::unique_ptr<RtMidiOut>(NewRtMidiOut(RtMidi::LINUX_ALSA, "Velorin")), nullptr);
        EXPECT_EQ(std::unique_ptr<RtMidiIn>(NewRtMidiIn(RtMidi::LINUX_ALSA, "Velorin")), nullptr);
    }
    ASSERT_EQ(NoticeCounts["rtmidi-library"], 1);
    EXPECT_NE(Notices["rtmidi-library"].find(VELORIN_RTMIDI_LIBRARY), std::string::npos);
    EXPECT_NE(Notices["rtmidi-library"].find("librtmidi6"), std::string::npos);
}
