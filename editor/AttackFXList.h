#pragma once

#include "editor/FXList.h"

/** The chain list of the attack half: its entries show the attack panels and
    write the attack INDEX parameters. */
class AttackFXList : public FXList
{
public:
    AttackFXList (KalvoraAudioProcessor* processor, juce::Array<juce::Component*> panels, juce::Viewport* viewport);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttackFXList)
};
