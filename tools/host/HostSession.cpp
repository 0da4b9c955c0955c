#include "HostSession.h"

// FST marks the opcodes whose numbers it has not confirmed as deprecated; the
// framework's hosting was built against the same numbers, so use them quietly.
#define FST_DONT_DEPRECATE_UNKNOWN 1
#include <pluginterfaces/vst2.x/aeffectx.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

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

namespace
{
    /** The VST2 effect record behind a hosted instance, or nullptr. */
    AEffect* findVst2Effect (const juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
            void* effect = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return static_cast<AEffect*> (visitor.effect);
    }

    /** The VST3 component behind a hosted instance, or nullptr. */
    Steinberg::Vst::IComponent* findVst3Component (const juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return visitor.component;
    }

    /** Asks a VST2 for a layout of mono or stereo buses and returns its answer.
        JUCE's hosting of a VST2 checks only the channel counts and disregards
        the answer, so the tool asks itself. */
    bool vst2AcceptsLayout (AEffect& effect, int inputs, int outputs)
    {
        const auto arrangement = [] (int channels)
        {
            VstSpeakerArrangement a {};
            a.type = channels == 1 ? 0 : 1; // the format's mono and stereo arrangements
            a.numChannels = channels;
            return a;
        };

        auto in = arrangement (inputs), out = arrangement (outputs);
        return effect.dispatcher (&effect, effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out, 0.0f) != 0;
    }
} // namespace

juce::String HostSession::load (const juce::File& path, double newSampleRate, int newBlockSize, const Setup& setup)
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

    const auto channelSet = [] (int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::canonicalChannelSet (channels); };

    auto layout = plugin->getBusesLayout();
    if (layout.inputBuses.size() > 0)  layout.inputBuses.getReference (0) = channelSet (setup.inputChannels);
    if (layout.outputBuses.size() > 0) layout.outputBuses.getReference (0) = channelSet (setup.outputChannels);

    auto* effect = isVST3() ? nullptr : findVst2Effect (*plugin);
    const auto accepted = plugin->setBusesLayout (layout)
                          && (effect == nullptr || vst2AcceptsLayout (*effect, setup.inputChannels, setup.outputChannels));

    if (! accepted)
    {
        plugin.reset();
        return "The plug-in does not accept " + juce::String (setup.inputChannels) + " input and "
               + juce::String (setup.outputChannels) + " output channels";
    }

    plugin->setPlayHead (this);
    plugin->setNonRealtime (setup.nonRealtime);
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);

    if (setup.prepare)
        plugin->prepareToPlay (sampleRate, blockSize);

    loopBlock.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
    stateParameterIds.clear();
    return {};
}

void HostSession::prepare()
{
    if (plugin == nullptr)
        return;

    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, blockSize);
}

void HostSession::deactivate()
{
    if (plugin == nullptr)
        return;

    if (! isVST3())
    {
        plugin->releaseResources();
        return;
    }

    if (auto* component = findVst3Component (*plugin))
        component->setActive (false);
}

void HostSession::unload()
{
    plugin.reset();
}

int HostSession::getFormatLatency() const
{
    if (plugin == nullptr)
        return -1;

    if (! isVST3())
    {
        const auto* effect = findVst2Effect (*plugin);
        return effect != nullptr ? (int) effect->initialDelay : -1;
    }

    auto* component = findVst3Component (*plugin);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return -1;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& idOrName) const
{
    if (plugin == nullptr)
        return nullptr;

    const auto& parameters = plugin->getParameters();

    // A JUCE VST3 plug-in publishes each parameter under the hash of its ID.
    const auto vst3Id = juce::String ((juce::uint32) idOrName.hashCode() & 0x7fffffffu);

    for (auto* p : parameters)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == idOrName || withId->getParameterID() == vst3Id)
                return p;
    }

    // A VST2 knows its parameters by index only; the plug-in's own state names
    // its host parameters first, in index order.
    if (! isVST3())
    {
        if (stateParameterIds.isEmpty())
            stateParameterIds = readStateParameterIds();

        if (const auto index = stateParameterIds.indexOf (idOrName); index >= 0)
            return parameters[index];
    }

    for (auto* p : parameters)
        if (p->getName (1024) == idOrName)
            return p;

    if (idOrName.startsWithChar ('#'))
        return parameters[idOrName.substring (1).getIntValue()];

    return nullptr;
}

