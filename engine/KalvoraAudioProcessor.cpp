#include "KalvoraAudioProcessor.h"

#include "editor/KalvoraAudioProcessorEditor.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/files/StrictUtf8.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    /** The order in which processBlock tests the effects for each row. */
    constexpr std::array<EffectType, numEffectTypes> chainTestOrder {
        EffectType::chorus, EffectType::compressor, EffectType::convolution, EffectType::eq,
        EffectType::delay, EffectType::enhancer, EffectType::flanger, EffectType::limiter,
        EffectType::phaser, EffectType::pitchShifter, EffectType::reverb, EffectType::saturation,
        EffectType::stereoTools, EffectType::tremolo, EffectType::lofi, EffectType::vibrato
    };

    constexpr std::array<ChainHalf, 2> bothHalves { ChainHalf::attack, ChainHalf::sustain };

    /** Output bound: NaN becomes silence, everything else is held to +-2. */
    inline float clampOutputSample (float x) noexcept
    {
        if (std::isnan (x))
            return 0.0f;

        return juce::jlimit (-2.0f, 2.0f, x);
    }

    /** True when any of the first n samples of the first two channels is NaN or
        infinite: x - x is 0 for every finite x and NaN otherwise. */
    bool holdsNonFinite (const juce::AudioBuffer<float>& buffer, int n) noexcept
    {
        float sum = 0.0f;

        for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
                sum += samples[i] - samples[i];
        }

        return sum != 0.0f;
    }

    /** Seconds a feedback delay of the given time takes to fall by 60 dB, the
        same measure as the Reverb's decay time, counted from the input's end:
        the first repeat comes after one delay time at full level and each
        further one is feedback times the last; the tail lasts until the first
        repeat 60 dB down would arrive, which leaves the last audible repeat one
        delay time to sound (without feedback: the one repeat, then one more
        delay time). */
    double delayRingingSeconds (double delayMs, double feedback)
    {
        if (feedback >= 1.0)
            return std::numeric_limits<double>::infinity();

        const auto furtherRepeats = feedback > 0.0 ? std::ceil (std::log (0.001) / std::log (feedback)) : 1.0;
        return delayMs * 0.001 * (1.0 + furtherRepeats);
    }
} // namespace

//==============================================================================
KalvoraAudioProcessor::KalvoraAudioProcessor()
    : impulseRecords { std::make_shared<const ImpulseRecord>(), std::make_shared<const ImpulseRecord>() }
{
    for (auto& half : chainIndices)
        for (auto& row : half)
            row.store (-1);

    classifier = std::make_unique<TransientClassificator>();
    dryWetMixer = std::make_unique<juce::dsp::DryWetMixer<float>> (44100);

    for (auto& delayLine : alignmentDelays)
        delayLine = std::make_unique<ModulatedDelay>();

    createGlobalParameters();

    outputMeter = std::make_unique<Meter>();
    waveformDisplay = std::make_unique<WaveformDisplay>();
    waveformDisplay->setSamplesPerPoint (1000.0f);

    for (int i = 0; i < numEffectTypes; ++i)
    {
        for (auto half : bothHalves)
        {
            const auto type = static_cast<EffectType> (i);
            EffectParameterBuilder builder (*this, half, type, [this] { onParameterChanged(); },
                                            [this] { onChainIndexChanged(); });
            getChainParameters (half).create (type, builder);
        }
    }

    engines = std::make_unique<EffectEngines>();

    for (auto half : bothHalves)
        engineOf (engines->convolution, half).setLoadListener ([this, half] (const DSP_Convolution::LoadResult& result)
                                                               { onImpulseLoaded (half, result); });

    paramsDirty = false;
    updateCheckStarted = false;
}

KalvoraAudioProcessor::~KalvoraAudioProcessor()
{
    // First the flag that turns blocks away, then the count of those inside
    // (see BlockScope for why no block can slip between the two). A block
    // waiting offline for a loader stops within a millisecond and leaves.
    closing.store (true);
    offlineWaitsEnded.store (true);

    while (blocksInside.load() != 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // The formats' clients hold the callback lock around every block: once it
    // is free, the client has left the block in progress as well.
    {
        const juce::ScopedLock clientsBlock (getCallbackLock());
    }

    // Nothing is told to the host any more, and no telling is under way on the
    // message thread, before the parameters and engines it reads go.
    getHostNotifier().stop();

    // Both loaders are told to stop before either is waited for, so a read in
    // progress in one does not hold up the other; once the engines are gone no
    // loader reports into this object any more.
    for (auto half : bothHalves)
        engineOf (engines->convolution, half).signalLoaderToExit();

    engines.reset();
}

void KalvoraAudioProcessor::releaseResources()
{
    offlineWaitsEnded.store (true);
}

void KalvoraAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    vstHostCallback = std::move (callback);
}

void KalvoraAudioProcessor::followHostProcessLevel()
{
    // Any answer but offline counts as real time, as the format's client reads
    // it when it resumes the plug-in: a host that does not know the opcode
    // answers 0, and a block must never wait on a real-time thread.
    if (vstHostCallback)
        setNonRealtime (vstHostCallback (vst2GetCurrentProcessLevel, 0, 0, nullptr, 0.0f) == vst2ProcessLevelOffline);
}

void KalvoraAudioProcessor::reportLatencyToHost()
{
    // Before construction has made the engines, the parameters give nothing yet.
    if (engines == nullptr)
        return;

    // The host may restore on its thread while the editor acts on the message
    // thread: both only ask, and the message thread tells the host the latency
    // the parameters give when it gets there, one notice at a time.
    auto& notifier = getHostNotifier();

    if (computeLatencySamples() != notifier.getToldLatency())
        notifier.requestNotificationAndWait();
}

