/*
 * Keeps the selected entry as an atomic index, spreads the entries evenly over the normalised
 * range, and stores a new index before the callback runs.
 */
#include "CustomAudioParameterChoice.h"

namespace juce::velk
{
CustomAudioParameterChoice::CustomAudioParameterChoice (const String& parameterID, const String& name,
                                                        const StringArray& choiceTexts, int hostDefaultIndex,
                                                        int initialIndex, Callback callback)
    : CustomAudioParameterGeneral (parameterID, name, {}, std::move (callback)),
      choices (choiceTexts),
      index (initialIndex),
      defaultIndex (hostDefaultIndex),
      numChoices (choiceTexts.size())
{
    normalisedInitialValue = convertTo0to1 (initialIndex);
}

void CustomAudioParameterChoice::setValue (float x)
{
    if (! isUsable (x))
        return;

    // Rounds to the nearest entry: with five choices 0.3 gives 0.3 * 4 = 1.2, so index 1, which
    // reads back as 0.25.
    index.exchange (convertFrom0to1 (x));
    notifyChanged();
}

String CustomAudioParameterChoice::getText (float x, int) const
{
    // A non-finite x cannot be rounded to an index, so the current choice is shown instead.
    return choices[isUsable (x) ? convertFrom0to1 (x) : index.load()];
}

float CustomAudioParameterChoice::getValueForText (const String& text) const
{
    const auto i = choices.indexOf (text);
    return i < 0 ? 1.0f : convertTo0to1 (i);
}
} // namespace juce::velk
