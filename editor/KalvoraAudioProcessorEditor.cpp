/*
 * Builds the plug-in's window, binds its controls to the processor's parameters and lays
 * everything out in design units times one scale taken from the width. Clicks and box choices
 * arrive in buttonClicked and comboBoxChanged; those that alter an effect chain write the
 * processor first, then select an entry and lay the chain lists out again. Mouse events from the
 * knobs are passed on to the label of the same index. One background thread looks for a newer
 * version and hands its result to the message thread through handleAsyncUpdate. The destructor
 * undoes what refers to longer-lived objects and waits for that thread.
 */
#include "KalvoraAudioProcessorEditor.h"

#include "EditorPreferences.h"
#include "engine/KalvoraAudioProcessor.h"
#include "panels/ScaledCentredBounds.h"
#include "panels/ScaledPolyline.h"
#include "UpdateAddress.h"
#include "resources/EmbeddedPaths.h"
#include "velk/interface/DialogFunctions.h"

#include <cmath>

// How long the version check may run before timerCallback asks its thread to exit. Shared by all
// editors.
int KalvoraAudioProcessorEditor::updateCheckTimeLimitMs = 30000;
// When set, run() calls this in place of the network request, on the background thread. It has to
// be set before an editor is created, because the constructor may start that thread.
std::function<juce::String()> KalvoraAudioProcessorEditor::latestVersionSource;

namespace
{
    // JUCE measures rotary angles clockwise from twelve o'clock: 1.25 pi is 225 degrees, at the
    // lower left, and 2.75 pi is 495, at the lower right, which gives a sweep of 270 degrees.
    constexpr float rotaryStart = 1.25f * juce::MathConstants<float>::pi;
    constexpr float rotaryEnd = 2.75f * juce::MathConstants<float>::pi;
    constexpr juce::uint32 captionColour = 0xffbababc;

    constexpr int aboutFadeMs = 200;

    ChainHalf halfOf (bool attack) noexcept { return attack ? ChainHalf::attack : ChainHalf::sustain; }
} // namespace

