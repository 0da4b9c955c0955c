/*
 * Produces per-voice modulation by accumulating a phase in radians and mapping it through a warp
 * and a waveform. getNextValue warps a copy of the stored phase, and only after computing the
 * value does it step the phase and the amplitude ramp, so the first value after prepare belongs to
 * phase 0. prepare sizes both per-voice vectors and must come first, because getNextValue checks
 * its index only by assertion.
 */
#include "LFO.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double pi = 3.141592653589793;

    /** One sample's advance of a phase, kept within [0, 2 pi). */
    inline void stepPhase (double& phase, double increment) noexcept
    {
        phase += increment;

        if (phase >= twoPi)
        {
            phase -= twoPi;

            if (phase >= twoPi) // an increment above one period: skip the whole periods at once
                phase = std::fmod (phase, twoPi);
        }
    }
} // namespace

LFO::LFO()
{
    setRate (rate);
}

void LFO::prepare (double newSampleRate, int numVoices)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto voices = (size_t) jmax (0, numVoices);

    // An unchanged voice count leaves the ramps in place, so targets given through setAmplitude
    // survive another prepare; initialAmplitude matters only when the count changes.
    if (amplitudes.size() != voices)
    {
        LinearRamp fresh;
        fresh.current = fresh.target = initialAmplitude;
        amplitudes.assign (voices, fresh);
        phases.resize (voices);
    }

    phaseIncrement = (double) rate * twoPi / sampleRate;

    for (auto& amplitude : amplitudes)
        amplitude.reset (sampleRate, 0.05);

    std::fill (phases.begin(), phases.end(), 0.0);
}

void LFO::snapAmplitudes() noexcept
{
    for (auto& amplitude : amplitudes)
        amplitude.snapToTarget();
}

void LFO::setRate (float newRate) noexcept
{
    if (std::isnan (newRate))
        return;

    rate = jmax (0.0f, newRate);
    phaseIncrement = (double) rate * twoPi / sampleRate;
}

void LFO::setShape (float newShape) noexcept
{
    if (! std::isnan (newShape))
        shape = jlimit (0.0f, 1.0f, newShape);
}

void LFO::setWaveform (int newWaveform) noexcept
{
    waveform = newWaveform;
}

void LFO::setPhase (int voice, double radians) noexcept
{
    if (! isPositiveAndBelow (voice, (int) phases.size()) || ! std::isfinite (radians))
        return;

    if (radians < 0.0 || radians > twoPi)
    {
        // fmod keeps the sign of its argument, so -pi/2 stays -pi/2 and becomes 3 pi/2 once a
        // period is added.
        radians = std::fmod (radians, twoPi);
        if (radians < 0.0)
            radians += twoPi;
    }

    phases[(size_t) voice] = radians;
}

void LFO::setAmplitude (int voice, float newAmplitude) noexcept
{
    if (isPositiveAndBelow (voice, (int) amplitudes.size()))
        amplitudes[(size_t) voice].setTarget (newAmplitude);
}

float LFO::getNextValue (int voice) noexcept
{
    jassert (isPositiveAndBelow (voice, (int) phases.size()));
    auto& p = phases[(size_t) voice];
    const auto s = (double) shape;

    auto q = p;
    // With s = 0.25, phase pi/2 maps to q = pi and 5 pi/4 to 3 pi/2, so the first half wave fills
    // a quarter of the period. At s = 0 no phase takes the first branch and at s = 1 none takes
    // the second, so neither divisor is zero.
    if (s != 0.5)
        q = (p < twoPi * s || s >= 1.0) ? p / (2.0 * s) : twoPi - (twoPi - p) / (2.0 * (1.0 - s));

    float e;

    switch (waveform)
    {
        case 0:
            e = (float) -std::cos (q);
            break;

        case 1:
        {
            const auto t = 2.0f * (float) (q / pi);
            e = q < pi ? t - 1.0f : 3.0f - t;
            break;
        }

        case 2:
            e = (float) (q / pi) - 1.0f;
            break;

        case 3:
            e = q < pi ? 1.0f : -1.0f;
            break;

        default:
            e = 0.0f;
            break;
    }

    stepPhase (p, phaseIncrement);
    return e * amplitudes[(size_t) voice].getNextValue();
}

void LFO::advance (int numSteps) noexcept
{
    for (size_t voice = 0; voice < phases.size(); ++voice)
    {
        // Single steps round exactly as getNextValue does, which one multiplied jump would not; a
        // zero or negative count changes nothing.
        for (int i = 0; i < numSteps; ++i)
        {
            stepPhase (phases[voice], phaseIncrement);
            amplitudes[voice].getNextValue();
        }
    }
}
} // namespace juce::velk
