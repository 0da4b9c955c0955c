/*
 * Saves and restores a plug-in's parameters as XML attributes, for host state blocks, preset files
 * and settings files alike. Saving runs from writeAttributes through emptyValuesThatCannotReadBack
 * to a binary block or a CR LF text file; loading runs from a parse through a root tag check to
 * applyAttributes. State and preset loads then update the current preset file, raise paramsDirty,
 * send a change message and ask hostNotifier to tell the host, with presetModified settled last.
 * The current preset file is shared between threads under presetLock.
 */
#include "SuperAudioProcessor.h"
#include "CustomAudioParameterChoice.h"
#include "BoundedXmlReader.h"
#include "velk/files/ReplacingFileWriter.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/files/StrictUtf8.h"

#include <cmath>
#include <cstring>

namespace juce::velk
{
namespace
{
    constexpr auto productName = "Kalvora";

    // Gives the normalised value to apply, whatever form the attribute has: choices are stored as
    // an index, other parameters as the 0..1 value itself, matching writeAttributes. A missing
    // attribute gives the host default.
    float attributeValue (const XmlElement& element, const CustomAudioParameterGeneral& parameter)
    {
        const auto& id = parameter.getParameterID();

        if (auto* choice = dynamic_cast<const CustomAudioParameterChoice*> (&parameter))
        {
            // A single choice would make lastIndex 0 and the division below 0 / 0.
            if (! element.hasAttribute (id) || choice->getNumChoices() < 2)
                return parameter.getNormalisedDefaultValue();

            // Read as a number, not an int, so that huge or non-finite text
            // cannot overflow; a whole index is what a state holds.
            const auto index = element.getDoubleAttribute (id);

            if (! std::isfinite (index))
                return parameter.getNormalisedDefaultValue();

            const auto lastIndex = (double) (choice->getNumChoices() - 1);
            // With five choices, "2.9" truncates to 2 and gives 2 / 4 = 0.5; an index of 9 is held
            // to 4 and gives 1.0.
            return (float) (jlimit (0.0, lastIndex, std::trunc (index)) / lastIndex);
        }

        if (! element.hasAttribute (id))
            return parameter.getNormalisedDefaultValue();

        // A state or preset may hold garbage: a value that is not a finite number
        // gives the host default, anything else is held inside 0..1.
        const auto x = element.getDoubleAttribute (id);
        return std::isfinite (x) ? jlimit (0.0f, 1.0f, (float) x) : parameter.getNormalisedDefaultValue();
    }

    String presetText (const XmlElement& element)
    {
        XmlElement::TextFormat format; // default header, lines wrapped at 60, "\r\n"
        return element.toString (format);
    }
} // namespace

//==============================================================================
SuperAudioProcessor::SuperAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", AudioChannelSet::stereo(), true)
                          .withOutput ("Output", AudioChannelSet::stereo(), true))
{
}

SuperAudioProcessor::~SuperAudioProcessor()
{
    // Members are destroyed only after this body has run, so the watcher has ended and no delivery
    // is in progress by the time they go.
    hostNotifier.stop();
}

const String SuperAudioProcessor::getName() const
{
    return productName;
}

const String SuperAudioProcessor::getProgramName (int)
{
    const auto file = getCurrentPresetFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return getDefaultPresetName();

    return file.getFileNameWithoutExtension();
}

//==============================================================================
void SuperAudioProcessor::addInternalParameter (CustomAudioParameterGeneral* parameter)
{
    internalParameters.add (parameter);
}

// Host parameters are searched first, so an ID present in both lists gives the host's one. The
// settings and extra lists are not searched; an unknown ID gives nullptr.
CustomAudioParameterGeneral* SuperAudioProcessor::findParameter (const String& parameterID, bool hostOnly) const
{
    for (auto* p : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (p))
            if (custom->getParameterID() == parameterID)
                return custom;

    if (! hostOnly)
        for (auto* p : internalParameters)
            if (p != nullptr && p->getParameterID() == parameterID)
                return p;

    return nullptr;
}

