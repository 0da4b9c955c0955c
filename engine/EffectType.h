#pragma once

#include <array>

/** The sixteen effects, in list order; the value is the effect's index everywhere
    (chain-index arrays, parameter creation order, panels). */
enum class EffectType
{
    chorus, compressor, convolution, delay, enhancer, eq, flanger, limiter,
    lofi, phaser, pitchShifter, reverb, saturation, stereoTools, tremolo, vibrato
};

constexpr int numEffectTypes = 16;

/** The two halves of the split signal, each with its own chain. */
enum class ChainHalf
{
    attack, sustain
};

namespace EffectInfo
{
    /** The key inside parameter IDs: "CHORUS" .. "VIBRATO". */
    constexpr std::array<const char*, numEffectTypes> idKeys {
        "CHORUS", "COMPRESSOR", "CONVOLUTION", "DELAY", "ENHANCER", "EQ", "FLANGER", "LIMITER",
        "LOFI", "PHASER", "PITCHSHIFTER", "REVERB", "SATURATION", "STEREOTOOLS", "TREMOLO", "VIBRATO"
    };

    /** The word inside parameter names ("LoFi", "Pitch Shifter"). */
    constexpr std::array<const char*, numEffectTypes> nameWords {
        "Chorus", "Compressor", "Convolution", "Delay", "Enhancer", "EQ", "Flanger", "Limiter",
        "LoFi", "Phaser", "Pitch Shifter", "Reverb", "Saturation", "Stereo Tools", "Tremolo", "Vibrato"
    };

    /** The name the editor's effect list shows ("Lo-Fi"). */
    constexpr std::array<const char*, numEffectTypes> displayNames {
        "Chorus", "Compressor", "Convolution", "Delay", "Enhancer", "EQ", "Flanger", "Limiter",
        "Lo-Fi", "Phaser", "Pitch Shifter", "Reverb", "Saturation", "Stereo Tools", "Tremolo", "Vibrato"
    };

    constexpr const char* idPrefix (ChainHalf half) { return half == ChainHalf::attack ? "ATT_" : "SUS_"; }
    constexpr const char* namePrefix (ChainHalf half) { return half == ChainHalf::attack ? "Attack" : "Sustain"; }
    constexpr int toIndex (EffectType type) { return static_cast<int> (type); }
    constexpr int toIndex (ChainHalf half) { return static_cast<int> (half); }
} // namespace EffectInfo
