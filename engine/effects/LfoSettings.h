#pragma once

#include "velk/dsp/LFO.h"

#include <cmath>

/** The LFO set-up that the Tremolo, Vibrato, Flanger and Phaser engines share. */
namespace LfoSettings
{
    /** Largest SPEED the engines accept, in Hz (before the Tremolo's and Vibrato's X10). */
    constexpr double maximumSpeed = 20.0;

    /** 1 Hz, no phase warp, negated-cosine waveform, voice amplitudes 1. */
    inline void initialise (juce::velk::LFO& lfo)
    {
        lfo.setRate (1.0f);
        lfo.setShape (0.5f);
        lfo.setWaveform (0);
        lfo.initialAmplitude = 1.0f;
    }

    /** Puts voice 1 the given number of degrees after voice 0's current phase:
        wrapped once by a full cycle and clamped to [0, 2 pi]. A non-finite offset
        is ignored. Needs a prepared LFO with two voices. */
    inline void setPhaseOffset (juce::velk::LFO& lfo, float offsetInDegrees)
    {
        if (! std::isfinite (offsetInDegrees) || lfo.phases.size() < 2)
            return;

        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        auto phase = (double) offsetInDegrees * juce::MathConstants<double>::pi / 180.0 + lfo.phases[0];

        if (phase > twoPi)
            phase -= twoPi;

        lfo.setPhase (1, juce::jlimit (0.0, twoPi, phase));
    }
} // namespace LfoSettings
