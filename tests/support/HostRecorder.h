/*
 * Turns a processor's parameter callbacks into lines of text in one vector, so a test can compare
 * a whole gesture with the sequence it expects. Construction registers the recorder and
 * destruction unregisters it through the stored reference, so the processor must outlive it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

/**
    Listens to a processor the way a host's wrapper does and records what reaches
    the host: "begin ID", "value ID x" and "end ID", in order.
*/
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        /* Four decimals are written, so 0.5 is recorded as 0.5000. */
        events.push_back ("value " + idOf (index) + " " + juce::String (value, 4).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + idOf (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + idOf (index));
    }

    std::vector<std::string> events;

private:
    std::string idOf (int index) const
    {
        /* An index out of range yields a null pointer, which fails the cast just as a parameter
           without an ID does; index 3 then becomes "#3". */
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->getParameterID().toStdString();

        return "#" + std::to_string (index);
    }

    juce::AudioProcessor& processor;
};
