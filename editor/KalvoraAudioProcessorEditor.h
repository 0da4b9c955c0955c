#pragma once

#include "AboutTab.h"
#include "AttackFXList.h"
#include "AutoUpdater.h"
#include "EffectPanelSet.h"
#include "FlatLabel.h"
#include "StaticLabel.h"
#include "SustainFXList.h"
#include "lookandfeel/AddButtonLAF.h"
#include "lookandfeel/BigKnobLAF.h"
#include "lookandfeel/BigToggleLAF.h"
#include "lookandfeel/BurgerComboBoxLAF.h"
#include "lookandfeel/CustomComboBoxLAF.h"
#include "lookandfeel/NativeComboBoxLAF.h"
#include "lookandfeel/PowerButtonLAF.h"
#include "lookandfeel/ScrollLAF.h"
#include "lookandfeel/SmallKnobLAF.h"
#include "lookandfeel/UpdateButtonLAF.h"
#include "lookandfeel/presetArrowLAF.h"
#include "velk/interface/SuperAudioProcessorEditor.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class KalvoraAudioProcessor;

/**
    The plug-in's window: the global knobs with their value labels, the solo,
    power and add-effect buttons, the 32 effect panels, the two chain lists, the
    processor's output meter and waveform display, the preset box with its
    arrows, the burger menu, the "Beats Shown" box, the about page and the update
    button.

    Drawn on a 960 x 640 design frame scaled as a whole (720 x 480 to 1920 x 1280,
    aspect 1.5). It remembers its size and options in the preferences file, and
    the first editor of a processor looks once for an update on its "Prefs"
    thread.

    The processor outlives the editor and owns what the editor borrows (the
    meter, the waveform display, the look-and-feel set, the parameters); the
    editor attaches the displays while it exists and never deletes them. Message
    thread only, except run (the "Prefs" thread).
*/
class KalvoraAudioProcessorEditor : public juce::velk::SuperAudioProcessorEditor,
                                    public juce::Thread,
                                    public juce::AsyncUpdater
{
public:
    explicit KalvoraAudioProcessorEditor (KalvoraAudioProcessor& processor);
    ~KalvoraAudioProcessorEditor() override;

    //==============================================================================
    /** The design frame every layout and paint number is given in. */
    static constexpr int designWidth = 960, designHeight = 640;
    /** Burger-menu item ids. */
    enum BurgerItem
    {
        aboutItem = 1,
        manualItem,
        websiteItem,
        presetsFolderItem,
        defaultSizeItem,
        graphicsItem,
        updatesItem
    };

    /** How long the update check may run before the editor stops it, in ms. */
    static int updateCheckTimeLimitMs;
    /** Where the update check gets the latest version text ("-1" when unknown),
        on the "Prefs" thread. Empty: the update pop-up's own fetch (from the
        build's update host, with time-outs). Tests set it. */
    static std::function<juce::String()> latestVersionSource;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** The parameter poll, then the update check's time limit. */
    void timerCallback() override;

    /** Knob events go on to the knob's value label. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The update check ("Prefs" thread): asks for the latest version and hands
        the answer to the message thread. */
    void run() override;
    /** Offers a found update: the update button and burger item 7. */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** Selects the effect at row 0 of the attack chain, else of the sustain
        chain, and shows its panel; with both chains empty no panel shows. */
    void selectFirstChainEffect();

    /** Writes the window scale and options into an existing preferences file. */
    void savePreferences();
    /** Attaches or detaches the OpenGL context as useOpenGL says and names burger
        item 6 after what choosing it would do. */
    void setGraphicsAcceleration();

    /** The add-effect menu of a chain: one item per effect (id = EffectType + 1),
        disabled for the effects already in that chain. */
    juce::PopupMenu createAddEffectMenu (bool attack);
    /** Shows the add-effect menu at the chain's add button and adds the chosen
        effect when it closes (asynchronously; nothing when the editor is gone or
        the menu was dismissed). */
    void showAddEffectMenu (bool attack);
    /** Puts an effect (0..15; -1 does nothing) at the end of a chain with its
        panel reset, switched on, selected and scrolled into view. */
    void addEffectToAttackChain (int effectType);
    void addEffectToSustainChain (int effectType);

    //==============================================================================
    /** The children tests and tools look at. */
    juce::ComboBox& getBurgerBox() noexcept { return *burgerBox; }
    juce::ComboBox& getBeatsShownBox() noexcept { return *beatsShownBox; }
    juce::ComboBox& getPresetBox() noexcept { return *presetBox; }
    juce::Slider& getAttackVolumeKnob() noexcept { return *attackVolumeKnob; }
    juce::Slider& getSustainVolumeKnob() noexcept { return *sustainVolumeKnob; }
    juce::Button& getAttackSoloButton() noexcept { return *attackSoloButton; }
    juce::Button& getSustainSoloButton() noexcept { return *sustainSoloButton; }
    juce::Button& getAttackAddButton() noexcept { return *attackAddButton; }
    juce::Button& getSustainAddButton() noexcept { return *sustainAddButton; }
    juce::Button& getAboutButton() noexcept { return *aboutButton; }
    juce::Button& getUpdateButton() noexcept { return *updateButton; }
    AutoUpdater& getAutoUpdater() noexcept { return *autoUpdater; }
    FXList& getChainList (ChainHalf half) noexcept
    {
        return half == ChainHalf::attack ? static_cast<FXList&> (*attackList) : *sustainList;
    }
    AboutTab& getAboutTab() noexcept { return *aboutTab; }
    juce::Component& getPanel (EffectType type, ChainHalf half) noexcept { return panels.get (type, half); }
    juce::Viewport& getViewport (ChainHalf half) noexcept
    {
        return half == ChainHalf::attack ? *attackViewport : *sustainViewport;
    }
    const std::array<juce::Slider*, 8>& getKnobs() const noexcept { return knobs; }
    const std::array<FlatLabel*, 8>& getKnobLabels() const noexcept { return knobLabels; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }
    bool isUpdateAvailable() const noexcept { return updateAvailable.load(); }
    bool isGraphicsAccelerationWanted() const noexcept { return useOpenGL; }
    bool getShouldCheckUpdate() const noexcept { return shouldCheckUpdate; }

private:
    //==============================================================================
    std::unique_ptr<juce::Slider> createKnob (juce::velk::CustomAudioParameterGeneral* parameter,
                                              juce::LookAndFeel& look);
    std::unique_ptr<FlatLabel> createValueLabel (juce::velk::CustomAudioParameterGeneral* parameter,
                                                 const juce::String& caption, juce::Slider& knob, bool compact);
    void runBurgerItem (int itemId);
    void handlePresetBoxChange (juce::ComboBox* box, bool reloadsState);
    void addEffectToChain (ChainHalf half, int effectType);
    /** Selects the chain entry of an effect, which shows its panel alone. */
    void selectChainEntry (ChainHalf half, EffectType type);
    /** Lays both chain lists out from the processor's chains. */
    void layoutChainLists();
    /** Scrolls a chain's viewport to its end. */
    void scrollChainToEnd (ChainHalf half);
    /** The knob an event belongs to, or -1. */
    int findKnob (const juce::Component* component) const noexcept;
    void updateDisplaySettings();
    /** The product page on the maker's web host; empty when no host is configured. */
    static juce::URL getProductPage();

    //==============================================================================
    KalvoraAudioProcessor& kalvoraProcessor;

    std::unique_ptr<AutoUpdater> autoUpdater;
    std::unique_ptr<juce::ToggleButton> updateButton;
    UpdateButtonLAF updateButtonLook;
    std::atomic<bool> updateAvailable { false };
    bool shouldCheckUpdate = true;
    juce::int64 updateCheckStartTime = 0;
    juce::ComponentAnimator animator;

    std::unique_ptr<juce::Slider> attackVolumeKnob, sustainVolumeKnob, decayKnob, sensitivityKnob;
    std::unique_ptr<juce::ToggleButton> attackSoloButton, sustainSoloButton;
    std::unique_ptr<juce::TextButton> attackAddButton, sustainAddButton;
    std::unique_ptr<juce::Slider> mixKnob, outputKnob;
    std::unique_ptr<juce::ToggleButton> powerButton;

    EffectPanelSet panels;
    juce::Array<juce::Component*> panelList;

    juce::Path logoPath;
    std::unique_ptr<AboutTab> aboutTab;
    std::unique_ptr<juce::ToggleButton> aboutButton;
    juce::Font mediumFont, lightFont, bookFont;

    BigToggleLAF attackToggleLook { ChainHalf::attack }, sustainToggleLook { ChainHalf::sustain };
    AddButtonLAF attackAddLook { ChainHalf::attack }, sustainAddLook { ChainHalf::sustain };
    BigKnobLAF attackBigKnobLook { ChainHalf::attack }, sustainBigKnobLook { ChainHalf::sustain };
    SmallKnobLAF smallKnobLook;
    PowerButtonLAF powerLook;
    CustomComboBoxLAF beatsBoxLook;
    ScrollLAF scrollLook;

    std::unique_ptr<FlatLabel> attackVolumeLabel, sustainVolumeLabel, decayLabel, sensitivityLabel, mixLabel,
        outputLabel;
    std::unique_ptr<StaticLabel> beatsShownLabel;
    std::array<FlatLabel*, 8> knobLabels {};
    std::array<juce::Slider*, 8> knobs {};
    std::unique_ptr<juce::Slider> modeKnob, holdKnob;
    std::unique_ptr<FlatLabel> modeLabel, holdLabel;

    juce::OpenGLContext openGLContext;
    bool useOpenGL = true;

    BurgerComboBoxLAF burgerLook;
    NativeComboBoxLAF addMenuLook, presetBoxLook;
    presetArrowLAF nextArrowLook { false }, previousArrowLook { true };

    std::unique_ptr<juce::ComboBox> presetBox;
    std::unique_ptr<juce::ToggleButton> previousPresetButton, nextPresetButton;
    juce::StringArray effectNames;

    std::unique_ptr<AttackFXList> attackList;
    std::unique_ptr<SustainFXList> sustainList;
    std::unique_ptr<juce::Viewport> attackViewport, sustainViewport;
    std::unique_ptr<juce::ComboBox> burgerBox;
    std::unique_ptr<juce::ComboBox> beatsShownBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoraAudioProcessorEditor)
};
