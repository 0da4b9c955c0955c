#pragma once

#include "CustomAudioParameterGeneral.h"

#include <cstdint>

namespace juce::velk
{
/** A continuous parameter on a linear (optionally skewed) range, in plain units. */
class CustomAudioParameterFloat : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterFloat (const String& parameterID, const String& name, float rangeStart, float rangeEnd,
                               float hostDefault, float initialValue, Callback onChange, const String& label);

    float getValue() const override;
    /** Ignores non-finite x; otherwise stores the plain value and runs the callback. */
    void setValue (float newValue) override;
    float getDefaultValue() const override { return getNormalisedDefaultValue(); }
    int getNumSteps() const override { return 2147483647; }
    bool isDiscrete() const override { return false; }
    String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const String& text) const override;
    float getNormalisedDefaultValue() const override;
    float getNormalisedValue() const override { return getValue(); }

    /** The current plain value. Lock-free: any thread. */
    float get() const noexcept { return value.load(); }

    /** Clamps v into the range and stores it; does nothing (no callback) when it
        equals the current value or is not finite. Lock-free: any thread. */
    void setPlainValue (float v);

    /** Skews the range so that centre sits at the normalised 0.5. The normalised
        initial value follows; the plain value and host default stay. */
    void setSkewForCentre (float centre);

    const NormalisableRange<float>& getRange() const noexcept { return range; }

private:
    /** The normalised value last set, packed with the plain value it gave. */
    static std::uint64_t pack (float plain, float normalised) noexcept;

    std::atomic<float> value;
    /** Over a skewed range the normalised value worked out from a plain one
        can sit a few units in the last place away from the normalised value
        that gave it, and each further save and restore would move it again.
        While the plain value is still the one a normalised value gave,
        getValue answers that normalised value, so a state saved, restored and
        saved again reads the same. Every pair held is consistent (its plain
        value is what its normalised value converts to), so a pair and a plain
        value stored by different threads never give a wrong answer. */
    std::atomic<std::uint64_t> lastSetValues { 0 };
    float hostDefault;
    NormalisableRange<float> range;
    const int decimals = 1;
};
} // namespace juce::velk
