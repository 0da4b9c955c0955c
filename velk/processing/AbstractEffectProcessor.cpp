/*
 * Gives each unit one stereo input and one stereo output bus, both enabled by default, and holds
 * the shared first step of preparation.
 */
#include "AbstractEffectProcessor.h"

namespace juce::velk
{
AbstractEffectProcessor::AbstractEffectProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", AudioChannelSet::stereo(), true)
                          .withOutput ("Output", AudioChannelSet::stereo(), true))
{
}

AbstractEffectProcessor::~AbstractEffectProcessor() = default;

void AbstractEffectProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Leaves prepared untouched, so isPrepared() stays false until a subclass sets it.
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
}
} // namespace juce::velk
