#pragma once

#include "engine/KalvoraAudioProcessor.h"

#include <utility>
#include <vector>

/** A processor that notes which engine each chain runs, in order. */
class WatchedProcessor : public KalvoraAudioProcessor
{
public:
    WatchedProcessor() { runs.reserve (4096); }

    std::vector<std::pair<ChainHalf, EffectType>> runs;

protected:
    void processEffect (ChainHalf half, EffectType type, juce::AudioBuffer<float>& buffer, int n) override
    {
        runs.emplace_back (half, type);
        KalvoraAudioProcessor::processEffect (half, type, buffer, n);
    }
};