//==============================================================================
KalvoraAudioProcessorEditor::KalvoraAudioProcessorEditor (KalvoraAudioProcessor& p)
    : SuperAudioProcessorEditor (&p),
      juce::Thread ("Prefs"),
      kalvoraProcessor (p),
      panels (p)
{
    const auto& lookSet = p.getLookAndFeelSet();
    mediumFont = lookSet.getMediumFont();
    lightFont = lookSet.getLightFont();
    bookFont = lookSet.getBookFont();

    // Knobs, in binding order.
    attackVolumeKnob = createKnob (p.attackVolume, attackBigKnobLook);
    sustainVolumeKnob = createKnob (p.sustainVolume, sustainBigKnobLook);
    decayKnob = createKnob (p.decay, smallKnobLook);
    modeKnob = createKnob (p.mode, smallKnobLook);
    holdKnob = createKnob (p.hold, smallKnobLook);
    sensitivityKnob = createKnob (p.sens, smallKnobLook);
    mixKnob = createKnob (p.mix, smallKnobLook);
    outputKnob = createKnob (p.output, smallKnobLook);
    // Same order as knobLabels below: findKnob returns an index into this array and the mouse
    // handlers use it on the labels. Change both together, or a knob's hover shows another knob's
    // value.
    knobs = { attackVolumeKnob.get(), sustainVolumeKnob.get(), decayKnob.get(), sensitivityKnob.get(),
              mixKnob.get(), outputKnob.get(), modeKnob.get(), holdKnob.get() };

    const auto createSolo = [this] (juce::velk::CustomAudioParameterGeneral* parameter, juce::LookAndFeel& look)
    {
        auto button = std::make_unique<juce::ToggleButton>();
        addButton (button.get(), parameter);
        button->setLookAndFeel (&look);
        return button;
    };
    attackSoloButton = createSolo (p.attackSolo, attackToggleLook);
    sustainSoloButton = createSolo (p.sustainSolo, sustainToggleLook);

    const auto createAddButton = [this] (juce::LookAndFeel& look)
    {
        auto button = std::make_unique<juce::TextButton>();
        addAndMakeVisible (*button);
        button->setLookAndFeel (&look);
        button->addListener (this);
        return button;
    };
    attackAddButton = createAddButton (attackAddLook);
    sustainAddButton = createAddButton (sustainAddLook);

    // Each label keeps a pointer to its knob, so the knobs are created first. The two volume
    // labels are 20 design units high and the others 15, which is what the last argument tells the
    // label for its font size.
    attackVolumeLabel = createValueLabel (p.attackVolume, "Volume", *attackVolumeKnob, false);
    sustainVolumeLabel = createValueLabel (p.sustainVolume, "Volume", *sustainVolumeKnob, false);
    decayLabel = createValueLabel (p.decay, "Decay", *decayKnob, true);
    modeLabel = createValueLabel (p.mode, "Mode", *modeKnob, true);
    holdLabel = createValueLabel (p.hold, "Hold", *holdKnob, true);
    sensitivityLabel = createValueLabel (p.sens, "Sens.", *sensitivityKnob, true);
    mixLabel = createValueLabel (p.mix, "Mix", *mixKnob, true);
    outputLabel = createValueLabel (p.output, "Out", *outputKnob, true);
    knobLabels = { attackVolumeLabel.get(), sustainVolumeLabel.get(), decayLabel.get(), sensitivityLabel.get(),
                   mixLabel.get(), outputLabel.get(), modeLabel.get(), holdLabel.get() };

    // All panels share one place in the window, so they start hidden; selecting a chain entry
    // shows the one that belongs to it.
    for (auto* panel : panels.inConstructionOrder())
    {
        addAndMakeVisible (*panel);
        panel->setVisible (false);
    }

    // The lists need the panels by effect, attack then sustain of each, which is a different order
    // from the one used for adding them and laying them out.
    panelList = panels.inEffectTypeOrder();
    for (const auto* name : EffectInfo::displayNames)
        effectNames.add (name);

    // The list takes a pointer to its viewport, so the viewport has to exist first.
    attackViewport = std::make_unique<juce::Viewport>();
    attackList = std::make_unique<AttackFXList> (&p, panelList, attackViewport.get());
    addAndMakeVisible (*attackList);
    sustainViewport = std::make_unique<juce::Viewport>();
    sustainList = std::make_unique<SustainFXList> (&p, panelList, sustainViewport.get());
    addAndMakeVisible (*sustainList);

    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        auto& viewport = getViewport (half);
        // This moves the list from the editor into the viewport. The false leaves ownership with
        // the editor's own pointer; with true the list would be deleted twice.
        viewport.setViewedComponent (&getChainList (half), false);
        addAndMakeVisible (viewport);
        viewport.setLookAndFeel (&scrollLook);
    }

    // Possible only now that both lists have built their entries.
    linkChainLists (*sustainList, attackList->getButtons());
    linkChainLists (*attackList, sustainList->getButtons());

    for (auto* display : std::initializer_list<juce::velk::AudioVisualisationComponent*> {
             &p.getOutputMeter(), &p.getWaveformDisplay() })
    {
        // The two displays belong to the processor and live longer than this editor, so everything
        // started here has to be undone in the destructor.
        addAndMakeVisible (*display);
        display->prepareFrameFifos();
        display->startRendering();
    }

    beatsShownBox = std::make_unique<juce::ComboBox>();
    addAndMakeVisible (*beatsShownBox);
    beatsShownBox->setLookAndFeel (&beatsBoxLook);
    beatsShownBox->addListener (this);
    for (const auto beats : { 1, 2, 4, 8, 16 })
        beatsShownBox->addItem (juce::String (beats) + "x", beats);
    // Every new editor starts at 4 beats, whatever was shown before. The notification is
    // asynchronous: when comboBoxChanged hears it, beatsShown already holds the 4 stored below,
    // and the handler stores 4 again.
    beatsShownBox->setSelectedId (4, juce::sendNotificationAsync);
    p.previousBeatsShown = p.beatsShown.load();
    p.beatsShown.exchange (4);
    beatsShownLabel = std::make_unique<StaticLabel> ("Beats Shown");
    addAndMakeVisible (*beatsShownLabel);

    burgerBox = std::make_unique<juce::ComboBox>();
    burgerBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*burgerBox);
    burgerBox->addListener (this);
    burgerBox->setLookAndFeel (&burgerLook);
    // Fully transparent, so that the name of a chosen item does not appear on the box.
    burgerBox->setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
    burgerBox->addItem ("About", aboutItem);
    burgerBox->addItem ("Read user manual", manualItem);
    burgerBox->addItem ("Go to website", websiteItem);
    burgerBox->addItem ("Open presets folder", presetsFolderItem);
    burgerBox->addItem ("Default size", defaultSizeItem);
    burgerBox->addItem ("Disable Graphics Accel.", graphicsItem);

    powerButton = std::make_unique<juce::ToggleButton>();
    addAndMakeVisible (*powerButton);
    powerButton->addListener (this);
    powerButton->setLookAndFeel (&powerLook);
    addButton (powerButton.get(), p.power);
    powerButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    aboutTab = std::make_unique<AboutTab>();
    addAndMakeVisible (*aboutTab);
    aboutTab->setAlwaysOnTop (true);
    aboutTab->setVisible (false);

    aboutButton = std::make_unique<juce::ToggleButton>();
    addAndMakeVisible (*aboutButton);
    aboutButton->addListener (this);
    // Invisible but still clickable: a JUCE component with zero alpha keeps receiving the mouse.
    // It lies over the logo and the title that paint() draws.
    aboutButton->setAlpha (0.0f);
    aboutButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    presetBox = std::make_unique<juce::ComboBox>();
    addAndMakeVisible (*presetBox);
    presetBox->addListener (this);
    presetBox->setColour (juce::ComboBox::textColourId, juce::Colour (captionColour));
    presetBox->setJustificationType (juce::Justification::centred);
    presetBox->setLookAndFeel (&presetBoxLook);
    setPresetMenuItemNames ("Save", "Save As...", "Delete...");
    setPresetComboBox (presetBox.get());

    previousPresetButton = std::make_unique<juce::ToggleButton>();
    addAndMakeVisible (*previousPresetButton);
    nextPresetButton = std::make_unique<juce::ToggleButton>();
    addAndMakeVisible (*nextPresetButton);
    previousPresetButton->addListener (this);
    nextPresetButton->addListener (this);
    previousPresetButton->setLookAndFeel (&previousArrowLook);
    nextPresetButton->setLookAndFeel (&nextArrowLook);
    previousPresetButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nextPresetButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The knobs' hovers, drags and wheel turns reach the value labels through here.
    addMouseListener (this, true);

    startParameterSync();

    logoPath = EmbeddedPaths::logo();

    setResizable (true, true);
    setResizeLimits (720, 480, 1920, 1280);
    // resized() and paint() take the scale from the width alone, so the height has to keep this
    // ratio. Both size limits, 720 x 480 and 1920 x 1280, already have it.
    getConstrainer()->setFixedAspectRatio (1.5);

    const auto preferences = EditorPreferences::read (EditorPreferences::getDefaultFile());
    // Without a stored file the members keep their initial values and no graphics context is
    // attached here. Applying the setting also renames an item of the burger box, so that box must
    // exist by now.
    if (preferences.wasRead)
    {
        shouldCheckUpdate = preferences.shouldCheckUpdate;
        useOpenGL = preferences.useOpenGL;
        setGraphicsAcceleration();
    }

    autoUpdater = std::make_unique<AutoUpdater> (UpdateAddress::informationAddress());
    autoUpdater->addChangeListener (this);
    updateButton = std::make_unique<juce::ToggleButton>();
    updateButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*updateButton);
    addAndMakeVisible (*autoUpdater);
    updateButton->setLookAndFeel (&updateButtonLook);
    updateButton->addListener (this);
    updateButton->setVisible (false);
    autoUpdater->setVisible (false);

    // The flag lives in the processor, so one processor checks once, however often its editor is
    // closed and opened again. The exchange tests and sets it in a single step.
    if (! p.updateCheckStarted.exchange (true))
    {
        // Set before the thread starts, since timerCallback measures the time limit from here as
        // soon as the thread is running.
        updateCheckStartTime = juce::Time::currentTimeMillis();
        startThread();
    }

    selectFirstChainEffect();
    setBufferedToImage (true);
    // Comes last because it runs resized(), which uses the controls without null checks. The
    // stored scale restores the size the window had.
    setSize (juce::roundToInt (designWidth * preferences.scale), juce::roundToInt (designHeight * preferences.scale));
}

