#pragma once

#include "EffectParameterSet.h"

#include <array>

/** The EQ effect's own parameters in one chain half: five bands, mix and output. */
struct EQParameters : EffectParameterSet
{
    static constexpr int numBands = 5;

    std::array<DoubleLogParameter*, numBands> frequency {};
    std::array<FloatParameter*, numBands> q {};
    std::array<FloatParameter*, numBands> gain {};
    std::array<BoolParameter*, numBands> on {};
    std::array<ChoiceParameter*, numBands> type {};
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** The band types in choice order. */
    static const juce::StringArray& getTypeChoices();

    /** The filter mode of each band type, by choice index: "Bell" bell (3), "Low Cut"
        high-pass (2), "Low Shelf" (4), "High Cut" low-pass (0), "High Shelf" (5),
        "Band Pass" (1), "Notch" (6). */
    static constexpr std::array<int, 7> filterModes { 3, 2, 4, 0, 5, 1, 6 };

    static int getFilterMode (int typeIndex) noexcept
    {
        return filterModes[(size_t) juce::jlimit (0, (int) filterModes.size() - 1, typeIndex)];
    }

    /** Creates and registers the parameters in host order, group by group.
        Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into an EQ engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        for (int band = 0; band < numBands; ++band)
            engine.setBandOn (band, on[(size_t) band]->get());

        for (int band = 0; band < numBands; ++band)
            engine.setBandQ (band, q[(size_t) band]->get());

        for (int band = 0; band < numBands; ++band)
            engine.setBandGain (band, gainOf (gain[(size_t) band]));

        for (int band = 0; band < numBands; ++band)
            engine.setBandFrequency (band, (float) frequency[(size_t) band]->get());

        for (int band = 0; band < numBands; ++band)
            engine.setBandType (band, getFilterMode (type[(size_t) band]->getIndex()));

        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