//==============================================================================
void KalvoraAudioProcessor::createGlobalParameters()
{
    const auto addFloat = [this] (const char* id, const char* name, float start, float end, float hostDefault,
                                  float initial, const char* label)
    {
        auto* p = new FloatParameter (id, name, start, end, hostDefault, initial, [this] { onParameterChanged(); },
                                      label);
        addParameter (p);
        return p;
    };

    const auto addBool = [this] (const char* id, const char* name, bool hostDefault, bool initial)
    {
        auto* p = new BoolParameter (id, name, hostDefault, initial, [this] { onParameterChanged(); }, "OFF", "ON");
        addParameter (p);
        return p;
    };

    sens = addFloat ("SENS", "Sensitivity", -100.0f, 100.0f, 100.0f, 100.0f, "%");
    decay = addFloat ("DECAY", "Decay time", 0.0f, 500.0f, 100.0f, 100.0f, "ms");
    attackVolume = addFloat ("ATT_VOL", "Attack Volume", -96.0f, 12.0f, 0.0f, 0.0f, "dB");
    sustainVolume = addFloat ("SUS_VOL", "Sustain Volume", -96.0f, 12.0f, 0.0f, 0.0f, "dB");
    attackSolo = addBool ("ATT_SOLO", "Solo", false, false);
    sustainSolo = addBool ("SUS_SOLO", "Solo", false, false);

    mode = new ChoiceParameter ("MODE", "Mode", { "Drums", "General", "Soft" }, 0, 0, [this] { onParameterChanged(); });
    addParameter (mode);

    hold = addFloat ("HOLD", "Hold time", 0.0f, 100.0f, 0.0f, 0.0f, "ms");

    decay->setSkewForCentre (100.0f);
    attackVolume->setSkewForCentre (0.0f);
    sustainVolume->setSkewForCentre (0.0f);

    output = addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
    mix = addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 100.0f, "%");
    power = addBool ("POWER", "Power", true, true);

    output->setExcludedFromPresets (true);
    mix->setExcludedFromPresets (true);
    power->setExcludedFromPresets (true);
    attackVolume->setZeroText (true, "OFF");
    sustainVolume->setZeroText (true, "OFF");
}

//==============================================================================
void KalvoraAudioProcessor::onParameterChanged() noexcept
{
    // Only marked here, on whatever thread sets the value (hosts set automation
    // on the audio thread, and some run their audio on the message thread): the
    // host notifier's watcher sees the mark and the message thread works the
    // latency out from the parameters and tells the host; a state or preset
    // being applied tells it when it ends.
    paramsDirty.exchange (true);
    markPresetModified();
    getHostNotifier().markLatencyMayHaveChanged();
}

void KalvoraAudioProcessor::onChainIndexChanged()
{
    onParameterChanged();
    updateChainOrder (ChainHalf::attack);
    updateChainOrder (ChainHalf::sustain);
}

KalvoraAudioProcessor::ScopedStateHold::ScopedStateHold (KalvoraAudioProcessor& processorToHold) noexcept
    : processor (processorToHold)
{
    processor.stateHolds.fetch_add (1);
}

KalvoraAudioProcessor::ScopedStateHold::~ScopedStateHold()
{
    processor.stateInitialised = true;

    if (processor.stateHolds.fetch_sub (1) == 1)
        processor.reportLatencyToHost();
}

void KalvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const ScopedStateHold hold (*this);

    auto element = createStateXml();
    writePresetAttributes (*element);

    const auto impulses = getImpulsesFolder();
    // Written only in the form its reader takes back: plain names inside the
    // impulses folder joined by "/", else nothing (the name still finds it).
    const auto relativePath = [&impulses] (const juce::String& path)
    {
        return juce::velk::SafeRelativePath::relativePathInside (juce::File::createFileWithoutCheckingPath (path),
                                                                 impulses);
    };

    element->setAttribute ("ATTACK_IMPULSE_FULL_PATH", relativePath (getAttackImpulsePath()));
    element->setAttribute ("SUSTAIN_IMPULSE_FULL_PATH", relativePath (getSustainImpulsePath()));
    writeStateBlock (*element, destData);
}

void KalvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Rows arrive one INDEX at a time; renumbering in between would rearrange a
    // consistent stored order into a wrong one.
    const ScopedStateHold hold (*this);
    const auto element = parseStateBlock (data, sizeInBytes);

    // A host that restores before it prepares may ask for the latency at once
    // (JUCE's VST3 hosting reads it before the first prepare reaches us): the
    // Pitch Shifter's is worked out at the rate the host has given so far.
    if (! preparedOnce.load() && unpreparedShifterLatency.load() == 0.0f)
        unpreparedShifterLatency = (float) PitchShiftEngine::getLatencyForSampleRate (getSampleRate() > 0.0 ? getSampleRate()
                                                                                                            : 44100.0);

    if (! loadStateFromXml (element.get(), false))
        return;

    restorePresetAttributes (*element);
    restoreImpulsePath (ChainHalf::attack, element->getStringAttribute ("ATTACK_IMPULSE"),
                        element->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"));
    restoreImpulsePath (ChainHalf::sustain, element->getStringAttribute ("SUSTAIN_IMPULSE"),
                        element->getStringAttribute ("SUSTAIN_IMPULSE_FULL_PATH"));

    // An offline render that starts after this waits for these impulses...
    markImpulsesToSettle();
    // ... and starts at the restored values rather than gliding into them.
    rampsToSnap = true;
}

std::unique_ptr<juce::XmlElement> KalvoraAudioProcessor::createStateXml()
{
    auto element = SuperAudioProcessor::createStateXml();
    element->setAttribute ("ATTACK_IMPULSE", impulseNameOf (getAttackImpulsePath()));
    element->setAttribute ("SUSTAIN_IMPULSE", impulseNameOf (getSustainImpulsePath()));
    return element;
}

