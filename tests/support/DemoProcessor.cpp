/*
 * Sets up parameters that share one change callback, and keeps presets in a folder made for this
 * object alone. A change runs through onParameterChanged, which sets both the dirty flag and the
 * preset's modified mark. Preset paths go through getPresetsFolder, so separateFolders also
 * decides where writePreset puts its files.
 */
#include "DemoProcessor.h"
#include "DemoEditor.h"

using namespace juce::velk;

DemoProcessor::DemoProcessor()
    // Inside the test process's own configuration folder (see TestMain), so that
    // test processes running side by side never share a folder.
    : dataFolder (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("demo-processor-" + juce::Uuid().toString()))
{
    dataFolder.createDirectory();
    const auto changed = [this] { onParameterChanged(); };

    // The last two numbers are the host default and the starting value. They differ on
    // purpose-built parameters such as this one (6 and 0) and FREQUENCY (1000 and 440), so a reset
    // to default is distinguishable from the initial state.
    gain = new CustomAudioParameterFloat ("GAIN", "Gain", -24.0f, 24.0f, 6.0f, 0.0f, changed, "dB");
    steps = new CustomAudioParameterInt ("STEPS", "Steps", 0, 4, 2, 0, changed, {});
    enabled = new CustomAudioParameterBool ("ENABLED", "Enabled", true, false, changed, "OFF", "ON");
    shape = new CustomAudioParameterChoice ("SHAPE", "Shape", { "Sine", "Triangle", "Square" }, 1, 0, changed);
    frequency = new CustomAudioParameterDoubleLog ("FREQUENCY", "Frequency", 20.0, 20000.0, 1000.0, 440.0, changed,
                                                   "Hz");
    output = new CustomAudioParameterFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, changed, "dB");
    output->setExcludedFromPresets (true);

    for (auto* p : std::initializer_list<CustomAudioParameterGeneral*> { gain, steps, enabled, shape, frequency,
                                                                        output })
        addParameter (p);

    index = new CustomAudioParameterInt ("INDEX", "Index", -1, 15, -1, -1, changed, {});
    addInternalParameter (index);
}

DemoProcessor::~DemoProcessor()
{
    // Takes every preset written below it along, so files returned by writePreset are gone once
    // the processor is.
    dataFolder.deleteRecursively();
}

void DemoProcessor::onParameterChanged()
{
    paramsDirty = true;
    markPresetModified();
}

juce::AudioProcessorEditor* DemoProcessor::createEditor()
{
    return new DemoEditor (*this);
}

juce::File DemoProcessor::getPresetsFolder (bool userFolder) const
{
    const auto folder = SuperAudioProcessor::getPresetsFolder (userFolder);
    // The flag is read on each call, so changing it redirects later calls but moves no existing
    // files.
    return separateFolders ? folder.getChildFile (userFolder ? "User" : "Factory") : folder;
}

juce::File DemoProcessor::writePreset (const juce::String& relativePath)
{
    const auto file = getPresetsFolder (true).getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    // Both values are read before saving and put back afterwards, the modified flag last, so
    // whatever the calls in between do to it does not remain.
    const auto previous = getCurrentPresetFile();
    const bool wasModified = isPresetModified();
    savePresetFile (file);
    setCurrentPresetFile (previous);
    setPresetModified (wasModified);
    return file;
}
