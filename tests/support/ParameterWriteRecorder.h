#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/**
    Records every parameter value that reaches a processor's listeners (the
    host), exactly: the parameter's ID and the normalised value, in order.
*/
class ParameterWriteRecorder : public juce::AudioProcessorListener
{
public:
    explicit ParameterWriteRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~ParameterWriteRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        writes.push_back ({ p != nullptr ? p->getParameterID() : juce::String (index), value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The IDs written, in order. */
    juce::StringArray ids() const
    {
        juce::StringArray result;
        for (const auto& write : writes)
            result.add (write.first);
        return result;
    }

    std::vector<std::pair<juce::String, float>> writes;

private:
    juce::AudioProcessor& processor;
};
