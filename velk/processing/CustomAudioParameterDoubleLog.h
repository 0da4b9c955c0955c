/*
 * Keeps one atomic double in plain units and derives the normalised value from it on request. What
 * setValue stores is clamped to the limits, and reads go back through the matching logarithmic
 * conversion. The limits are constant after construction, so conversions on several threads need
 * no lock.
 */
#pragma once

#include "CustomAudioParameterGeneral.h"

namespace juce::velk
{
/** A continuous parameter on a logarithmic scale (frequencies), in double precision. */
class CustomAudioParameterDoubleLog : public CustomAudioParameterGeneral
{
public:
    // Both limits must be above zero and maximum above minimum, since the conversions take their
    // logarithms and divide by the difference.
    CustomAudioParameterDoubleLog (const String& parameterID, const String& name, double minimum, double maximum,
                                   double hostDefault, double initialValue, Callback onChange, const String& label);

    float getValue() const override { return (float) convertTo0to1 (value.load()); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return getNormalisedDefaultValue(); }
    // The largest 32-bit int, standing for a scale without steps.
    int getNumSteps() const override { return 2147483647; }
    bool isDiscrete() const override { return false; }
    String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const String& text) const override;
    float getNormalisedDefaultValue() const override { return (float) convertTo0to1 (hostDefault); }
    float getNormalisedValue() const override { return getValue(); }

    /** The current plain value. Lock-free: any thread. */
    double get() const noexcept { return value.load(); }

    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }

    double clamp (double v) const noexcept { return jlimit (minimum, maximum, v); }
    double convertTo0to1 (double v) const noexcept;
    double convertFrom0to1 (double x) const noexcept;

private:
    std::atomic<double> value;
    double hostDefault;
    const double minimum, maximum;
    const int decimals = 2;
};
} // namespace juce::velk
