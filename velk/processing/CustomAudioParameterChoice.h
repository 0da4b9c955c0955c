#pragma once

#include "CustomAudioParameterGeneral.h"

namespace juce::velk
{
/** One of a fixed list of texts, stored as its index. */
class CustomAudioParameterChoice : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterChoice (const String& parameterID, const String& name, const StringArray& choices,
                                int hostDefaultIndex, int initialIndex, Callback onChange);

    float getValue() const override { return convertTo0to1 (index.load()); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return getNormalisedDefaultValue(); }
    int getNumSteps() const override { return numChoices; }
    bool isDiscrete() const override { return true; }
    String getText (float normalisedValue, int maximumLength) const override;
    /** The index of the exact text; a text not in the list gives 1.0 (the last choice). */
    float getValueForText (const String& text) const override;
    float getNormalisedDefaultValue() const override { return convertTo0to1 (defaultIndex); }
    float getNormalisedValue() const override { return getValue(); }

    /** The current index. Lock-free: any thread. */
    int getIndex() const noexcept { return index.load(); }
    int getNumChoices() const noexcept { return numChoices; }
    const StringArray& getChoices() const noexcept { return choices; }

    int clamp (int i) const noexcept { return jlimit (0, numChoices - 1, i); }
    float convertTo0to1 (int i) const noexcept { return jlimit (0.0f, 1.0f, float (i) / float (numChoices - 1)); }
    int convertFrom0to1 (float x) const noexcept { return clamp (roundToInt (x * float (numChoices - 1))); }

private:
    const StringArray choices;
    std::atomic<int> index;
    int defaultIndex;
    const int numChoices;
};
} // namespace juce::velk