KalvoraAudioProcessorEditor::~KalvoraAudioProcessorEditor()
{
    // Components refer to their look without owning it. The looks are members of this editor, so
    // the references are cleared while both sides still exist.
    for (auto* child : std::initializer_list<juce::Component*> {
             attackSoloButton.get(), sustainSoloButton.get(), powerButton.get(), burgerBox.get(),
             attackAddButton.get(), sustainAddButton.get(), attackVolumeKnob.get(), sustainVolumeKnob.get(),
             sensitivityKnob.get(), decayKnob.get(), modeKnob.get(), holdKnob.get(), mixKnob.get(), outputKnob.get(),
             beatsShownBox.get(), attackViewport.get(), sustainViewport.get(), presetBox.get(),
             previousPresetButton.get(), nextPresetButton.get() })
        child->setLookAndFeel (nullptr);

    for (auto* display : std::initializer_list<juce::velk::AudioVisualisationComponent*> {
             &kalvoraProcessor.getOutputMeter(), &kalvoraProcessor.getWaveformDisplay() })
    {
        display->releaseFrameFifos();
        display->stopRendering();
        removeChildComponent (display);
    }

    updateButton->setLookAndFeel (nullptr);

    // An OpenGL context has to be detached before the component it is attached to goes away.
    if (openGLContext.isAttached())
        openGLContext.detach();

    // Asked, then waited for: never killed. Every step of the check is bounded
    // (the network's connection and stall time-outs, the reading deadline) and
    // the request is cancelled the moment the thread is asked to exit.
    stopThread (-1);
    // Only after the thread has ended: until then run() could still trigger another update.
    cancelPendingUpdate();
    savePreferences();
}

//==============================================================================
std::unique_ptr<juce::Slider> KalvoraAudioProcessorEditor::createKnob (juce::velk::CustomAudioParameterGeneral* parameter,
                                                                       juce::LookAndFeel& look)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    addSlider (knob.get(), parameter);
    knob->setLookAndFeel (&look);
    // The final true stops the knob at either end, so that a drag past the maximum does not jump
    // round to the minimum.
    knob->setRotaryParameters (rotaryStart, rotaryEnd, true);
    return knob;
}

std::unique_ptr<FlatLabel> KalvoraAudioProcessorEditor::createValueLabel (
    juce::velk::CustomAudioParameterGeneral* parameter, const juce::String& caption, juce::Slider& knob, bool compact)
{
    auto label = std::make_unique<FlatLabel> (&kalvoraProcessor, parameter, caption, &knob, compact);
    addAndMakeVisible (*label);
    return label;
}