bool KalvoraAudioProcessor::loadStateFromXml (const juce::XmlElement* element, bool presetLoad)
{
    if (! SuperAudioProcessor::loadStateFromXml (element, presetLoad))
        return false;

    restoreChainOrder (ChainHalf::attack);
    restoreChainOrder (ChainHalf::sustain);

    // A host state's impulses are the user's choice even when they cannot be
    // used here; a preset's only replace what plays when they can.
    loadImpulse (ChainHalf::attack, findImpulseByName (element->getStringAttribute ("ATTACK_IMPULSE")), ! presetLoad);
    loadImpulse (ChainHalf::sustain, findImpulseByName (element->getStringAttribute ("SUSTAIN_IMPULSE")), ! presetLoad);
    return true;
}

void KalvoraAudioProcessor::restoreChainOrder (ChainHalf half)
{
    // A state can hold repeated rows, gaps, rows clamped onto the last one or
    // a row given twice (the first attribute counts): the audio thread plays one
    // effect per row, so each effect gets a row of its own, in the stored order.
    const auto& parameters = getChainParameters (half);
    std::array<std::pair<int, size_t>, numEffectTypes> order {};
    size_t count = 0;

    for (size_t i = 0; i < parameters.slots.size(); ++i)
        if (const auto row = parameters.slots[i].index->get(); row >= 0)
            order[count++] = { row, i };

    std::sort (order.begin(), order.begin() + (std::ptrdiff_t) count);

    // The rows are written one at a time; renumbering in between would act on
    // a half-written order.
    stateHolds.fetch_add (1);

    for (size_t position = 0; position < count; ++position)
    {
        auto* index = parameters.slots[order[position].second].index;

        if (index->get() != (int) position)
        {
            const auto x = index->convertTo0to1 ((int) position);
            index->setValue (x);
            index->sendValueChangedMessageToListeners (x);
        }
    }

    stateHolds.fetch_sub (1);
    collectChainIndices (half);
}

bool KalvoraAudioProcessor::isFirstMentionOfUnlistedImpulse (const juce::String& path)
{
    if (mentionedUnlistedImpulses.contains (path))
        return false;

    mentionedUnlistedImpulses.add (path);
    return true;
}

juce::String KalvoraAudioProcessor::impulseNameOf (const juce::String& path)
{
    // The reader's own rule (well-formed UTF-8 included): a name it would not
    // take back is not written.
    return juce::velk::SafeRelativePath::nameOf (path);
}

juce::File KalvoraAudioProcessor::findImpulseByName (const juce::String& storedName)
{
    // Only the name counts, and only as a plain file name: a stored value with
    // folders in it (written on another platform, or hostile) can never reach
    // outside the two folders, and a leading "~" is part of the name, never a
    // home folder.
    const auto name = juce::velk::SafeRelativePath::nameOf (storedName);

    if (name.isEmpty())
        return {};

    const auto impulses = getImpulsesFolder();

    for (const auto* folder : { "Factory", "User" })
    {
        const auto file = juce::velk::SafeRelativePath::child (juce::velk::SafeRelativePath::child (impulses, folder),
                                                               name);

        if (file.existsAsFile())
            return file;
    }

    return {};
}

void KalvoraAudioProcessor::restoreImpulsePath (ChainHalf half, const juce::String& storedName,
                                               const juce::String& relativePath)
{
    // The stored path is checked part by part before it becomes a file, so the
    // result lies inside the folder by construction, or is nothing.
    const auto impulses = getImpulsesFolder();
    const auto file = juce::velk::SafeRelativePath::resolve (impulses, relativePath);
    const auto inFolder = file != juce::File();

    if (inFolder && impulsesFolderExists() && file.existsAsFile())
    {
        // The exact file saved wins over a namesake the lookup by name found first
        // (a user impulse named like a factory one); requesting it makes the state
        // name it.
        if (getImpulseRecord (half)->getNamedPath() != file.getFullPathName())
            loadImpulse (half, file, true);

        return;
    }

    // A name that found a file has been requested; no name leaves the half as it is.
    const auto name = juce::velk::SafeRelativePath::nameOf (storedName);

    if (name.isEmpty() || findImpulseByName (name) != juce::File())
        return;

    // The state's impulse is not there (another machine, a drive not mounted):
    // it is remembered where the state put it, or by its name in the folder the
    // lookup tries first.
    const auto missing = inFolder && file.getFileName() == name
                             ? file
                             : juce::velk::SafeRelativePath::child (
                                   juce::velk::SafeRelativePath::child (impulses, "Factory"), name);

    if (! juce::velk::SafeRelativePath::isInside (missing, impulses))
        return;

    refuseImpulse (half, missing.getFullPathName(), missing.exists() ? notAFileImpulseMessage : missingImpulseMessage,
                   true);
}

//==============================================================================
void KalvoraAudioProcessor::loadImpulse (ChainHalf half, const juce::File& file, bool fromState)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return;

    // Only the file system's entry is looked at: the loader opens the file.
    if (! file.existsAsFile())
    {
        refuseImpulse (half, path, file.exists() ? notAFileImpulseMessage : missingImpulseMessage, fromState);
        return;
    }

    // Numbered and posted under the lock, so requests reach the loader in the
    // order of their numbers and a report never meets a record without its request.
    const std::lock_guard<std::mutex> lock (impulseLock);
    const auto id = ++lastImpulseRequestId;
    engineOf (engines->convolution, half).loadImpulse (path, id);

    changeImpulseRecord (half, [&] (ImpulseRecord& record)
                         {
                             record.requestedPath = path;
                             record.requestId = id;

                             if (fromState)
                                 record.stateRequestId = id;
                         });
}

