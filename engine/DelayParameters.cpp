/*
 * Registers the delay controls and turns a note value and a tempo into a time in ms. update picks
 * between the synced and free times on each call, so create has to have filled the pointers before
 * it runs.
 */
#include "DelayParameters.h"

#include <cmath>

const juce::StringArray& DelayParameters::getSyncChoices()
{
    // Has to stay in the order of syncFactors, since one index reads both lists.
    static const juce::StringArray choices { "1/32", "1/16 T", "1/32 D", "1/16", "1/8 T", "1/16 D", "1/8", "1/4 T",
                                             "1/8 D", "1/4", "1/2 T", "1/4 D", "1/2", "1/1 T", "1/2 D", "1/1" };
    return choices;
}

// At 120 BPM a whole note lasts 60000 / 120 * 4 = 2000 ms, so index 8 (0.1875) gives 375 ms, while
// index 15 (1.0) is cut to 1199.
float DelayParameters::getSyncedTime (int choiceIndex, double bpm) noexcept
{
    if (! (std::isfinite (bpm) && bpm > 0.0))
        bpm = 120.0;

    const auto wholeNote = 60000.0f / (float) bpm * 4.0f;
    const auto factor = syncFactors[(size_t) juce::jlimit (0, (int) syncFactors.size() - 1, choiceIndex)];
    return juce::jlimit (25.0f, 1199.0f, wholeNote * factor);
}

void DelayParameters::create (EffectParameterBuilder& b)
{
    linked = b.addSwitch ("LINKED", "Linked", true, true);
    synced = b.addSwitch ("SYNCED", "Synced", true, true);
    timeSyncLeft = b.addChoice ("TIMESYNCL", "Time Sync Left", getSyncChoices(), 8);
    timeSyncRight = b.addChoice ("TIMESYNCR", "Time Sync Right", getSyncChoices(), 8);
    timeFreeLeft = b.addSkewedFloat ("TIMEFREEL", "Time Free Left", 1.0f, 2000.0f, 240.0f, 240.0f, "ms", 240.0f);
    timeFreeRight = b.addSkewedFloat ("TIMEFREER", "Time Free Right", 1.0f, 2000.0f, 240.0f, 240.0f, "ms", 240.0f);
    feedback = b.addFloat ("FEEDBACK", "Feedback", 0.0f, 100.0f, 30.0f, 30.0f, "%");
    pingPong = b.addFloat ("PONG", "Ping Pong", 0.0f, 100.0f, 30.0f, 30.0f, "%");
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 30.0f, 30.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
    lowCut = b.addFrequency ("LC", "LowCut", 10.0, 20000.0, 10.0, true);
    highCut = b.addFrequency ("HC", "HighCut", 10.0, 20000.0, 20000.0, true);
}
