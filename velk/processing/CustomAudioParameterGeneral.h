#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace juce::velk
{
/**
    The common base of the module's parameter kinds (Float, Int, Bool, Choice,
    DoubleLog).

    A parameter keeps its value atomically in plain units, converts it to and from
    the normalised range that hosts use, reports a host default that may differ
    from the value it starts with, and calls one change callback after every set.
    The callback runs synchronously on whichever thread set the value.

    Values that are not finite (NaN, infinity) never reach a parameter: setValue
    ignores them, and text that reads as such leaves the value where it was.
*/
class CustomAudioParameterGeneral : public AudioProcessorParameterWithID
{
public:
    using Callback = std::function<void()>;

    CustomAudioParameterGeneral (const String& parameterID, const String& name,
                                 const String& label, Callback onChange);
    ~CustomAudioParameterGeneral() override;

    //==============================================================================
    String getName (int maximumStringLength) const override;
    String getLabel() const override;
    bool isAutomatable() const override { return automatable; }
    bool isMetaParameter() const override { return metaParameter; }

    /** The host default as a normalised value. */
    virtual float getNormalisedDefaultValue() const = 0;
    /** The current value as a normalised value (the same as getValue). */
    virtual float getNormalisedValue() const = 0;

    //==============================================================================
    /** The value the default preset restores, normalised. */
    float getNormalisedInitialValue() const noexcept { return normalisedInitialValue; }

    /** Texts use SI prefixes ("2.52k"). Call during construction only. */
    void setSIPrefixText (bool shouldUsePrefixes) noexcept { siPrefixText = shouldUsePrefixes; }
    bool usesSIPrefixText() const noexcept { return siPrefixText; }

    /** A normalised value of exactly 0 shows this text, and the text parses back to 0. */
    void setZeroText (bool enable, const String& text);
    bool isZeroTextEnabled() const noexcept { return zeroTextEnabled; }
    String getZeroText() const;

    /** Preset loads leave this parameter unchanged. Call during construction only. */
    void setExcludedFromPresets (bool excluded) noexcept { excludedFromPresets = excluded; }
    bool isExcludedFromPresets() const noexcept { return excludedFromPresets; }

    /** The value with its label as the editor shows it: full ("2.52 kHz") or
        compact ("2.52k Hz"). Allocates: message thread only. */
    String getDisplayText (bool full) const;

protected:
    /** True for values a parameter may take: finite numbers only. */
    static bool isUsable (double x) noexcept { return std::isfinite (x); }

    /** Runs the change callback, if there is one. */
    void notifyChanged() const
    {
        if (onChange)
            onChange();
    }

    /** True when the zero text is on and the trimmed text equals it. */
    bool isZeroText (const String& text) const;

    float normalisedInitialValue = 0.0f;
    Callback onChange;

private:
    bool metaParameter = false;
    bool automatable = true;
    bool siPrefixText = false;
    std::atomic<bool> zeroTextEnabled { false };
    std::atomic<String*> zeroText;
    OwnedArray<String> retiredZeroTexts;
    bool excludedFromPresets = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterGeneral)
};
} // namespace juce::velk