void KalvoraAudioProcessor::onImpulseLoaded (ChainHalf half, const DSP_Convolution::LoadResult& result)
{
    const std::lock_guard<std::mutex> lock (impulseLock);

    changeImpulseRecord (half, [&] (ImpulseRecord& record)
                         {
                             auto& status = record.status;
                             record.finishedId = juce::jmax (record.finishedId, result.requestId);
                             ++status.serial;

                             if (result.accepted)
                             {
                                 status.playingPath = result.path;
                                 status.playingSeconds = result.seconds;
                                 status.playingSamples = result.samples;
                                 status.playingSampleRate = result.sampleRate;
                                 status.refusedPath.clear();
                                 status.refusalReason.clear();
                                 record.unplayablePath.clear();
                                 record.unplayableReason.clear();
                             }
                             else
                             {
                                 status.refusedPath = result.path;
                                 status.refusalReason = result.refusal;

                                 if (result.requestId != 0 && result.requestId == record.stateRequestId
                                     && status.playingPath.isEmpty())
                                 {
                                     record.unplayablePath = result.path;
                                     record.unplayableReason = result.refusal;
                                 }
                             }
                         });
}

void KalvoraAudioProcessor::refuseImpulse (ChainHalf half, const juce::String& path, const juce::String& reason,
                                           bool fromState)
{
    const std::lock_guard<std::mutex> lock (impulseLock);

    changeImpulseRecord (half, [&] (ImpulseRecord& record)
                         {
                             ++record.status.serial;
                             record.status.refusedPath = path;
                             record.status.refusalReason = reason;

                             // A user's impulse that plays stays what the state names.
                             if (fromState && record.status.playingPath.isEmpty())
                             {
                                 record.unplayablePath = path;
                                 record.unplayableReason = reason;
                             }
                         });
}

template <typename Change>
void KalvoraAudioProcessor::changeImpulseRecord (ChainHalf half, Change&& change)
{
    auto record = std::make_shared<ImpulseRecord> (*getImpulseRecord (half));
    change (*record);
    std::atomic_store (&impulseRecords[(size_t) EffectInfo::toIndex (half)],
                       std::shared_ptr<const ImpulseRecord> (std::move (record)));
}

std::shared_ptr<const KalvoraAudioProcessor::ImpulseRecord> KalvoraAudioProcessor::getImpulseRecord (ChainHalf half) const
{
    return std::atomic_load (&impulseRecords[(size_t) EffectInfo::toIndex (half)]);
}

void KalvoraAudioProcessor::loadAttackImpulse (const juce::File& file) { loadImpulse (ChainHalf::attack, file); }

void KalvoraAudioProcessor::loadSustainImpulse (const juce::File& file) { loadImpulse (ChainHalf::sustain, file); }

juce::String KalvoraAudioProcessor::getAttackImpulsePath() const { return getImpulseRecord (ChainHalf::attack)->getNamedPath(); }

juce::String KalvoraAudioProcessor::getSustainImpulsePath() const { return getImpulseRecord (ChainHalf::sustain)->getNamedPath(); }

ImpulseStatus KalvoraAudioProcessor::getImpulseStatus (ChainHalf half) const
{
    const auto record = getImpulseRecord (half);
    auto status = record->status;
    status.loading = record->isLoading();

    if (status.playingPath.isEmpty())
    {
        status.unplayablePath = record->unplayablePath;
        status.unplayableReason = record->unplayableReason;
    }

    return status;
}

void KalvoraAudioProcessor::collectChainIndices (ChainHalf half)
{
    const auto& parameters = getChainParameters (half);
    auto& rows = chainIndices[(size_t) EffectInfo::toIndex (half)];

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].store (parameters.slots[i].index->get());
}

void KalvoraAudioProcessor::updateChainOrder (ChainHalf half)
{
    collectChainIndices (half);

    auto& rows = chainIndices[(size_t) EffectInfo::toIndex (half)];
    int count = 0, highest = -1;

    for (auto& row : rows)
    {
        const auto r = row.load();
        count += r != -1 ? 1 : 0;
        highest = juce::jmax (highest, r);
    }

    if (count > 0 && count <= highest && isStateReady())
    {
        const auto holds = [&rows] (int wanted)
        {
            for (auto& row : rows)
                if (row.load() == wanted)
                    return true;

            return false;
        };

        int gap = 0;
        while (gap < count && holds (gap))
            ++gap;

        if (gap < count)
        {
            // Move down the entry with the smallest row above the gap: the one at
            // gap + 1 when the gap is one row wide, the next one up for a wider gap,
            // so the steps still close it without looking outside the sixteen entries.
            int candidate = -1;

            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].load() > gap && (candidate < 0 || rows[i].load() < rows[(size_t) candidate].load()))
                    candidate = (int) i;

            if (candidate >= 0)
                rows[(size_t) candidate].store (rows[(size_t) candidate].load() - 1);
        }
    }

    // Write back from the array itself: a changed row renumbers both chains again
    // through its callback, and the entries after it must then be read afresh.
    const auto& parameters = getChainParameters (half);

    for (size_t i = 0; i < rows.size(); ++i)
        parameters.slots[i].index->storeAndNotify (rows[i].load());
}

int KalvoraAudioProcessor::getChainRow (ChainHalf half, EffectType type) const noexcept
{
    return chainIndices[(size_t) EffectInfo::toIndex (half)][(size_t) EffectInfo::toIndex (type)].load();
}

int KalvoraAudioProcessor::countChainRows (ChainHalf half) const noexcept
{
    int count = 0;

    for (auto& row : chainIndices[(size_t) EffectInfo::toIndex (half)])
        count += row.load() != -1 ? 1 : 0;

    return count;
}