juce::StringArray HostSession::readStateParameterIds() const
{
    juce::StringArray ids;
    juce::MemoryBlock chunk;

    if (! getPluginChunk (chunk))
        return ids;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    const auto numParameters = plugin->getParameters().size();

    // Fewer names than parameters: not a state that lists them all, so no guess.
    if (xml == nullptr || xml->getNumAttributes() < numParameters)
        return ids;

    for (int i = 0; i < numParameters; ++i)
        ids.add (xml->getAttributeName (i));

    return ids;
}

namespace
{
    /** The number a display or typed text starts with ("-6.0 dB", "1.2 kHz",
        "-inf"), scaled by a k after it; nothing when it starts otherwise. */
    std::optional<double> leadingNumber (const juce::String& text)
    {
        auto t = text.trim();

        if (t.startsWithIgnoreCase ("-inf"))
            return -std::numeric_limits<double>::infinity();
        if (t.startsWithIgnoreCase ("inf") || t.startsWithIgnoreCase ("+inf"))
            return std::numeric_limits<double>::infinity();

        const auto numberPart = t.initialSectionContainingOnly ("+-0123456789.eE");
        const auto digits = numberPart.initialSectionContainingOnly ("+-");

        const auto first = numberPart[digits.length()];

        if (numberPart.length() == digits.length() || (! juce::CharacterFunctions::isDigit (first) && first != '.'))
            return std::nullopt;

        auto value = numberPart.getDoubleValue();
        const auto rest = t.substring (numberPart.length()).trimStart();

        if (rest.startsWithChar ('k') || rest.startsWithChar ('K'))
            value *= 1000.0;

        return value;
    }
} // namespace

float HostSession::findNormalisedValue (const juce::String& text, int numSteps,
                                        const std::function<juce::String (float)>& textAt)
{
    const auto wanted = text.trim();

    // Exact matches first, over the parameter's own steps when it has few and a
    // fine grid otherwise; the middle of the first run of matches is taken, so
    // a choice lands inside its own interval.
    const auto gridSteps = numSteps > 1 && numSteps <= 4096 ? numSteps - 1 : 512;
    int firstMatch = -1, lastMatch = -1;

    for (int i = 0; i <= gridSteps; ++i)
    {
        if (textAt ((float) i / (float) gridSteps).trim().equalsIgnoreCase (wanted))
        {
            if (firstMatch < 0)
                firstMatch = i;
            lastMatch = i;
        }
        else if (firstMatch >= 0)
        {
            break;
        }
    }

    if (firstMatch >= 0)
        return (float) (firstMatch + lastMatch) / (2.0f * (float) gridSteps);

    const auto target = leadingNumber (wanted);

    if (! target.has_value())
        return -1.0f;

    const auto numberAt = [&] (float v) { return leadingNumber (textAt (v)); };
    const auto low = numberAt (0.0f), high = numberAt (1.0f);

    if (! low.has_value() || ! high.has_value())
        return -1.0f;

    const auto rising = *high >= *low;
    // The first value whose display passes the target (strictly or not): the
    // values between the two show the target itself when the display rounds.
    const auto boundary = [&] (bool strictly)
    {
        float lo = 0.0f, hi = 1.0f;

        for (int i = 0; i < 40; ++i)
        {
            const auto mid = 0.5f * (lo + hi);

            if (mid <= lo || mid >= hi)
                break;

            const auto shown = numberAt (mid);
            const auto value = shown.has_value() ? *shown : (rising ? *low : *high);
            const auto passed = rising ? (strictly ? value > *target : value >= *target)
                                       : (strictly ? value < *target : value <= *target);
            (passed ? hi : lo) = mid;
        }

        return hi;
    };

    const auto from = boundary (false), to = boundary (true);
    return juce::jlimit (0.0f, 1.0f, to > from ? 0.5f * (from + to) : from);
}

