#pragma once

#include <cmath>

/** The unit conversions the update pass applies between a parameter's value and
    an engine input. Pure functions: any thread, no allocation. */
namespace ParameterConversion
{
    /** A level in dB as a linear gain: 10^(dB / 20) above the floor, exactly 0
        at or below it (silence, not a tiny number). */
    inline float decibelsToGain (float decibels, float floorDecibels = -100.0f) noexcept
    {
        return decibels > floorDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    /** Milliseconds as seconds. */
    inline float millisecondsToSeconds (float milliseconds) noexcept { return milliseconds * 0.001f; }
} // namespace ParameterConversion
