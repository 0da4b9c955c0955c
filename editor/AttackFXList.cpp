/*
 * Fixes FXList to the attack half; the constructor just forwards its arguments.
 */
#include "AttackFXList.h"

AttackFXList::AttackFXList (KalvoraAudioProcessor* processorToUse, juce::Array<juce::Component*> panels,
                            juce::Viewport* viewport)
    : FXList (processorToUse, ChainHalf::attack, std::move (panels), viewport)
{
}
