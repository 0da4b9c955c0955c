#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace juce::velk
{
/**
    The base of a processing unit that is built like a framework processor but
    lives inside another processor instead of being handed to a host. Its owner
    prepares it, asks its latency and drives it through the subclass's own
    processing operation; the unit's parameters are never exposed to a host.
*/
class AbstractEffectProcessor : public AudioProcessor,
                                public ChangeBroadcaster
{
public:
    AbstractEffectProcessor();
    ~AbstractEffectProcessor() override;

    //==============================================================================
    const String getName() const override { return name; }
    /** Stores the rate and block size; subclasses call it and add their own preparation. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override { prepared = false; }
    /** Units are driven through their own processing operation. */
    void processBlock (AudioBuffer<float>&, MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int) override { return {}; }
    void changeProgramName (int, const String&) override {}
    void getStateInformation (MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    //==============================================================================
    /** A hook for subclasses; nothing calls it. */
    virtual void initialise() {}
    /** A hook subclasses must supply; nothing calls it. */
    virtual void cleanUp() = 0;
    /** The unit's latency in samples. */
    virtual float getLatencyInSamples() = 0;
    /** Recomputes the unit's internal values from its own parameters. */
    virtual void updateParameters() = 0;

    bool isPrepared() const noexcept { return prepared; }

protected:
    bool prepared = false;
    /** Set by the unit's own parameter callbacks; the subclass exchanges it with false. */
    std::atomic<bool> parametersChanged { false };
    String name;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractEffectProcessor)
};
} // namespace juce::velk
