// The test side of the MIDI output layer: thin wrappers over the backends.
#include "testing/midi_testing.h"

#include "winmm/winmm_private.h"

std::string BuiltInSoundfont()
{
    return FindSoundfont();
}

bool RenderBuiltInSynth(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                        std::vector<float> &right)
{
    return SynthRenderOffline(messages, frames, left, right);
}

bool RenderBuiltInSynthWholeSoundfont(const std::vector<DWORD> &messages, int frames, std::vector<float> &left,
                                      std::vector<float> &right)
{
    return SynthRenderOffline(messages, frames, left, right, true);
}

bool BuiltInSoundfontView(const std::string &path, int program, std::string &bytes)
{
    return SoundfontViewBytes(path, program, bytes);
}

int BuiltInPeriodSize()
{
    return SynthPeriodSize();
}

int BuiltInBufferedFrames()
{
    return SynthBufferedFrames();
}

double BuiltInSampleRate()
{
    return SynthSampleRate();
}

const char *BuiltInAudioDriver()
{
    return SynthDriverName();
}

bool BuiltInSynthReady()
{
    return SynthReady();
}

void SetBuiltInAudioTap(void (*tap)(const float *left, const float *right, int frames))
{
    SetSynthAudioTap(tap);
}

void SetBuiltInAudioDrivers(const std::vector<std::string> &drivers)
{
    SetSynthDrivers(drivers);
}

int BuiltInUnderruns()
{
    return SynthUnderruns();
}

size_t BuiltInQueuedMessages(bool &loadFailed)
{
    return SynthQueuedMessages(loadFailed);
}
