#pragma once

#include "EffectType.h"
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"
#include "velk/processing/SuperAudioProcessor.h"

/**
    Creates the parameters of one effect in one chain half and registers them with
    the processor, in the order they are asked for (which is the host's order).

    It builds each ID from the half's prefix, the effect's key and the suffix
    ("ATT_CHORUS_DEPTH") and each name from the half, the effect's word and the
    parameter's own name ("Attack - Chorus - Depth"). Host parameters get the
    ordinary change callback; the chain position (INDEX) is registered as an
    internal parameter with the chain callback.

    Construction time only (it allocates); the processor owns what it creates.
*/
class EffectParameterBuilder
{
public:
    using Callback = juce::velk::CustomAudioParameterGeneral::Callback;
    using FloatParameter = juce::velk::CustomAudioParameterFloat;
    using IntParameter = juce::velk::CustomAudioParameterInt;
    using BoolParameter = juce::velk::CustomAudioParameterBool;
    using ChoiceParameter = juce::velk::CustomAudioParameterChoice;
    using DoubleLogParameter = juce::velk::CustomAudioParameterDoubleLog;

    EffectParameterBuilder (juce::velk::SuperAudioProcessor& processor, ChainHalf half, EffectType type,
                            Callback onParameterChanged, Callback onChainIndexChanged);

    ChainHalf getHalf() const noexcept { return half; }
    bool isSustain() const noexcept { return half == ChainHalf::sustain; }

    /** "ATT_CHORUS_" + suffix. */
    juce::String makeId (const juce::String& suffix) const;
    /** "Attack - Chorus - " + name. */
    juce::String makeName (const juce::String& name) const;

    //==============================================================================
    FloatParameter* addFloat (const juce::String& suffix, const juce::String& name, float start, float end, float hostDefault,
                              float initial, const juce::String& label);
    /** A float skewed so that skewCentre sits at the normalised 0.5. */
    FloatParameter* addSkewedFloat (const juce::String& suffix, const juce::String& name, float start, float end, float hostDefault,
                                    float initial, const juce::String& label, float skewCentre);
    DoubleLogParameter* addFrequency (const juce::String& suffix, const juce::String& name, double minimum, double maximum,
                                      double hostDefault, bool siPrefixes);
    IntParameter* addInt (const juce::String& suffix, const juce::String& name, int minimum, int maximum, int hostDefault,
                          const juce::String& label);
    /** A switch with "OFF" / "ON" texts. */
    BoolParameter* addSwitch (const juce::String& suffix, const juce::String& name, bool hostDefault, bool initial);
    /** A WAVEFORM switch: "Sine" when off, "Triangle" when on; starts off. */
    BoolParameter* addWaveformSwitch();
    ChoiceParameter* addChoice (const juce::String& suffix, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex);
    /** The chain position (INDEX, -1 .. 15, starts at -1), registered as internal. */
    IntParameter* addChainIndex();

private:
    template <class Parameter>
    Parameter* addToHost (Parameter* parameter);

    juce::velk::SuperAudioProcessor& processor;
    const ChainHalf half;
    const EffectType type;
    Callback onParameterChanged, onChainIndexChanged;
};
