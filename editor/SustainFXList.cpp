/*
 * Ties the general FXList to the sustain half and passes the other arguments on.
 */
#include "SustainFXList.h"

SustainFXList::SustainFXList (KalvoraAudioProcessor* processorToUse, juce::Array<juce::Component*> panels,
                              juce::Viewport* viewport)
    : FXList (processorToUse, ChainHalf::sustain, std::move (panels), viewport)
{
}
