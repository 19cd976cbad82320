// Small measurements of recorded or rendered sound for the synthesizer tests.
#ifndef VELORIN_TESTS_AUDIO_ANALYSIS_H
#define VELORIN_TESTS_AUDIO_ANALYSIS_H

#include <cmath>
#include <cstddef>
#include <vector>

// The strongest frequency between `lowest` and `highest` Hz: a Hann-windowed
// Fourier sum evaluated every 0.05 Hz. Spectral rather than by periodicity: a
// piano's upper partials are stretched and would pull a period measurement sharp.
inline double SpectralPeak(const std::vector<float> &samples, size_t start, size_t length, double rate,
                           double lowest, double highest)
{
    if (start + length > samples.size())
        return 0;
    std::vector<double> windowed(length);
    for (size_t i = 0; i < length; i++)
        windowed[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (length - 1)));
    double best = 0, bestPower = -1;
    for (double frequency = lowest; frequency <= highest; frequency += 0.05) {
        // Rotate a unit phasor instead of calling cos/sin per sample.
        double stepCos = std::cos(2 * M_PI * frequency / rate), stepSin = std::sin(2 * M_PI * frequency / rate);
        double c = 1, s = 0, re = 0, im = 0;
        for (size_t i = 0; i < length; i++) {
            re += windowed[i] * c;
            im -= windowed[i] * s;
            double next = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = next;
        }
        double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

inline double RmsDbfs(const std::vector<float> &samples, size_t start, size_t length)
{
    double sum = 0;
    for (size_t i = start; i < start + length && i < samples.size(); i++)
        sum += (double)samples[i] * samples[i];
    return length ? 10 * std::log10(sum / length + 1e-20) : -200;
}

inline double PeakDbfs(const std::vector<float> &samples)
{
    double peak = 0;
    for (float sample : samples)
        peak = std::fmax(peak, std::fabs(sample));
    return peak > 0 ? 20 * std::log10(peak) : -200;
}

struct Gaps {
    int count = 0;
    size_t longest = 0;   // samples
    size_t firstAt = 0;   // where the first gap starts
    size_t soundStart = 0, soundEnd = 0; // first and last sample above the threshold
};

// Silent runs of at least `minRun` samples inside the sounding stretch of a
// recording: a held note through a sound server that came too late.
inline Gaps SilentGaps(const std::vector<float> &samples, float loud, float silent, size_t minRun)
{
    Gaps gaps;
    bool found = false;
    for (size_t i = 0; i < samples.size(); i++)
        if (std::fabs(samples[i]) > loud) {
            if (!found)
                gaps.soundStart = i;
            found = true;
            gaps.soundEnd = i;
        }
    size_t run = 0;
    for (size_t i = gaps.soundStart; found && i <= gaps.soundEnd; i++) {
        if (std::fabs(samples[i]) <= silent) {
            run++;
            continue;
        }
        if (run >= minRun) {
            if (gaps.count == 0)
                gaps.firstAt = i - run;
            gaps.count++;
            if (run > gaps.longest)
                gaps.longest = run;
        }
        run = 0;
    }
    return gaps;
}

#endif
