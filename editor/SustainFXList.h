#pragma once

#include "editor/FXList.h"

/** The chain list of the sustain half: its entries show the sustain panels and
    write the sustain INDEX parameters. */
class SustainFXList : public FXList
{
public:
    SustainFXList (KalvoraAudioProcessor* processor, juce::Array<juce::Component*> panels, juce::Viewport* viewport);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SustainFXList)
};