//==============================================================================
void KalvoraAudioProcessorEditor::resized()
{
    // A width of 0 would make the scale 0 and collapse every control. Setting the design size
    // calls this method again with a usable width, so the outer call just returns.
    if (getWidth() == 0)
    {
        setBounds (getX(), getY(), designWidth, designHeight);
        return;
    }

    // The calls below give centre x, centre y, width and height in design units. In a window 1.5
    // times the design width, s is 1.5 and a 32-unit knob takes 48 pixels.
    const auto s = (float) getWidth() / (float) designWidth;
    auto& meter = kalvoraProcessor.getOutputMeter();
    auto& waveform = kalvoraProcessor.getWaveformDisplay();

    setScaledCentredBounds (*aboutButton, 85.0f, 28.0f, 169.0f, 56.0f, s);
    aboutTab->setBounds (0, 0, getWidth(), getHeight());
    setScaledCentredBounds (*presetBox, 480.0f, 28.0f, 163.0f, 17.0f, s);
    setScaledCentredBounds (*previousPresetButton, 380.0f, 29.0f, 13.0f, 17.0f, s);
    setScaledCentredBounds (*nextPresetButton, 579.0f, 29.0f, 13.0f, 17.0f, s);
    setScaledCentredBounds (*burgerBox, 902.5f, 29.0f, 17.0f, 16.0f, s);
    setScaledCentredBounds (*powerButton, 930.0f, 29.0f, 16.0f, 17.0f, s);
    setScaledCentredBounds (*attackVolumeKnob, 172.0f, 160.0f, 155.0f, 155.0f, s);
    setScaledCentredBounds (*attackVolumeLabel, 172.0f, 234.0f, 155.0f, 20.0f, s);
    setScaledCentredBounds (*sustainVolumeKnob, 788.0f, 160.0f, 155.0f, 155.0f, s);
    setScaledCentredBounds (*sustainVolumeLabel, 788.0f, 234.0f, 155.0f, 20.0f, s);
    setScaledCentredBounds (*attackSoloButton, 73.5f, 159.0f, 33.0f, 33.0f, s);
    setScaledCentredBounds (*sustainSoloButton, 887.5f, 159.0f, 33.0f, 33.0f, s);
    setScaledCentredBounds (*attackAddButton, 152.5f, 526.5f, 185.0f, 31.0f, s);
    setScaledCentredBounds (*sustainAddButton, 807.5f, 526.5f, 185.0f, 31.0f, s);
    setScaledCentredBounds (*holdKnob, 507.0f, 248.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*holdLabel, 507.0f, 217.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (*modeKnob, 354.0f, 248.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*modeLabel, 354.0f, 217.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (*decayKnob, 457.0f, 248.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*decayLabel, 457.0f, 217.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (*sensitivityKnob, 304.0f, 248.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*sensitivityLabel, 304.0f, 217.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (*mixKnob, 330.0f, 600.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*mixLabel, 290.0f, 600.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (*outputKnob, 630.0f, 600.0f, 32.0f, 32.0f, s);
    setScaledCentredBounds (*outputLabel, 670.0f, 600.0f, 60.0f, 15.0f, s);
    setScaledCentredBounds (meter, 481.0f, 601.0f, 260.0f, 40.0f, s);
    setScaledCentredBounds (waveform, 480.0f, 139.0f, 384.0f, 123.0f, s);
    setScaledCentredBounds (*beatsShownBox, 650.0f, 248.0f, 50.0f, 27.0f, s);
    setScaledCentredBounds (*beatsShownLabel, 650.0f, 217.0f, 90.0f, 15.0f, s);
    // Comes after the waveform has its new bounds, because the length of its window is computed
    // from its render width.
    updateDisplaySettings();

    for (auto* panel : panels.inConstructionOrder())
        setScaledCentredBounds (*panel, 480.0f, 422.0f, 429.0f, 280.0f, s);

    const auto usedRows = [this] (ChainHalf half) { return (float) kalvoraProcessor.countChainRows (half); };
    setScaledCentredBounds (*attackList, 152.5f, 406.5f, 185.0f, 31.0f * usedRows (ChainHalf::attack), s);
    setScaledCentredBounds (*sustainList, 807.5f, 406.5f, 185.0f, 31.0f * usedRows (ChainHalf::sustain), s);
    // The viewport starts at the list's left edge and is 12 units wider, which leaves room for the
    // scroll bar. Its 209 units hold six rows of 31 (186) in full; a seventh makes 217, and the
    // list starts to scroll.
    setScaledCentredBounds (*attackViewport, 158.5f, 406.5f, 197.0f, 209.0f, s);
    attackViewport->setScrollBarThickness (juce::roundToInt (5.0f * s));
    setScaledCentredBounds (*sustainViewport, 813.5f, 406.5f, 197.0f, 209.0f, s);
    sustainViewport->setScrollBarThickness (juce::roundToInt (5.0f * s));

    // Until a newer version is known, neither component gets bounds. handleAsyncUpdate calls
    // resized() for this once the flag is set.
    if (updateAvailable.load() && updateButton != nullptr)
    {
        setScaledCentredBounds (*updateButton, 875.0f, 29.0f, 16.0f, 16.0f, s);
        autoUpdater->setBounds (0, 0, getWidth(), getHeight());
    }
}

void KalvoraAudioProcessorEditor::updateDisplaySettings()
{
    auto& meter = kalvoraProcessor.getOutputMeter();
    // Works on a copy of the settings and writes it back, so that the fields not named here keep
    // their values.
    auto meterSettings = meter.getSettings();
    meterSettings.refreshRate = 30;
    meter.setSettings (meterSettings);

    auto& waveform = kalvoraProcessor.getWaveformDisplay();
    auto waveformSettings = waveform.getSettings();
    waveformSettings.refreshRate = 30;

    // Until the host has given a sample rate the window length cannot be
    // computed: the display keeps the length it had.
    const auto sampleRate = kalvoraProcessor.getSampleRate();
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
    {
        waveformSettings.sampleFifoLengthInMs = true;
        // One sample for each unit of render width: 480 at 48000 Hz gives a window of 480 / 48000
        // * 1000 = 10 ms.
        waveformSettings.sampleFifoLength = (double) waveform.renderWidth.load() / sampleRate * 1000.0;
    }

    waveform.setSettings (waveformSettings);
}

void KalvoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / (float) designWidth;
    const auto& background = kalvoraProcessor.getLookAndFeelSet().getBackgroundImage();

    g.drawImage (background, 0, 0, juce::roundToInt ((float) getWidth()), juce::roundToInt ((float) getHeight()), 0, 0,
                 background.getWidth(), background.getHeight());

    g.setColour (juce::Colour (0xff212123));
    g.fillRect (juce::Rectangle<float> (265.0f, 302.0f, 1.0f, 240.0f) * s);
    g.fillRect (juce::Rectangle<float> (695.0f, 302.0f, 1.0f, 240.0f) * s);

    juce::Path connectors;
    // A line from beside each half's title, round a corner and down towards its solo button,
    // ending in a shallow chevron. The right side mirrors the left about x = 480, so 73 becomes
    // 887 and 128 becomes 832; move both sides together.
    addScaledPolyline (connectors, { { 128.0f, 79.0f }, { 73.0f, 79.0f }, { 73.0f, 130.0f } }, s);
    addScaledPolyline (connectors, { { 63.0f, 133.0f }, { 73.0f, 130.0f }, { 83.0f, 133.0f } }, s);
    addScaledPolyline (connectors, { { 832.0f, 79.0f }, { 887.0f, 79.0f }, { 887.0f, 130.0f } }, s);
    addScaledPolyline (connectors, { { 877.0f, 133.0f }, { 887.0f, 130.0f }, { 897.0f, 133.0f } }, s);
    g.setColour (juce::Colour (0xff3d3d3f));
    g.strokePath (connectors.createPathWithRoundedCorners (20.0f * s),
                  juce::PathStrokeType (s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (captionColour));
    // The path is transformed in place at every paint. That works because the transform is
    // computed from the path's present bounds, so each call fits the last result to the current
    // rectangle.
    logoPath.applyTransform (logoPath.getTransformToScaleToFit (18.0f * s, 16.0f * s, 24.0f * s, 24.0f * s, true));
    g.fillPath (logoPath);

    const auto box = [s] (float x, float y, float w, float h)
    {
        // Here x and y are the top left corner, unlike the centre that the layout in resized()
        // takes.
        return juce::Rectangle<int> (juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s),
                                     juce::roundToInt (h * s));
    };

    // This font is used twice in one paint with different spacing and height, so both are set
    // before each use; otherwise the values from the previous use would carry over.
    mediumFont.setExtraKerningFactor (0.1f);
    mediumFont.setHeight (18.0f * s);
    g.setFont (mediumFont);
    g.drawFittedText ("KALVORA", box (52.0f, 23.0f, 200.0f, 12.0f), juce::Justification::left, 1);

    g.setColour (juce::Colour (captionColour).withAlpha (0.8f));
    lightFont.setHeight (20.0f * s);
    g.setFont (lightFont);
    g.drawFittedText ("Attack", box (139.0f, 71.0f, 64.0f, 15.0f), juce::Justification::left, 1);
    g.drawFittedText ("Sustain", box (753.0f, 71.0f, 75.0f, 15.0f), juce::Justification::left, 1);

    g.setColour (juce::Colour (captionColour).withAlpha (0.9f));
    mediumFont.setExtraKerningFactor (0.015f);
    mediumFont.setHeight (14.0f * s);
    g.setFont (mediumFont);
    g.drawFittedText ("Solo", box (59.0f, 188.0f, 35.0f, 11.0f), juce::Justification::left, 1);
    g.drawFittedText ("Solo", box (873.0f, 188.0f, 35.0f, 11.0f), juce::Justification::left, 1);
}

//==============================================================================
void KalvoraAudioProcessorEditor::selectFirstChainEffect()
{
    // The chains hold sixteen rows each from the processor's construction on;
    // only a row of 0 selects (an empty chain has none).
    const auto firstOf = [this] (ChainHalf half) -> int
    {
        for (int k = 0; k < numEffectTypes; ++k)
            if (kalvoraProcessor.getChainRow (half, (EffectType) k) == 0)
                return k;
        return -1;
    };

    // The attack chain comes first, and the sustain chain is looked at only when the attack chain
    // is empty. With both empty there is nothing to select, so any panel still showing is hidden.
    if (const auto k = firstOf (ChainHalf::attack); k >= 0)
        selectChainEntry (ChainHalf::attack, (EffectType) k);
    else if (const auto j = firstOf (ChainHalf::sustain); j >= 0)
        selectChainEntry (ChainHalf::sustain, (EffectType) j);
    else
        for (auto* panel : panelList)
            panel->setVisible (false);

    layoutChainLists();
}

void KalvoraAudioProcessorEditor::selectChainEntry (ChainHalf half, EffectType type)
{
    // A click on the entry's name: every entry deselected, every panel hidden,
    // this entry's panel shown.
    auto* entry = getChainList (half).getButtons()[EffectInfo::toIndex (type)];
    // Calls the handler directly instead of triggering a click, which JUCE would deliver later, so
    // the selection is complete when this method returns.
    entry->buttonClicked (&entry->getNameButton());
}

// Calls resized() outright because JUCE does so by itself only when a component's size changes,
// while the order of the rows can change with their number staying the same.
void KalvoraAudioProcessorEditor::layoutChainLists()
{
    attackList->resized();
    sustainList->resized();
}

void KalvoraAudioProcessorEditor::scrollChainToEnd (ChainHalf half)
{
    auto& bar = getViewport (half).getVerticalScrollBar();
    bar.scrollToBottom (juce::sendNotificationAsync);
}

//==============================================================================
juce::PopupMenu KalvoraAudioProcessorEditor::createAddEffectMenu (bool attack)
{
    const auto& chain = kalvoraProcessor.getChainParameters (halfOf (attack));
    juce::PopupMenu menu;
    // Item ids are the effect number plus one, because a popup menu reports 0 when it is
    // dismissed. An item is enabled only while its effect's index is -1, that is, outside this
    // chain, so an effect cannot be added twice.
    menu.setLookAndFeel (&addMenuLook);

    for (int i = 0; i < effectNames.size(); ++i)
        menu.addItem (i + 1, effectNames[i], chain.slots[(size_t) i].index->get() == -1, false);

    return menu;
}

void KalvoraAudioProcessorEditor::showAddEffectMenu (bool attack)
{
    auto& button = attack ? *attackAddButton : *sustainAddButton;
    // The menu is asynchronous and the editor may be closed while it is open; the callback then
    // finds a null pointer and does nothing.
    juce::Component::SafePointer<KalvoraAudioProcessorEditor> safeThis (this);

    createAddEffectMenu (attack).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                                [safeThis, attack] (int chosenId)
                                                {
                                                    if (safeThis == nullptr)
                                                        return;

                                                    // A dismissed menu gives 0, so -1 is passed on,
                                                    // which addEffectToChain rejects.
                                                    if (attack)
                                                        safeThis->addEffectToAttackChain (chosenId - 1);
                                                    else
                                                        safeThis->addEffectToSustainChain (chosenId - 1);
                                                });
}

void KalvoraAudioProcessorEditor::addEffectToAttackChain (int effectType) { addEffectToChain (ChainHalf::attack, effectType); }

void KalvoraAudioProcessorEditor::addEffectToSustainChain (int effectType) { addEffectToChain (ChainHalf::sustain, effectType); }

void KalvoraAudioProcessorEditor::addEffectToChain (ChainHalf half, int effectType)
{
    if (effectType < 0 || effectType >= numEffectTypes)
        return;

    const auto type = (EffectType) effectType;
    // Reset first, while the effect is still outside the chain, so that it joins with its default
    // settings.
    panels.resetToDefaults (type, half);

    const auto& chain = kalvoraProcessor.getChainParameters (half);
    // Stays -1 when the chain is empty, since effects outside the chain have the index -1 too.
    int lastRow = -1;
    for (const auto& slot : chain.slots)
        lastRow = juce::jmax (lastRow, slot.index->get());

    const auto& slot = chain.slot (type);
    // A row is written as (row + 1) / 16 and the new row is lastRow + 1. With rows 0 to 2 in use,
    // lastRow is 2 and 4 / 16 = 0.25 stands for row 3; in an empty chain 1 / 16 stands for row 0.
    const auto indexValue = juce::jlimit (0.0f, 1.0f, (float) (lastRow + 2) / 16.0f);
    slot.index->setValue (indexValue);
    slot.index->sendValueChangedMessageToListeners (indexValue);
    slot.active->setValue (1.0f);
    slot.active->sendValueChangedMessageToListeners (1.0f);

    selectChainEntry (half, type);
    // The chain has one row more, so the list has to grow before the view is scrolled to its end;
    // scrolling first would stop at the old last row.
    resized();
    scrollChainToEnd (half);
    (half == ChainHalf::attack ? attackAddButton : sustainAddButton)->setState (juce::Button::buttonNormal);
}

//==============================================================================
void KalvoraAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    SuperAudioProcessorEditor::sliderValueChanged (slider);
}

void KalvoraAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    auto& p = kalvoraProcessor;
    const auto clearSolo = [] (juce::velk::CustomAudioParameterGeneral* solo)
    {
        solo->setValue (0.0f);
        solo->sendValueChangedMessageToListeners (0.0f);
    };

    if (button == attackSoloButton.get())
    {
        // The two solos exclude each other, so a click on one clears the other, and the volume
        // knob of the half left out is disabled while the solo is on. With sustain soloed, a click
        // on the attack solo clears sustain, enables the attack knob and disables the sustain
        // knob; a second click enables both.
        clearSolo (p.sustainSolo);
        sustainVolumeKnob->setEnabled (! attackSoloButton->getToggleState());
        attackVolumeKnob->setEnabled (true);
    }
    else if (button == sustainSoloButton.get())
    {
        clearSolo (p.attackSolo);
        sustainVolumeKnob->setEnabled (true);
        attackVolumeKnob->setEnabled (! sustainSoloButton->getToggleState());
    }
    else if (button == attackAddButton.get())
    {
        showAddEffectMenu (true);
    }
    else if (button == sustainAddButton.get())
    {
        showAddEffectMenu (false);
    }
    else if (button == aboutButton.get())
    {
        animator.fadeIn (aboutTab.get(), aboutFadeMs);
        aboutTab->setVisible (true);
    }
    else if (button == updateButton.get())
    {
        animator.fadeIn (autoUpdater.get(), aboutFadeMs);
    }
    else if (button == nextPresetButton.get())
    {
        selectNextPreset();
    }
    else if (button == previousPresetButton.get())
    {
        selectPreviousPreset();
    }

    // The base class gets every click, including those already handled above.
    SuperAudioProcessorEditor::buttonClicked (button);
}

void KalvoraAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Saving leaves the processor's state as it is, so these two items skip the refresh of the
    // impulse lists that other choices in the preset box need.
    if (box == presetBox.get()
        && (box->getSelectedId() == saveItemId || box->getSelectedId() == saveAsItemId))
    {
        handlePresetBoxChange (box, false);
    }
    else if (box == burgerBox.get())
    {
        runBurgerItem (box->getSelectedId());
        // Back to no selection, since JUCE reports a choice only when it differs from the current
        // one and the same item could not be picked twice running. The reset is itself reported
        // later with id 0, which runBurgerItem ignores, and it ends there because nothing changes
        // any more.
        box->setSelectedId (0, juce::sendNotificationAsync);
        box->setText ({}, juce::sendNotificationAsync);
    }
    else if (box == beatsShownBox.get())
    {
        // The old count is kept before the new one replaces it. Each item's id is its number of
        // beats, so the id can be stored as it is.
        kalvoraProcessor.previousBeatsShown = kalvoraProcessor.beatsShown.load();
        kalvoraProcessor.beatsShown.exchange (box->getSelectedId());
    }
    else
    {
        handlePresetBoxChange (box, true);
    }
}