void SuperAudioProcessor::setCurrentPresetFile (const File& file)
{
    const ScopedLock lock (presetLock);
    currentPresetFile = file;
}

File SuperAudioProcessor::getCurrentPresetFile() const
{
    const ScopedLock lock (presetLock);
    return currentPresetFile;
}

// XML tag names cannot hold spaces or angle brackets. Loading compares the root tag with this
// text, so changing the name makes states and presets saved earlier fail to load.
String SuperAudioProcessor::getStateTag() const
{
    return getName().removeCharacters (" <>");
}

File SuperAudioProcessor::getAppDataFolder() const
{
    return File::getSpecialLocation (File::userApplicationDataDirectory).getChildFile ("./Ostrelmarque/Kalvora");
}

File SuperAudioProcessor::getPresetsFolder (bool) const
{
    return getAppDataFolder().getChildFile ("./Presets/");
}

void SuperAudioProcessor::markPresetModified() noexcept
{
    // Parameter changes that arrive shortly after a preset load would otherwise mark the fresh
    // preset as edited. loadPresetFile sets the end of this grace time once the values are
    // applied.
    if (! isPresetLoadGraceRunning())
        presetModified = true;
}

bool SuperAudioProcessor::isPresetLoadGraceRunning() const noexcept
{
    return Time::getMillisecondCounterHiRes() < presetLoadGraceEnd.load();
}

void SuperAudioProcessor::requestHostDisplayUpdate()
{
    hostNotifier.requestNotification (AudioProcessorListener::ChangeDetails::getDefaultFlags());
}

//==============================================================================
Array<CustomAudioParameterGeneral*> SuperAudioProcessor::getHostParameters() const
{
    Array<CustomAudioParameterGeneral*> result;

    for (auto* p : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (p))
            result.add (custom);

    return result;
}

Array<CustomAudioParameterGeneral*> SuperAudioProcessor::toArray (const OwnedArray<CustomAudioParameterGeneral>& list)
{
    Array<CustomAudioParameterGeneral*> result;

    for (auto* p : list)
        if (p != nullptr)
            result.add (p);

    return result;
}

// Sets each parameter from its attribute. A missing attribute does not keep the old value but
// gives the host default, so an incomplete element still has a defined result; parameters skipped
// as excluded do keep theirs.
void SuperAudioProcessor::applyAttributes (const XmlElement& element,
                                           const Array<CustomAudioParameterGeneral*>& parameters, bool skipExcluded)
{
    for (auto* p : parameters)
    {
        if (skipExcluded && p->isExcludedFromPresets())
            continue;

        const auto x = attributeValue (element, *p);
        p->setValue (x);
        p->sendValueChangedMessageToListeners (x);
    }
}

void SuperAudioProcessor::writeAttributes (XmlElement& element, const Array<CustomAudioParameterGeneral*>& parameters)
{
    for (auto* p : parameters)
    {
        // Choices go out as an index, not as 0..1, because attributeValue reads them that way; the
        // two have to change together.
        if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (p))
            element.setAttribute (p->getParameterID(), choice->getIndex());
        else
            element.setAttribute (p->getParameterID(), (double) p->getValue());
    }
}

//==============================================================================
std::unique_ptr<XmlElement> SuperAudioProcessor::createStateXml()
{
    auto element = std::make_unique<XmlElement> (getStateTag());
    writeAttributes (*element, getHostParameters());
    writeAttributes (*element, toArray (internalParameters));
    writeAttributes (*element, toArray (extraParameters));
    return element;
}

bool SuperAudioProcessor::loadStateFromXml (const XmlElement* element, bool presetLoad)
{
    if (element == nullptr || ! element->hasTagName (getStateTag()))
        return false;

    applyAttributes (*element, getHostParameters(), presetLoad);
    applyAttributes (*element, toArray (internalParameters), presetLoad);
    // Extra parameters take no part in preset exclusion: false applies them on a preset load too.
    applyAttributes (*element, toArray (extraParameters), false);
    return true;
}

void SuperAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    auto element = createStateXml();
    writePresetAttributes (*element);
    writeStateBlock (*element, destData);
}