//==============================================================================
bool KalvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The road needs two output channels: with one it can only pass the block
    // through untouched, while the latency it reports says otherwise. A mono
    // input feeds both halves of the stereo road.
    const auto input = layouts.getMainInputChannelSet();
    return (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo())
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void KalvoraAudioProcessor::prepareToPlay (double sampleRate, int maxBlockSize)
{
    // The audio thread only marks a new latency; the notifier's watcher has
    // the message thread tell the host. An instance that never plays needs no
    // watcher, so the first preparation starts it.
    getHostNotifier().startWatching();

    preparedSampleRate = sampleRate;
    maximumBlockSize = juce::jmax (1, maxBlockSize);

    dryWetMixer->prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
    outputMeter->prepare (sampleRate, maximumBlockSize, true);
    waveformDisplay->prepare (sampleRate, maximumBlockSize, true);

    currentBpm = 0.0;
    lastBpm = 0.0;

    displayBuffer.setSize (4, maximumBlockSize);
    displayBuffer.clear();

    classifier->prepareToPlay (sampleRate, maximumBlockSize);

    outputGain.reset ((int) std::floor (0.05 * sampleRate));
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    attackBuffer.setSize (2, maximumBlockSize);
    sustainBuffer.setSize (2, maximumBlockSize);
    attackBuffer.clear();
    sustainBuffer.clear();

    for (auto& delayLine : alignmentDelays)
    {
        delayLine->depth = 0.0f;
        delayLine->prepare (sampleRate);
    }

    for (auto& half : chainIndices)
        for (auto& row : half)
            row.store (-1);

    engines->prepare (sampleRate, maximumBlockSize);

    // What plays from now on: a half rebuilt for a new format passes its input
    // through until the rebuilt impulse is in use.
    AudibleImpulses audible;

    for (auto half : bothHalves)
        audible.seconds[(size_t) EffectInfo::toIndex (half)]
            = (float) engineOf (engines->convolution, half).getImpulseSecondsInUse();

    audibleImpulses = audible;
    convolutionRunning = {};

    // The longest latency the chains can have: the Pitch Shifter's, plus a second
    // for the Limiter's look-ahead and anything else short.
    const auto longestShift = juce::jmax (engineOf (engines->pitchShifter, ChainHalf::attack).getLatencyInSamples(),
                                          engineOf (engines->pitchShifter, ChainHalf::sustain).getLatencyInSamples());
    bypassDelayLine.setSize (2, (int) std::ceil (longestShift) + (int) std::ceil (sampleRate) + 1);
    bypassDelayLine.clear();
    bypassDelayed.setSize (2, maximumBlockSize);
    bypassDelayed.clear();
    bypassWritePosition = 0;
    bypassFade.reset (sampleRate, bypassFadeSeconds);
    bypassFade.setCurrentAndTargetValue (bypassFade.getTargetValue());

    updateParameters();
    reportLatencyToHost();
    // Playback starts where the parameters are, a restored state's included:
    // the update pass above gave the ramps new targets after the engines'
    // preparation had put them at rest.
    snapRampsToTargets();
    rampsToSnap = false;

    updateChainOrder (ChainHalf::attack);
    updateChainOrder (ChainHalf::sustain);
    stateInitialised = true;
    preparedOnce = true;

    // The loaders rebuild for a new format in the background; an offline
    // render's first block waits for them (again, after a release).
    markImpulsesToSettle();

    if (! closing.load())
        offlineWaitsEnded.store (false);
}

//==============================================================================
void KalvoraAudioProcessor::readHostTempo()
{
    // A host without a tempo, or with 0 or NaN, keeps the last valid one: the
    // display scale and the synced delay times divide by it.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    hostBpm = *bpm;
}

void KalvoraAudioProcessor::markImpulsesToSettle() noexcept
{
    for (auto half : bothHalves)
    {
        const auto index = (size_t) EffectInfo::toIndex (half);
        impulseSettleTargets[index] = engineOf (engines->convolution, half).getNewestLoadGeneration();
    }
}

void KalvoraAudioProcessor::settleImpulsesBeforeOfflineBlock()
{
    if (! isNonRealtime() || offlineWaitsEnded.load())
        return;

    std::array<juce::uint64, 2> targets {};
    bool anyUnsettled = false;

    for (auto half : bothHalves)
    {
        const auto index = (size_t) EffectInfo::toIndex (half);
        targets[index] = impulseSettleTargets[index].load();
        anyUnsettled = anyUnsettled || targets[index] != settledImpulseTargets[index];
    }

    if (! anyUnsettled)
        return;

    // The two loaders work side by side: one deadline for both. Only the work
    // asked up to the marks counts; requests that arrive meanwhile end the wait
    // for their half instead of prolonging it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + offlineImpulseWaitMilliseconds;

    for (auto half : bothHalves)
    {
        const auto index = (size_t) EffectInfo::toIndex (half);

        if (targets[index] == settledImpulseTargets[index])
            continue;

        auto& convolution = engineOf (engines->convolution, half);
        convolution.waitForLoadGeneration (targets[index],
                                           juce::jmax (0, (int) (deadline - juce::Time::getMillisecondCounterHiRes())),
                                           &offlineWaitsEnded);

        // Released or closing: the block goes on (or leaves) at once, and the
        // work stays to settle for the next offline block after a prepare.
        if (offlineWaitsEnded.load())
            return;

        convolution.installLoadedImpulseAtOnce();
        settledImpulseTargets[index] = targets[index];
    }
}

void KalvoraAudioProcessor::snapRampsBeforeOfflineBlock() noexcept
{
    // A realtime block leaves the request for the next offline one: live play
    // glides, and a render started later still begins at the restored values.
    if (! isNonRealtime() || maximumBlockSize < 1 || ! rampsToSnap.exchange (false))
        return;

    // The targets first: the update pass this block would run, at its tempo.
    readHostTempo();
    paramsDirty.exchange (false);
    updateParameters();
    snapRampsToTargets();
}

void KalvoraAudioProcessor::snapRampsToTargets() noexcept
{
    classifier->snapToTargets();
    engines->snapToTargets();
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    // The framework's mixer ends a glide only by restarting its dry path (the
    // latency's worth of input it holds): only a mix still gliding pays that.
    if (mixerGlideSamples > 0)
        dryWetMixer->reset();

    mixerGlideSamples = 0;
}

void KalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const BlockScope inside (*this);

    if (! inside.mayRun())
    {
        buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    followHostProcessLevel();
    settleImpulsesBeforeOfflineBlock();

    if (! inside.mayRun())
    {
        buffer.clear();
        return;
    }

    snapRampsBeforeOfflineBlock();
    bypassFade.setTargetValue (0.0f);

    if (prepareHostBlock (buffer))
        renderBlock (buffer);
}

void KalvoraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The road keeps running underneath: its delays, alignment and tails stay
    // current, so leaving bypass is as clean as entering it.
    const BlockScope inside (*this);

    if (! inside.mayRun())
    {
        buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    followHostProcessLevel();
    settleImpulsesBeforeOfflineBlock();

    if (! inside.mayRun())
    {
        buffer.clear();
        return;
    }

    snapRampsBeforeOfflineBlock();
    bypassFade.setTargetValue (1.0f);

    if (prepareHostBlock (buffer))
        renderBlock (buffer);
}

bool KalvoraAudioProcessor::prepareHostBlock (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    if (outs == 1 || ins < 1 || outs < 1 || n < 1 || maximumBlockSize < 1)
        return false;

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

    if (ins == 1 && outs == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    if (getPlayHead() == nullptr)
        return false;

    // A stray NaN or infinity from the host would otherwise settle in the
    // classifier's followers and every engine's state for good, and so would a
    // huge finite sample once an engine's gain or feedback carries it past the
    // float range: both are held to what a real signal can be.
    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
            samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-inputBound, inputBound, samples[i]) : 0.0f;
    }

    return true;
}

void KalvoraAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();

    readHostTempo();

    const auto bpm = hostBpm.load();
    const auto width = waveformDisplay->renderWidth.load();

    if (width > 0 && bpm == lastBpm.load() && (double) width == lastDisplayWidth.load()
        && beatsShown.load() == previousBeatsShown.load())
    {
        if (paramsDirty.exchange (false))
            updateParameters();
    }
    else
    {
        updateDisplayScale (bpm, width);
        updateParameters();
    }

    // Hosts may send more than they announced: work in pieces that fit our buffers.
    convolutionRunning = {};

    for (int start = 0; start < n; start += maximumBlockSize)
        processChunk (buffer, start, juce::jmin (maximumBlockSize, n - start), ins);

    publishAudibleImpulses();
}

void KalvoraAudioProcessor::publishAudibleImpulses() noexcept
{
    // A half that did not run keeps what it played last: it is not heard (out
    // of the chain, switched off or soloed away), and takes up what waits for
    // it once it runs again. One that ran but has not caught up holds back
    // both halves, so the tail never shows one half's new impulse while the
    // other still plays its old one, or none (the two loaders finish at
    // different times).
    auto audible = audibleImpulses.load();
    auto anyRan = false;

    for (auto half : bothHalves)
    {
        const auto index = (size_t) EffectInfo::toIndex (half);

        if (! convolutionRunning[index])
            continue;

        const auto& convolution = engineOf (engines->convolution, half);

        if (! convolution.hasCaughtUp())
            return;

        audible.seconds[index] = (float) convolution.getImpulseSecondsInUse();
        anyRan = true;
    }

    if (anyRan)
        audibleImpulses = audible;
}

void KalvoraAudioProcessor::runBypassDelay (const juce::dsp::AudioBlock<float>& input,
                                            juce::dsp::AudioBlock<float> out, int n) noexcept
{
    const auto length = bypassDelayLine.getNumSamples();

    if (length < 1)
        return;

    const auto delay = juce::jlimit (0, length - 1, chainLatency.load());
    const auto inputChannels = input.getNumChannels();
    auto position = bypassWritePosition;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        // A mono block feeds both sides, as the chains see it.
        const auto* in = input.getChannelPointer (juce::jmin (ch, inputChannels - 1));
        auto* ring = bypassDelayLine.getWritePointer ((int) ch);
        auto* delayed = out.getChannelPointer (ch);
        position = bypassWritePosition;

        for (int i = 0; i < n; ++i)
        {
            ring[position] = in[i];
            const auto read = position >= delay ? position - delay : position - delay + length;
            delayed[i] = ring[read];
            position = position + 1 < length ? position + 1 : 0;
        }
    }

    bypassWritePosition = position;
}

void KalvoraAudioProcessor::updateDisplayScale (double bpm, int displayWidth)
{
    currentBpm = bpm;
    lastBpm = bpm;
    lastDisplayWidth = (double) displayWidth;
    previousBeatsShown = beatsShown.load();

    const auto w = displayWidth <= 0 ? 384.0 : (double) displayWidth;
    const auto samplesPerPoint = 60.0 / bpm * preparedSampleRate * beatsShown.load() / w;
    waveformDisplay->setSamplesPerPoint ((float) juce::jmax (10.0, samplesPerPoint));
}

void KalvoraAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int n, int ins)
{
    const auto numChannels = buffer.getNumChannels();
    auto hostBlock = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) startSample, (size_t) n);
    const auto stereoBlock = hostBlock.getSubsetChannelBlock (0, (size_t) juce::jmin (2, numChannels));

    // The bypass delay always hears the input, so switching to bypass plays the
    // recent input rather than whatever the line kept from long ago.
    runBypassDelay (stereoBlock, juce::dsp::AudioBlock<float> (bypassDelayed), n);
    dryWetMixer->pushDrySamples (stereoBlock);

    classifier->process (juce::dsp::AudioBlock<const float> (stereoBlock), attackBuffer, sustainBuffer, displayBuffer,
                         juce::jmin (ins, numChannels));

    auto attackRows = countChainRows (ChainHalf::attack);
    auto sustainRows = countChainRows (ChainHalf::sustain);

    if (attackSolo->get())
    {
        sustainBuffer.clear();
        sustainRows = 0;
    }
    else if (sustainSolo->get())
    {
        attackBuffer.clear();
        attackRows = 0;
    }

    pitchShifterRunning = {};
    runChain (ChainHalf::attack, attackBuffer, attackRows, n);
    runChain (ChainHalf::sustain, sustainBuffer, sustainRows, n);
    pitchShifterRan = pitchShifterRunning;

    // Only the faster half is held back, but both pairs of delays are always fed,
    // so a half that starts being held back after a change of latency plays its
    // own recent signal rather than whatever its delays kept from long ago.
    alignHalf (attackBuffer, 0, alignAttack, n);
    alignHalf (sustainBuffer, 2, alignSustain, n);

    attackBuffer.addFrom (0, 0, sustainBuffer, 0, 0, n);
    attackBuffer.addFrom (1, 0, sustainBuffer, 1, 0, n);

    const auto channelsOut = juce::jmin (numChannels, 2);

    for (int ch = 0; ch < channelsOut; ++ch)
        buffer.copyFrom (ch, startSample, attackBuffer, ch, 0, n);

    for (int i = 0; i < n; ++i)
    {
        const auto gain = outputGain.getNextValue();

        for (int ch = 0; ch < channelsOut; ++ch)
            buffer.getWritePointer (ch, startSample)[i] *= gain;
    }

    dryWetMixer->mixWetSamples (hostBlock.getSubsetChannelBlock (0, (size_t) channelsOut));
    mixerGlideSamples = juce::jmax (0, mixerGlideSamples - n);

    // The host's bypass: towards (and, once faded, exactly) the delayed input.
    if (bypassFade.isSmoothing() || bypassFade.getCurrentValue() > 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto toBypass = bypassFade.getNextValue();

            for (int ch = 0; ch < channelsOut; ++ch)
            {
                auto& sample = buffer.getWritePointer (ch, startSample)[i];
                const auto delayed = bypassDelayed.getSample (ch, i);
                sample = toBypass >= 1.0f ? delayed : sample + toBypass * (delayed - sample);
            }
        }
    }

    attackGainReduction = engineOf (engines->compressor, ChainHalf::attack).getGainReduction();
    sustainGainReduction = engineOf (engines->compressor, ChainHalf::sustain).getGainReduction();

    outputMeter->pushBuffer (juce::dsp::AudioBlock<const float> (buffer).getSubBlock ((size_t) startSample, (size_t) n),
                             1.0f);
    waveformDisplay->pushBuffer (juce::dsp::AudioBlock<const float> (displayBuffer).getSubBlock (0, (size_t) n), 1.0f);

    for (int ch = 0; ch < getTotalNumOutputChannels() && ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, startSample);

        for (int i = 0; i < n; ++i)
            samples[i] = clampOutputSample (samples[i]);
    }
}

void KalvoraAudioProcessor::runChain (ChainHalf half, juce::AudioBuffer<float>& halfBuffer, int numRows, int n)
{
    const auto& parameters = getChainParameters (half);

    for (int row = 0; row < numRows; ++row)
    {
        for (auto type : chainTestOrder)
        {
            const auto& slot = parameters.slot (type);

            if (slot.active->get() && slot.index->get() == row)
            {
                processEffect (half, type, halfBuffer, n);

                if (holdsNonFinite (halfBuffer, n))
                    recoverEngine (half, type, halfBuffer, n);

                break;
            }
        }
    }
}

void KalvoraAudioProcessor::processEffect (ChainHalf half, EffectType type, juce::AudioBuffer<float>& halfBuffer,
                                           int numSamples)
{
    if (type == EffectType::pitchShifter)
    {
        // A Pitch Shifter that did not run in the last piece (switched off, out of
        // the chain or soloed away) would otherwise start by playing the last
        // latency's worth of audio it heard, from whenever that was.
        const auto h = (size_t) EffectInfo::toIndex (half);

        if (! pitchShifterRan[h])
            engineOf (engines->pitchShifter, half).reset();

        pitchShifterRunning[h] = true;
    }

    if (type == EffectType::convolution)
        convolutionRunning[(size_t) EffectInfo::toIndex (half)] = true;

    engines->process (half, type, halfBuffer, numSamples);
}

void KalvoraAudioProcessor::recoverEngine (ChainHalf half, EffectType type, juce::AudioBuffer<float>& halfBuffer,
                                           int n) noexcept
{
    // Its state will not heal by itself (a NaN in a filter or a feedback path
    // stays there), and what it wrote would spoil every engine after it.
    engines->reset (half, type);

    for (int ch = 0; ch < juce::jmin (2, halfBuffer.getNumChannels()); ++ch)
        halfBuffer.clear (ch, 0, n);
}

void KalvoraAudioProcessor::alignHalf (juce::AudioBuffer<float>& halfBuffer, size_t firstDelay, bool holdBack, int n)
{
    auto& leftDelay = *alignmentDelays[firstDelay];
    auto& rightDelay = *alignmentDelays[firstDelay + 1];
    auto* left = halfBuffer.getWritePointer (0);
    auto* right = halfBuffer.getWritePointer (1);

    if (holdBack)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = leftDelay.processSample (left[i]);
            right[i] = rightDelay.processSample (right[i]);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            leftDelay.processSample (left[i]);
            rightDelay.processSample (right[i]);
        }
    }
}

//==============================================================================
void KalvoraAudioProcessor::updateParameters()
{
    updateClassifier();
    updateEffects (*engines, hostBpm.load());
    updateLatencyAlignmentAndMix();
}

void KalvoraAudioProcessor::updateClassifier()
{
    switch (mode->getIndex())
    {
        case 0:  classifier->setSmoothing (0.0f, 20000.0f); break;       // "Drums"
        case 1:  classifier->setSmoothing (0.002f, 757.57574f); break;   // "General"
        default: classifier->setSmoothing (0.001f, 1515.1515f); break;   // "Soft"
    }

    classifier->setDecayTime (ParameterConversion::millisecondsToSeconds (decay->get()));
    classifier->setHoldTime (ParameterConversion::millisecondsToSeconds (hold->get()));
    classifier->setShapeExponent (1.0f);
    classifier->setAttackGain (ParameterConversion::decibelsToGain (attackVolume->get(), -96.0f));
    classifier->setSustainGain (ParameterConversion::decibelsToGain (sustainVolume->get(), -96.0f));
    classifier->setSensitivity (sens->get());
}

