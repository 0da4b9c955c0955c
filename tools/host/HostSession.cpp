#include "HostSession.h"

HostSession::HostSession()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

HostSession::~HostSession()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

juce::String HostSession::load (const juce::File& path, double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, newBlockSize);

    if (! path.exists())
        return "No such file: " + path.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;

    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (path.getFullPathName()))
            format->findAllTypesForFile (found, path.getFullPathName());

    if (found.isEmpty())
        return "No plug-in found in " + path.getFullPathName();

    description = *found.getFirst();
    juce::String error;
    plugin = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (plugin == nullptr)
        return error.isNotEmpty() ? error : juce::String ("The plug-in could not be created");

    auto layout = plugin->getBusesLayout();
    if (layout.inputBuses.size() > 0)  layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.outputBuses.size() > 0) layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    plugin->setBusesLayout (layout);

    plugin->setPlayHead (this);
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    return {};
}

juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& idOrName) const
{
    if (plugin == nullptr)
        return nullptr;

    // A JUCE VST3 plug-in publishes each parameter under the hash of its ID.
    const auto vst3Id = juce::String ((juce::uint32) idOrName.hashCode() & 0x7fffffffu);

    for (auto* p : plugin->getParameters())
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == idOrName || withId->getParameterID() == vst3Id)
                return p;
    }

    for (auto* p : plugin->getParameters())
        if (p->getName (1024) == idOrName)
            return p;

    if (idOrName.startsWithChar ('#'))
        return plugin->getParameters()[idOrName.substring (1).getIntValue()];

    return nullptr;
}

bool HostSession::setParameter (const juce::String& idOrName, const juce::String& valueText)
{
    auto* parameter = findParameter (idOrName);

    if (parameter == nullptr)
        return false;

    const auto normalised = valueText.startsWithChar ('@') ? valueText.substring (1).getFloatValue()
                                                           : parameter->getValueForText (valueText);
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool HostSession::saveState (const juce::File& file) const
{
    if (plugin == nullptr)
        return false;

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return file.replaceWithData (state.getData(), state.getSize());
}

bool HostSession::restoreState (const juce::File& file)
{
    juce::MemoryBlock state;

    if (plugin == nullptr || ! file.loadFileAsData (state))
        return false;

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

void HostSession::setPlayHeadEnabled (bool enabled)
{
    if (plugin != nullptr)
        plugin->setPlayHead (enabled ? this : nullptr);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostSession::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds ((double) samplePosition / sampleRate);

    if (tempo > 0.0)
    {
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition ((double) samplePosition / sampleRate * tempo / 60.0);
    }

    return info;
}

juce::AudioBuffer<float> HostSession::render (const juce::AudioBuffer<float>& input)
{
    if (plugin == nullptr)
        return {};

    const auto numIns = plugin->getTotalNumInputChannels();
    const auto numOuts = plugin->getTotalNumOutputChannels();
    const auto numChannels = juce::jmax (numIns, numOuts);
    const auto total = input.getNumSamples();

    juce::AudioBuffer<float> output (numOuts, total);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        block.setSize (numChannels, n, false, false, true);
        block.clear();

        for (int ch = 0; ch < juce::jmin (numIns, input.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        plugin->processBlock (block, midi);
        samplePosition += n;

        for (int ch = 0; ch < numOuts; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}
