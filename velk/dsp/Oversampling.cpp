#include "velk/dsp/Oversampling.h"

namespace juce::velk
{
Oversampling::Oversampling (int channels, int factor)
    : factorOversampling (jlimit (0, 4, factor)),
      numChannels (std::max (1, channels))
{
}

Oversampling::~Oversampling()
{
    // Last to first, and a stage is out of the list before it is deleted, so a
    // stage's destructor never sees itself or a later stage still listed.
    while (! stages.empty())
    {
        auto last = std::move (stages.back());
        stages.pop_back();
        last.reset();
    }
}

void Oversampling::addStage (std::unique_ptr<Stage> stage)
{
    if (stage != nullptr)
        stages.push_back (std::move (stage));
}
} // namespace juce::velk
