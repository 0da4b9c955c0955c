#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Host states made from the one a plug-in has just saved, so that every
    parameter the test does not name stays where the plug-in starts and
    restoring the state starts no ramp.
*/
namespace PatchedStates
{
    /** The saved block with attributes replaced; empty when it does not parse. */
    inline juce::MemoryBlock patch (const juce::MemoryBlock& saved, const juce::StringPairArray& attributes)
    {
        auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

        if (element == nullptr)
            return {};

        for (const auto& key : attributes.getAllKeys())
            element->setAttribute (key, attributes[key]);

        juce::MemoryBlock patched;
        juce::AudioProcessor::copyXmlToBinary (*element, patched);
        return patched;
    }

    /** The Convolution in the first row of both chains, both playing the user
        impulse of that name, and the Pitch Shifter after it in the attack chain. */
    inline juce::StringPairArray convolutionAndPitchShifter (const juce::String& impulseName)
    {
        juce::StringPairArray attributes;
        attributes.set ("ATT_CONVOLUTION_INDEX", "0.0625");
        attributes.set ("SUS_CONVOLUTION_INDEX", "0.0625");
        attributes.set ("ATT_PITCHSHIFTER_INDEX", "0.125");
        attributes.set ("ATT_PITCHSHIFTER_ACTIVE", "1");
        attributes.set ("ATTACK_IMPULSE", impulseName);
        attributes.set ("SUSTAIN_IMPULSE", impulseName);
        attributes.set ("ATTACK_IMPULSE_FULL_PATH", "User/" + impulseName);
        attributes.set ("SUSTAIN_IMPULSE_FULL_PATH", "User/" + impulseName);
        return attributes;
    }
} // namespace PatchedStates