void KalvoraAudioProcessorEditor::handlePresetBoxChange (juce::ComboBox* box, bool reloadsState)
{
    {
        // The inner braces end the hold as soon as the base class has dealt with the choice; the
        // selection and layout below run without it.
        const KalvoraAudioProcessor::ScopedStateHold hold (kalvoraProcessor);
        SuperAudioProcessorEditor::comboBoxChanged (box);
    }

    // A preset may bring other chains, so the entry selected before may no longer be in one.
    selectFirstChainEffect();

    if (reloadsState)
    {
        // Each half has an impulse path of its own, which may have changed with the loaded state.
        panels.refreshImpulseList (ChainHalf::attack, kalvoraProcessor.getAttackImpulsePath());
        panels.refreshImpulseList (ChainHalf::sustain, kalvoraProcessor.getSustainImpulsePath());
    }
    else
    {
        resized();
    }
}

void KalvoraAudioProcessorEditor::runBurgerItem (int itemId)
{
    switch (itemId)
    {
        case aboutItem:
            animator.fadeIn (aboutTab.get(), aboutFadeMs);
            aboutTab->setVisible (true);
            break;

        case manualItem:
            juce::velk::DialogFunctions::revealFile (
                getPluginDataFolder().getChildFile ("./Manual/Kalvora-User-Manual.pdf"));
            break;

        case websiteItem:
            // The page is empty when no host is configured; the item then does nothing.
            if (const auto page = getProductPage(); ! page.isEmpty())
                juce::velk::DialogFunctions::openUrl (page);
            break;

        case presetsFolderItem:
            juce::velk::DialogFunctions::revealFile (
                getPluginDataFolder().getChildFile ("./Presets/").getChildFile ("./Factory"));
            break;

        case defaultSizeItem:
            // Runs resized() with the width equal to the design width, so the scale becomes 1.
            setBounds (getX(), getY(), designWidth, designHeight);
            break;

        case graphicsItem:
            useOpenGL = ! useOpenGL;
            setGraphicsAcceleration();
            break;

        case updatesItem:
            shouldCheckUpdate = true;
            // The click is posted and not carried out here, so the button is already visible when
            // buttonClicked fades the update view in. Setting shouldCheckUpdate takes back an
            // earlier dismissal.
            updateButton->triggerClick();
            updateButton->setVisible (true);
            break;

        default:
            break;
    }
}

