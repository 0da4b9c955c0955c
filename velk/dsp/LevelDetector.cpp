/*
 * Reduces a signal to a bounded control value through a chain of recursive stages, one sample per
 * call. prepare passes the sample rate to the stages, then applies the times and clears the state;
 * processSample afterwards carries that state from call to call, so samples must arrive in order.
 * Although the stages are prepared for two channels, processSample uses channel 0 alone.
 */
#include "LevelDetector.h"

#include <cmath>

namespace juce::velk
{
LevelDetector::LevelDetector()
{
    preFollower.setAttackTime (0.01f);
    preFollower.setReleaseTime (10.0f);
    follower.setAttackTime (attackTime);
    follower.setReleaseTime (releaseTime);
    meanSquareFollower.setAttackTime (40.0f);
    meanSquareFollower.setReleaseTime (40.0f);
    meanSquareFollower.rms = true;

    inputGain.current = inputGain.target = 1.0f;
    outputGain.current = outputGain.target = 1.0f;

    smoother.setType (dsp::FirstOrderTPTFilterType::lowpass);
    smoother.setCutoffFrequency (1000.0f);
}

void LevelDetector::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    follower.prepare (sampleRate, 1, 2);
    preFollower.prepare (sampleRate, 1, 2);
    meanSquareFollower.prepare (sampleRate);

    slewLimiter.sampleRate = sampleRate;
    if (slewLimiter.held.size() != 2)
        slewLimiter.held.resize (2);
    slewLimiter.riseStep = (float) (slewLimiter.riseRate / sampleRate);
    slewLimiter.fallStep = (float) (slewLimiter.fallRate / sampleRate);
    std::fill (slewLimiter.held.begin(), slewLimiter.held.end(), 0.0f);
    slewLimiter.seed = 3;

    smoother.prepare ({ sampleRate, 1, 2 });

    // The owner may have written the time members directly, so they are applied here before reset
    // gives every stage its starting state.
    setTimes();
    reset (0.0f);
}

void LevelDetector::setTimes() noexcept
{
    follower.setAttackTime (attackTime < 0.001f ? 0.001f : jmin (attackTime, 10000.0f));
    follower.setReleaseTime (releaseTime < 10.0f ? 10.0f : jmin (releaseTime, 500000.0f));
}

void LevelDetector::reset (float value) noexcept
{
    inputGain.reset (sampleRate, 0.05);
    outputGain.reset (sampleRate, 0.05);
    preFollower.reset (value);
    follower.reset (value);
    std::fill (meanSquareFollower.meanSquare.begin(), meanSquareFollower.meanSquare.end(), value);
    std::fill (slewLimiter.held.begin(), slewLimiter.held.end(), value);
    slewLimiter.seed = 3;
    smoother.reset (value);
}

float LevelDetector::processSample (float x) noexcept
{
    // A NaN let through here would stay in the mean square, which is computed from its own
    // previous value.
    if (! std::isfinite (x))
        x = 0.0f;

    const auto v = inputGain.getNextValue() * x;

    float level;

    if (levelMode == 0)
    {
        level = preFollower.processSample (0, jmax (v, 0.0f));
    }
    else
    {
        const auto s = v * v;
        auto& m = meanSquareFollower.meanSquare[0];
        // A one-pole step towards s: the coefficient is the share of the old distance that
        // remains. With m = 0, s = 1 and a coefficient of 0.9, m becomes 0.1.
        m = (m - s) * (s > m ? meanSquareFollower.attackCoefficient : meanSquareFollower.releaseCoefficient) + s;
        level = meanSquareFollower.rms ? std::sqrt (m) : m;
    }

    const auto env = follower.processSample (0, level);

    float value;

    if (scaleMode == 1)
    {
        // The floor of -200 dB also stands in for the logarithm of zero. With the default range,
        // an envelope of 0.1 gives -20 dB and maps to 0.8.
        const auto d = env > 0.0f ? jmax (-200.0f, 20.0f * std::log10 (env)) : -200.0f;

        if (d < minDb)
            value = 0.0f;
        else if (maxDb > minDb)
            value = (jmin (d, maxDb) - minDb) / (maxDb - minDb);
        else
            value = 1.0f; // an empty range is a threshold at minDb
    }
    else
    {
        if (maxLevel > minLevel)
            value = (jlimit (minLevel, maxLevel, env) - minLevel) / (maxLevel - minLevel);
        else
            value = env < minLevel ? 0.0f : 1.0f;
    }

    if (useSmoother != 0)
    {
        value = smoother.processSample (0, value);
    }
    else if ((slewLimiter.seed & 1u) != 0)
    {
        // Clearing bit 0 and storing the value makes limiting start from a real level instead of
        // the one reset left behind.
        slewLimiter.seed &= ~1u;
        slewLimiter.held[0] = value;
    }
    else
    {
        const auto held = slewLimiter.held[0];
        // Clamping to the target prevents overshoot. At the default steps of about 0.227, a jump
        // from 0 to 1 takes five samples.
        value = value > held ? jmin (held + slewLimiter.riseStep, value)
                             : jmax (held - slewLimiter.fallStep, value);
        slewLimiter.held[0] = value;
    }

    value *= outputGain.getNextValue();
    // The clamp precedes the inversion, so a gained value of 1.6 counts as 1 and inverts to 0, not
    // to -0.6.
    value = value < 0.0f ? 0.0f : jmin (1.0f, value);
    return invert ? 1.0f - value : value;
}
} // namespace juce::velk
