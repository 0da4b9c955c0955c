#pragma once

#include "CustomAudioParameterGeneral.h"

namespace juce::velk
{
/** A whole-number parameter from minimum to maximum (the chain positions are -1..15). */
class CustomAudioParameterInt : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterInt (const String& parameterID, const String& name, int minimum, int maximum,
                             int hostDefault, int initialValue, Callback onChange, const String& label);

    float getValue() const override { return convertTo0to1 (value.load()); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return getNormalisedDefaultValue(); }
    int getNumSteps() const override { return maximum - minimum + 1; }
    bool isDiscrete() const override { return true; }
    String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const String& text) const override;
    float getNormalisedDefaultValue() const override { return convertTo0to1 (hostDefault); }
    float getNormalisedValue() const override { return getValue(); }

    /** The current value. Lock-free: any thread. */
    int get() const noexcept { return value.load(); }

    /** Stores v (clamped) without going through the normalised range and runs the
        callback when it changed. Used by the chain renumbering, which must not
        notify the host. Lock-free: any thread. */
    void storeAndNotify (int v);

    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

    int clamp (int v) const noexcept { return jlimit (minimum, maximum, v); }
    float convertTo0to1 (int v) const noexcept { return float (clamp (v) - minimum) / float (maximum - minimum); }
    int convertFrom0to1 (float x) const noexcept { return clamp (roundToInt (float (minimum) + x * float (maximum - minimum))); }

private:
    const int minimum, maximum;
    std::atomic<int> value;
    int hostDefault;
};
} // namespace juce::velk
