#pragma once

#include "EffectParameterBuilder.h"
#include "ParameterConversion.h"

/**
    The common ground of the sixteen per-effect parameter sets (ChorusParameters
    .. VibratoParameters). Each set holds one pointer per parameter of its effect
    in one chain half, creates those parameters in host order, and has one
    `update` template that writes their current values into an engine with the
    conversions the engine expects.

    `update` is a template so that the processor calls it with the real engine
    and tests call it with a recording double of the same setters. It runs on the
    audio thread: every read is one atomic load, and nothing allocates.
*/
struct EffectParameterSet
{
    using FloatParameter = EffectParameterBuilder::FloatParameter;
    using IntParameter = EffectParameterBuilder::IntParameter;
    using BoolParameter = EffectParameterBuilder::BoolParameter;
    using ChoiceParameter = EffectParameterBuilder::ChoiceParameter;
    using DoubleLogParameter = EffectParameterBuilder::DoubleLogParameter;

    /** A dB parameter as a linear gain, 0 at -100 dB or below. */
    static float gainOf (const FloatParameter* decibels) noexcept
    {
        return ParameterConversion::decibelsToGain (decibels->get());
    }
};