juce::URL KalvoraAudioProcessorEditor::getProductPage()
{
    const juce::String host (KALVORA_UPDATE_HOST);
    return host.isEmpty() ? juce::URL() : juce::URL ("https://" + host + "/audio-plugins/kalvora/");
}

void KalvoraAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == autoUpdater.get())
    {
        // A change from the updater takes the button away. The menu item stays, and choosing it
        // brings the button back.
        shouldCheckUpdate = false;
        updateButton->setVisible (false);
    }

    SuperAudioProcessorEditor::changeListenerCallback (source);
}

void KalvoraAudioProcessorEditor::timerCallback()
{
    SuperAudioProcessorEditor::timerCallback();

    // Starting the clock again spaces the requests out: a thread that has not left after another
    // full time limit is asked once more, not on every tick of the timer.
    if (isThreadRunning() && juce::Time::currentTimeMillis() - updateCheckStartTime >= updateCheckTimeLimitMs)
    {
        // Asked only: the request is cancelled at once and the thread leaves on
        // its own; closing the editor waits for it.
        updateCheckStartTime = juce::Time::currentTimeMillis();
        signalThreadShouldExit();
    }
}

//==============================================================================
int KalvoraAudioProcessorEditor::findKnob (const juce::Component* component) const noexcept
{
    // Matches the knob itself and not its children, and gives -1 for anything else.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] == component)
            return (int) i;
    return -1;
}

