#pragma once

#include "CustomAudioParameterGeneral.h"

namespace juce::velk
{
/** An on/off switch with its own texts for both states. */
class CustomAudioParameterBool : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterBool (const String& parameterID, const String& name, bool hostDefault, bool initialValue,
                              Callback onChange, const String& offText, const String& onText);

    float getValue() const override { return value.load() ? 1.0f : 0.0f; }
    /** On when x > 0.5. */
    void setValue (float newValue) override;
    float getDefaultValue() const override { return getNormalisedDefaultValue(); }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    String getText (float normalisedValue, int maximumLength) const override;
    /** The on and off texts (any case) first, then the text's leading integer. */
    float getValueForText (const String& text) const override;
    float getNormalisedDefaultValue() const override { return hostDefault ? 1.0f : 0.0f; }
    float getNormalisedValue() const override { return getValue(); }

    /** The current state. Lock-free: any thread. */
    bool get() const noexcept { return value.load(); }

private:
    std::atomic<bool> value;
    bool hostDefault;
    String offText, onText;
};
} // namespace juce::velk
