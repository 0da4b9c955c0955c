#include "HostSession.h"

#include <cstring>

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

bool HostSession::isVST3() const
{
    return description.pluginFormatName == "VST3";
}

namespace
{
    // A JUCE VST3 plug-in appends private data to its processor's chunk: an
    // int64 0, the data, its int64 size and this identifier at the very end.
    constexpr const char* vst3PrivateDataIdentifier = "JUCEPrivateData";

    void removeVST3PrivateData (juce::MemoryBlock& chunk)
    {
        const auto identifierSize = std::strlen (vst3PrivateDataIdentifier);
        const auto size = chunk.getSize();

        if (size < identifierSize + 2 * sizeof (juce::int64))
            return;

        const auto* bytes = static_cast<const char*> (chunk.getData());

        if (std::memcmp (bytes + size - identifierSize, vst3PrivateDataIdentifier, identifierSize) != 0)
            return;

        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - identifierSize - sizeof (juce::int64), sizeof (juce::int64));
        privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);
        const auto tail = (juce::uint64) privateSize + identifierSize + 2 * sizeof (juce::int64);

        if (privateSize >= 0 && tail <= size)
            chunk.setSize (size - (size_t) tail);
    }
} // namespace

bool HostSession::getPluginChunk (juce::MemoryBlock& chunk) const
{
    chunk.reset();

    if (plugin == nullptr)
        return false;

    if (! isVST3())
        return juce::VSTPluginFormat::getChunkData (plugin.get(), chunk, false) && chunk.getSize() > 0;

    // JUCE's VST3 host keeps the component's state as base64 text in an XML block.
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

    if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
        return false;

    removeVST3PrivateData (chunk);
    return chunk.getSize() > 0;
}

bool HostSession::setPluginChunk (const juce::MemoryBlock& chunk)
{
    if (plugin == nullptr || chunk.isEmpty())
        return false;

    if (! isVST3())
        return juce::VSTPluginFormat::setChunkData (plugin.get(), chunk.getData(), (int) chunk.getSize(), false);

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    plugin->setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

bool HostSession::saveState (const juce::File& file) const
{
    juce::MemoryBlock chunk;
    return getPluginChunk (chunk) && file.replaceWithData (chunk.getData(), chunk.getSize());
}

bool HostSession::restoreState (const juce::File& file)
{
    juce::MemoryBlock chunk;
    return file.loadFileAsData (chunk) && setPluginChunk (chunk);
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