void SuperAudioProcessor::emptyValuesThatCannotReadBack (XmlElement& element)
{
    // Setting an attribute that already exists replaces its value in place, so the count and the
    // index stay right while the loop runs.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! StrictUtf8::isValid (element.getAttributeValue (i)))
            element.setAttribute (element.getAttributeName (i), String());

    for (auto* child : element.getChildIterator())
        emptyValuesThatCannotReadBack (*child);
}

void SuperAudioProcessor::writeStateBlock (XmlElement& element, MemoryBlock& destData)
{
    emptyValuesThatCannotReadBack (element);
    copyXmlToBinary (element, destData);
}

void SuperAudioProcessor::writePresetAttributes (XmlElement& element) const
{
    const auto file = getCurrentPresetFile();

    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
    {
        // The user folder is tried first and wins when a file lies in both. A preset outside the
        // two gets neither path attribute, only the modified mark.
        const auto userFolder = getPresetsFolder (true);
        const auto factoryFolder = getPresetsFolder (false);

        // Written only in the form its reader takes back: plain names joined by "/".
        if (const auto inUser = SafeRelativePath::relativePathInside (file, userFolder); inUser.isNotEmpty())
        {
            element.setAttribute ("FILEPRESET", inUser);
            element.setAttribute ("PRESETUSER", "1");
        }
        else if (const auto inFactory = SafeRelativePath::relativePathInside (file, factoryFolder); inFactory.isNotEmpty())
        {
            element.setAttribute ("FILEPRESET", inFactory);
            element.setAttribute ("PRESETUSER", "0");
        }

        // Written as exactly 1.0 or 0.0, because restorePresetAttributes compares with 1.0 and
        // takes any other number as unmodified.
        element.setAttribute ("PRESETSTAR", presetModified ? 1.0 : 0.0);
    }
}

std::unique_ptr<XmlElement> SuperAudioProcessor::parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    // Widened to 64 bits so that a huge length cannot turn negative: 0xFFFFFFFF becomes 4294967295
    // and is refused below as too long.
    const auto length = (int64) ByteOrder::littleEndianInt (bytes + 4);

    // A block of 108 bytes may claim at most 100 bytes of text, which keeps the parser inside the
    // host's buffer. Equality is not required: copyXmlToBinary adds a closing zero byte that the
    // length leaves out.
    if (length <= 0 || length > (int64) sizeInBytes - 8)
        return {};

    return BoundedXmlReader::parseUtf8Strictly (bytes + 8, (size_t) length);
}

void SuperAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto element = parseStateBlock (data, sizeInBytes);

    // A null element makes loadStateFromXml return false, so the dereference is reached only with
    // a parsed one. Passing false also restores parameters that presets exclude.
    if (loadStateFromXml (element.get(), false))
        restorePresetAttributes (*element);
}

void SuperAudioProcessor::restorePresetAttributes (const XmlElement& element)
{
    const auto file = resolvePresetPath (element.getStringAttribute ("FILEPRESET"),
                                         element.getIntAttribute ("PRESETUSER", 0) == 1);

    if (file.existsAsFile())
        setCurrentPresetFile (file);

    paramsDirty = true;
    sendChangeMessage();
    requestHostDisplayUpdate();

    // Set after the values and notices above, so that a markPresetModified call they may cause
    // does not outlast the restored mark.
    presetModified = file.existsAsFile() && element.getDoubleAttribute ("PRESETSTAR", 0.0) == 1.0;
}

//==============================================================================
void SuperAudioProcessor::loadDefaultPreset()
{
    auto parameters = getHostParameters();
    parameters.addArray (toArray (internalParameters));

    for (auto* p : parameters)
    {
        // This is the starting value, which may differ from the host default that a missing
        // attribute gives. Extra and settings parameters are not reset.
        const auto x = p->getNormalisedInitialValue();
        p->setValue (x);
        p->sendValueChangedMessageToListeners (x);
    }

    setCurrentPresetFile ({});
    paramsDirty = true;
    sendChangeMessage();
    requestHostDisplayUpdate();
    presetModified = false;
}