juce::String HostSession::vst2TextAt (juce::AudioProcessorParameter& parameter, float value)
{
    // The display text of any value without changing the parameter, through the
    // vendor extension that hosts use for it (the opcode of the display text
    // asked as a vendor-specific call, the value passed along); a plug-in
    // without it shows the value once it has it.
    if (auto* effect = findVst2Effect (*plugin); effect != nullptr && effect->dispatcher != nullptr)
    {
        char text[2048] = {};

        if (effect->dispatcher (effect, effVendorSpecific, effGetParamDisplay, parameter.getParameterIndex(), text,
                                value)
            != 0)
            return juce::String::fromUTF8 (text);
    }

    parameter.setValue (value);
    return parameter.getCurrentValueAsText();
}

bool HostSession::setParameter (const juce::String& idOrName, const juce::String& valueText)
{
    auto* parameter = findParameter (idOrName);

    if (parameter == nullptr)
        return false;

    auto normalised = 0.0f;

    if (valueText.startsWithChar ('@'))
        normalised = valueText.substring (1).getFloatValue();
    else
    {
        // The same search in both formats, so a text means the same value in
        // each: the VST3 tells the text of any value through its controller, a
        // VST2 through the vendor extension or by showing it.
        const auto before = parameter->getValue();
        const auto vst3 = isVST3();
        normalised = findNormalisedValue (valueText, parameter->getNumSteps(),
                                          [this, parameter, vst3] (float v)
                                          { return vst3 ? parameter->getText (v, 1024) : vst2TextAt (*parameter, v); });

        // A text the parameter never shows leaves it as it was.
        if (normalised < 0.0f)
        {
            parameter->setValue (before);
            return false;
        }
    }

    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

int HostSession::settleLatency (int stableMs, int maxMs)
{
    if (plugin == nullptr)
        return 0;

    const auto start = juce::Time::getMillisecondCounter();
    auto latency = plugin->getLatencySamples();
    auto stableSince = start;

    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const auto now = juce::Time::getMillisecondCounter();

        if (const auto current = plugin->getLatencySamples(); current != latency)
        {
            latency = current;
            stableSince = now;
        }
        else if (now - stableSince >= (juce::uint32) stableMs)
        {
            break;
        }

        if (now - start >= (juce::uint32) maxMs)
            break;
    }

    return latency;
}

void HostSession::processLooped (const juce::AudioBuffer<float>& input, int start)
{
    if (plugin == nullptr || input.getNumSamples() == 0)
        return;

    const auto total = input.getNumSamples();
    const auto numIns = juce::jmin (plugin->getTotalNumInputChannels(), input.getNumChannels());
    loopBlock.clear();

    for (int done = 0; done < blockSize;)
    {
        const auto from = (start + done) % total;
        const auto n = juce::jmin (blockSize - done, total - from);

        for (int ch = 0; ch < numIns; ++ch)
            loopBlock.copyFrom (ch, done, input, ch, from, n);

        done += n;
    }

    loopMidi.clear();
    plugin->processBlock (loopBlock, loopMidi);
    samplePosition += blockSize;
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
    const auto position = samplePosition.load();
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);

    if (tempo > 0.0)
    {
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition ((double) position / sampleRate * tempo / 60.0);
    }

    return info;
}

juce::AudioBuffer<float> HostSession::render (const juce::AudioBuffer<float>& input, const std::atomic<bool>* stop)
{
    // Read once: another thread may unload the plug-in once it has set stop.
    auto* const instance = plugin.get();

    if (instance == nullptr)
        return {};

    const auto numIns = instance->getTotalNumInputChannels();
    const auto numOuts = instance->getTotalNumOutputChannels();
    const auto numChannels = juce::jmax (numIns, numOuts);
    const auto total = input.getNumSamples();

    juce::AudioBuffer<float> output (numOuts, total);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total && (stop == nullptr || ! stop->load()); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        block.setSize (numChannels, n, false, false, true);
        block.clear();

        for (int ch = 0; ch < juce::jmin (numIns, input.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        instance->processBlock (block, midi);
        samplePosition += n;

        for (int ch = 0; ch < numOuts; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}