float KalvoraAudioProcessor::getChainLatency (ChainHalf half) const noexcept
{
    const auto& parameters = getChainParameters (half);
    const auto counts = [&parameters] (EffectType type)
    {
        return parameters.isInChain (type) && parameters.slot (type).active->get();
    };

    // The effects of a chain run one after the other, so their delays add up.
    // The Limiter's look-ahead comes from its parameter, which the update pass
    // hands to the engine, so any thread can work it out.
    float latency = 0.0f;

    if (counts (EffectType::limiter) && parameters.limiter.lookahead->get())
        latency += (float) DSP_Compressor::lookaheadSamplesFor (preparedSampleRate);

    if (counts (EffectType::pitchShifter))
    {
        const auto prepared = engineOf (engines->pitchShifter, half).getLatencyInSamples();
        latency += prepared > 0.0f ? prepared : unpreparedShifterLatency.load();
    }

    return latency;
}

void KalvoraAudioProcessor::updateLatencyAlignmentAndMix()
{
    const auto on = power->get();
    const auto attackLatency = on ? getChainLatency (ChainHalf::attack) : 0.0f;
    const auto sustainLatency = on ? getChainLatency (ChainHalf::sustain) : 0.0f;

    // The delays add one sample of their own, so the slower half passes through
    // untouched and the faster one is held back by the difference less one.
    alignAttack = sustainLatency > attackLatency;
    alignSustain = attackLatency > sustainLatency;
    const auto difference = std::abs (attackLatency - sustainLatency);

    for (size_t i = 0; i < 4; ++i)
        alignmentDelays[i]->delay = juce::jmax (0.0f, difference - 1.0f);

    outputGain.setTargetValue (ParameterConversion::decibelsToGain (output->get()));

    const auto wetProportion = on ? mix->getValue() : 0.0f;

    if (wetProportion != mixerWetProportion)
    {
        mixerWetProportion = wetProportion;
        mixerGlideSamples = (int) std::floor (0.05 * preparedSampleRate);
    }

    dryWetMixer->setWetMixProportion (wetProportion);

    const auto latency = classifier->getLatencyInSamples() + juce::jmax (attackLatency, sustainLatency);
    dryWetMixer->setWetLatency (latency);

    // Telling the host locks and may allocate: that happens off this thread
    // (reportLatencyToHost), from the same parameters.
    chainLatency = juce::roundToInt (latency);
}

int KalvoraAudioProcessor::computeLatencySamples() const noexcept
{
    if (power == nullptr || ! power->get())
        return 0;

    const auto latency = classifier->getLatencyInSamples()
                         + juce::jmax (getChainLatency (ChainHalf::attack), getChainLatency (ChainHalf::sustain));
    return juce::roundToInt (latency);
}

//==============================================================================
double KalvoraAudioProcessor::getTailLengthSeconds() const
{
    if (! preparedOnce.load())
        return unpreparedTailSeconds;

    if (power == nullptr || ! power->get())
        return 0.0;

    // A soloed-away half does not play, so it leaves no tail either.
    const auto attackPlays = ! sustainSolo->get() || attackSolo->get();
    const auto sustainPlays = ! attackSolo->get();
    auto anyRows = false;
    auto ringing = 0.0;

    for (auto half : bothHalves)
    {
        if (countChainRows (half) == 0 || ! (half == ChainHalf::attack ? attackPlays : sustainPlays))
            continue;

        anyRows = true;
        ringing = juce::jmax (ringing, getChainTailSeconds (half));
    }

    if (! anyRows)
        return 0.0;

    const auto tail = ringing + (double) chainLatency.load() / preparedSampleRate;

    // Infinity means "for ever" to every format; any other value must stay
    // countable in samples.
    if (std::isinf (tail) && tail > 0.0)
        return tail;

    return std::isnan (tail) ? maximumTailSeconds : juce::jlimit (0.0, maximumTailSeconds, tail);
}

double KalvoraAudioProcessor::getChainTailSeconds (ChainHalf half) const
{
    const auto& p = getChainParameters (half);
    const auto plays = [&p] (EffectType type) { return p.isInChain (type) && p.slot (type).active->get(); };

    // The effects run one after the other, so each one's ringing is heard
    // through the next: the tails add up.
    auto seconds = 0.0;

    if (plays (EffectType::reverb))
        seconds += (p.reverb.time->get() + p.reverb.preDelay->get()) * 0.001;

    if (plays (EffectType::delay))
    {
        const auto& d = p.delay;
        const auto bpm = hostBpm.load();
        const auto left = d.synced->get() ? DelayParameters::getSyncedTime (d.timeSyncLeft->getIndex(), bpm)
                                          : d.timeFreeLeft->get();
        const auto right = d.synced->get() ? DelayParameters::getSyncedTime (d.timeSyncRight->getIndex(), bpm)
                                           : d.timeFreeRight->get();
        const auto longest = d.linked->get() ? left : juce::jmax (left, right);
        seconds += delayRingingSeconds (longest, d.feedback->getValue());
    }

    if (plays (EffectType::convolution))
        seconds += (double) audibleImpulses.load().seconds[(size_t) EffectInfo::toIndex (half)]
                   + p.convolution.preDelay->get() * 0.001;

    return seconds;
}

//==============================================================================
juce::AudioProcessorEditor* KalvoraAudioProcessor::createEditor()
{
    // The window's images, fonts and looks are made for the first editor only and
    // kept for every later one; an instance that is never shown never pays for them.
    lookAndFeelSet.createContent();
    return new KalvoraAudioProcessorEditor (*this);
}