void SuperAudioProcessor::loadPresetFile (const File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    const auto element = BoundedXmlReader::parseFileStrictly (file);

    // A file that fails to parse or has another root tag changes nothing: parameters, current
    // preset and modified mark all stay.
    if (! loadStateFromXml (element.get(), true))
        return;

    setCurrentPresetFile (file);
    paramsDirty = true;
    sendChangeMessage();
    requestHostDisplayUpdate();
    presetLoadGraceEnd = Time::getMillisecondCounterHiRes() + presetLoadGraceMilliseconds;
    presetModified = false;
}

bool SuperAudioProcessor::savePresetFile (const File& file)
{
    if (file.isDirectory() || ! file.hasFileExtension (getPresetExtension()))
        return false;

    const auto element = createStateXml();
    emptyValuesThatCannotReadBack (*element);

    if (! writeTextWithCrLf (file, presetText (*element)))
        return false;

    // A preset saved elsewhere does not become the current one, since writePresetAttributes can
    // record only a path inside one of these folders. The file is still written and the save
    // succeeds.
    if (SafeRelativePath::isInside (file, getPresetsFolder (false)) || SafeRelativePath::isInside (file, getPresetsFolder (true)))
        setCurrentPresetFile (file);
    else
        setCurrentPresetFile ({});

    requestHostDisplayUpdate();
    presetModified = false;
    return true;
}

bool SuperAudioProcessor::writeTextWithCrLf (const File& file, const String& text)
{
    // Existing CR LF pairs are folded to LF first, or the second replacement would double their
    // CR: "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc".
    const auto crLfText = text.replace ("\r\n", "\n").replace ("\n", "\r\n");

    // A file its own reader would refuse is not worth the old one it replaces.
    if (crLfText.getNumBytesAsUTF8() > BoundedXmlReader::maximumBytes)
        return false;

    // Written beside the target and swapped in, so a failed write never leaves
    // the user without the preset they had, and a FIFO or a link at the
    // target's name is replaced rather than opened.
    return ReplacingFileWriter::replaceWithText (file, crLfText);
}

File SuperAudioProcessor::resolvePresetPath (const String& relativePath, bool userFolder) const
{
    // Checked part by part before it becomes a file: never absolute, never
    // climbing, never a home folder.
    return SafeRelativePath::resolve (getPresetsFolder (userFolder), relativePath);
}

//==============================================================================
std::unique_ptr<XmlElement> SuperAudioProcessor::createSettingsXml (bool withSettingsParameters, bool withExtraParameters)
{
    // The suffix gives settings their own root tag, so a settings file is refused as a state or
    // preset, and the reverse.
    auto element = std::make_unique<XmlElement> (getStateTag() + "_SETTINGS");

    if (withSettingsParameters)
        writeAttributes (*element, toArray (settingsParameters));

    if (withExtraParameters)
        writeAttributes (*element, toArray (extraParameters));

    return element;
}

bool SuperAudioProcessor::loadSettingsFromXml (const XmlElement* element, bool withSettingsParameters,
                                               bool withExtraParameters)
{
    if (element == nullptr || ! element->hasTagName (getStateTag() + "_SETTINGS"))
        return false;

    if (withSettingsParameters)
        applyAttributes (*element, toArray (settingsParameters), false);

    if (withExtraParameters)
        applyAttributes (*element, toArray (extraParameters), false);

    return true;
}

void SuperAudioProcessor::loadSettingsFile (const File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    const auto element = BoundedXmlReader::parseFileStrictly (file);

    // Extra parameters are left out here because saveSettingsFile does not write them: applying
    // them would find no attributes and reset them to their host defaults.
    if (loadSettingsFromXml (element.get(), true, false))
    {
        sendChangeMessage();
        requestHostDisplayUpdate();
    }
}

void SuperAudioProcessor::saveSettingsFile (const File& file)
{
    const auto element = createSettingsXml (true, false);
    emptyValuesThatCannotReadBack (*element);
    writeTextWithCrLf (file, presetText (*element));
}
} // namespace juce::velk