// The editor listens to all its nested children, so this and the handlers below hear far more than
// the knobs. The value labels handle double-clicks on their own parts themselves; findKnob gives
// -1 for those, so they are not handled twice.
void KalvoraAudioProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    if (const auto i = findKnob (event.eventComponent); i >= 0)
        knobLabels[(size_t) i]->mouseEnter (event);
}

void KalvoraAudioProcessorEditor::mouseExit (const juce::MouseEvent& event)
{
    if (const auto i = findKnob (event.eventComponent); i >= 0)
        knobLabels[(size_t) i]->mouseExit (event);
}

void KalvoraAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (const auto i = findKnob (event.eventComponent); i >= 0)
        knobLabels[(size_t) i]->mouseDrag (event);
}

void KalvoraAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (const auto i = findKnob (event.eventComponent); i >= 0)
        knobLabels[(size_t) i]->mouseDoubleClick (event);
}

void KalvoraAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (const auto i = findKnob (event.eventComponent); i >= 0)
        knobLabels[(size_t) i]->mouseWheelMove (event, wheel);
}

//==============================================================================
void KalvoraAudioProcessorEditor::savePreferences()
{
    // The width alone is enough, because the fixed ratio gives the height. It comes back from the
    // file as a scale.
    EditorPreferences::write (EditorPreferences::getDefaultFile(), getWidth(), useOpenGL);
}

