/*
 * Builds the parameters of one effect in one chain half and hands them to the processor. Each add
 * method makes the full ID and name, allocates the parameter with the shared change callback and
 * passes it through addToHost, which registers it and returns the same pointer. The order of calls
 * is therefore the order of registration. The chain position takes a separate route, with its own
 * callback and internal registration.
 */
#include "EffectParameterBuilder.h"

// Keeps a reference to the processor, which has to outlive the builder. The half and type are
// fixed here, so each effect in each half needs its own builder.
EffectParameterBuilder::EffectParameterBuilder (juce::velk::SuperAudioProcessor& processorToUse, ChainHalf halfToUse,
                                                EffectType typeToUse, Callback parameterCallback,
                                                Callback chainIndexCallback)
    : processor (processorToUse),
      half (halfToUse),
      type (typeToUse),
      onParameterChanged (std::move (parameterCallback)),
      onChainIndexChanged (std::move (chainIndexCallback))
{
}

// The suffix has to be unique within one effect and half, as the rest of the ID is the same for
// every parameter this builder makes. DEPTH in the attack chorus becomes ATT_CHORUS_DEPTH.
juce::String EffectParameterBuilder::makeId (const juce::String& suffix) const
{
    return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)] + "_"
         + suffix;
}

juce::String EffectParameterBuilder::makeName (const juce::String& name) const
{
    return juce::String (EffectInfo::namePrefix (half)) + " - "
         + EffectInfo::nameWords[(size_t) EffectInfo::toIndex (type)] + " - " + name;
}

// Ownership passes to the processor here, so callers keep the result as a plain pointer and must
// not delete it. Being a template, it returns the concrete class, and the add methods need no
// cast.
template <class Parameter>
Parameter* EffectParameterBuilder::addToHost (Parameter* parameter)
{
    processor.addParameter (parameter);
    return parameter;
}

// Takes the host default and the starting value separately, though they may be equal.
EffectParameterBuilder::FloatParameter* EffectParameterBuilder::addFloat (const juce::String& suffix, const juce::String& name,
                                                                          float start, float end, float hostDefault,
                                                                          float initial, const juce::String& label)
{
    return addToHost (new FloatParameter (makeId (suffix), makeName (name), start, end, hostDefault, initial,
                                          onParameterChanged, label));
}

// Registers a linear float first and bends its scale afterwards through the returned pointer. A
// speed of 0.01 to 20 Hz with centre 1 puts 1 Hz at the middle of the control, where a linear
// scale would have about 10 Hz. The centre is independent of the default: the compressor threshold
// centres on -20 dB but starts at 0 dB.
EffectParameterBuilder::FloatParameter* EffectParameterBuilder::addSkewedFloat (const juce::String& suffix, const juce::String& name,
                                                                                float start, float end,
                                                                                float hostDefault, float initial,
                                                                                const juce::String& label, float skewCentre)
{
    auto* parameter = addFloat (suffix, name, start, end, hostDefault, initial, label);
    parameter->setSkewForCentre (skewCentre);
    return parameter;
}

// hostDefault is passed twice, so the frequency also starts at its default.
EffectParameterBuilder::DoubleLogParameter* EffectParameterBuilder::addFrequency (const juce::String& suffix,
                                                                                  const juce::String& name, double minimum,
                                                                                  double maximum, double hostDefault,
                                                                                  bool siPrefixes)
{
    auto* parameter = addToHost (new DoubleLogParameter (makeId (suffix), makeName (name), minimum, maximum,
                                                         hostDefault, hostDefault, onParameterChanged, "Hz"));
    parameter->setSIPrefixText (siPrefixes);
    return parameter;
}

// As with frequencies, the default doubles as the starting value.
EffectParameterBuilder::IntParameter* EffectParameterBuilder::addInt (const juce::String& suffix, const juce::String& name,
                                                                      int minimum, int maximum, int hostDefault,
                                                                      const juce::String& label)
{
    return addToHost (new IntParameter (makeId (suffix), makeName (name), minimum, maximum, hostDefault, hostDefault,
                                        onParameterChanged, label));
}

EffectParameterBuilder::BoolParameter* EffectParameterBuilder::addSwitch (const juce::String& suffix, const juce::String& name,
                                                                          bool hostDefault, bool initial)
{
    return addToHost (new BoolParameter (makeId (suffix), makeName (name), hostDefault, initial, onParameterChanged,
                                         "OFF", "ON"));
}

EffectParameterBuilder::BoolParameter* EffectParameterBuilder::addWaveformSwitch()
{
    return addToHost (new BoolParameter (makeId ("WAVEFORM"), makeName ("Waveform"), false, false,
                                         onParameterChanged, "Sine", "Triangle"));
}

// defaultIndex counts from 0 into choices and serves as both the default and the starting choice,
// so reordering a list changes what an index selects.
EffectParameterBuilder::ChoiceParameter* EffectParameterBuilder::addChoice (const juce::String& suffix, const juce::String& name,
                                                                            const juce::StringArray& choices,
                                                                            int defaultIndex)
{
    return addToHost (new ChoiceParameter (makeId (suffix), makeName (name), choices, defaultIndex, defaultIndex,
                                           onParameterChanged));
}

// Bypasses addToHost on purpose: addInternalParameter keeps the position apart from the host
// parameters, and changes reach onChainIndexChanged instead of the ordinary callback. The range
// holds sixteen positions, 0 to 15, plus the starting value -1 below them.
EffectParameterBuilder::IntParameter* EffectParameterBuilder::addChainIndex()
{
    auto* parameter = new IntParameter (makeId ("INDEX"), makeName ("Index"), -1, 15, -1, -1, onChainIndexChanged, {});
    processor.addInternalParameter (parameter);
    return parameter;
}
