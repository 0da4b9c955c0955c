#include "engine/KalvoraAudioProcessor.h"

/** The factory every format client calls: one new processor per plug-in instance. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KalvoraAudioProcessor();
}