void KalvoraAudioProcessorEditor::setGraphicsAcceleration()
{
    if (useOpenGL)
    {
        // Multisampling can be chosen only before the context is attached.
        openGLContext.setMultisamplingEnabled (false);

        // During construction the editor has no parent and is its own top-level component, so the
        // context is attached to the editor. When switched on later from the menu, it goes to the
        // outermost component around it.
        if (! openGLContext.isAttached())
            openGLContext.attachTo (*getTopLevelComponent());

        // Draws only when something asks for a repaint, not in a constant loop.
        openGLContext.setContinuousRepainting (false);

        // There is no peer yet while the editor is being constructed, so this step is skipped
        // then.
        if (auto* peer = getPeer())
            peer->setCurrentRenderingEngine (0);
    }
    else if (openGLContext.isAttached())
    {
        openGLContext.detach();
    }

    // The item names what choosing it will do, not the present state.
    burgerBox->changeItemText (graphicsItem, useOpenGL ? "Disable graphics accel." : "Enable graphics accel.");
}

void KalvoraAudioProcessorEditor::run()
{
    juce::String latest ("-1");

    if (latestVersionSource)
        latest = latestVersionSource();
    else
        latest = autoUpdater->fetchLatestVersion();

    // An answer that arrives after the time limit or while the editor closes is dropped, and no
    // update is posted.
    if (threadShouldExit())
        return;

    // This thread touches no component: it stores the result in an atomic flag, then wakes the
    // message thread. The flag has to be set first, since handleAsyncUpdate reads it.
    updateAvailable = AutoUpdater::isUpdate (latest);
    triggerAsyncUpdate();
}

void KalvoraAudioProcessorEditor::handleAsyncUpdate()
{
    if (! updateAvailable.load())
        return;

    updateButton->setVisible (shouldCheckUpdate);
    // Added even when the button stays hidden, so the update can still be reached from the menu.
    // The thread is started at most once per editor, so the item cannot appear twice.
    burgerBox->addItem ("Check for updates (1)", updatesItem);
    autoUpdater->setVisible (false);
    // The earlier layout passed over the update button, so it gets its place only now.
    resized();
}
