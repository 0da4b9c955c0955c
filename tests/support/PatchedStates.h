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

    /** Non-default values for most of what glides: the levels, the mix, the
        classifier, and in the attack chain EQ, Compressor, Saturation, Delay,
        Tremolo and Lo-Fi, in the sustain chain Stereo Tools, Flanger, Phaser,
        Vibrato, Chorus, Enhancer, Limiter and Convolution, every parameter of
        theirs at 0.7 of its range. Left as they start: the LFO speeds (so two
        seconds hold whole cycles of each), the Lo-Fi's hold (whose count a
        gliding length would shift), the delay's sync and link, the Limiter's
        look-ahead and the Tremolo's and Vibrato's X10. The Reverb (whose delays drift at random rates) and
        the Pitch Shifter (whose latency moves its output) stay out. Attribute
        names come from a state the plug-in saved. */
    inline juce::StringPairArray manySmoothedValues (const juce::MemoryBlock& saved)
    {
        juce::StringPairArray attributes;
        const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

        if (element == nullptr)
            return attributes;

        const juce::StringArray attackChain { "EQ", "COMPRESSOR", "SATURATION", "DELAY", "TREMOLO", "LOFI" };
        const juce::StringArray sustainChain { "STEREOTOOLS", "FLANGER", "PHASER", "VIBRATO", "CHORUS",
                                               "ENHANCER", "LIMITER", "CONVOLUTION" };
        const juce::StringArray leftAlone { "_INDEX", "_ACTIVE", "_SPEED", "_RATE", "_X10", "_SYNCED", "_TIMESYNCL",
                                            "_TIMESYNCR", "_LINKED", "_LOOKAHEAD" };

        const auto inChain = [] (const juce::String& name, const char* prefix, const juce::StringArray& keys)
        {
            for (const auto& key : keys)
                if (name.startsWith (prefix + key + "_"))
                    return true;

            return false;
        };

        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            auto excluded = false;

            for (const auto& suffix : leftAlone)
                excluded = excluded || name.endsWith (suffix);

            if (! excluded && (inChain (name, "ATT_", attackChain) || inChain (name, "SUS_", sustainChain)))
                attributes.set (name, "0.7");
        }

        for (int row = 0; row < attackChain.size(); ++row)
        {
            attributes.set ("ATT_" + attackChain[row] + "_INDEX", juce::String ((row + 1) / 16.0));
            attributes.set ("ATT_" + attackChain[row] + "_ACTIVE", "1");
        }

        for (int row = 0; row < sustainChain.size(); ++row)
        {
            attributes.set ("SUS_" + sustainChain[row] + "_INDEX", juce::String ((row + 1) / 16.0));
            attributes.set ("SUS_" + sustainChain[row] + "_ACTIVE", "1");
        }

        for (const auto& global : { "SENS", "DECAY", "ATT_VOL", "HOLD" })
            attributes.set (global, "0.7");

        attributes.set ("SUS_VOL", "0.6");
        attributes.set ("MODE", "0.5"); // "General"
        attributes.set ("OUTPUT", "0.4");
        attributes.set ("MIX", "0.8");
        return attributes;
    }
} // namespace PatchedStates
