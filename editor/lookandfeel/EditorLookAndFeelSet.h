#pragma once

#include "CustomComboBoxLAF.h"
#include "LedButtonLAF.h"
#include "MediumKnobLAF.h"
#include "SmallKnobLAF.h"
#include "WaveformButtonLAF.h"

#include <memory>

/**
    The look-and-feel objects, fonts and background image that every editor and
    effect panel of one processor borrows. The processor owns one, built with it
    and destroyed with it, so everything here outlives every editor, panel and
    widget that uses it: borrowers keep plain pointers or references and never
    delete them.

    After construction nothing here changes. The background image comes from
    JUCE's image cache, so all sets in a process share one decoded image while any
    of them holds it; the fonts are made on the process-wide embedded typefaces.

    Built and destroyed on the thread that creates and deletes the processor;
    used on the message thread only. Not copyable.
*/
class EditorLookAndFeelSet
{
public:
    EditorLookAndFeelSet();
    ~EditorLookAndFeelSet();

    //==============================================================================
    /** The window background, 3840 x 2560 pixels: the 960 x 640 design frame at
        four times its size. */
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }

    /** The geometric sans in its medium, light and book weights. Copy them to
        change height or kerning. */
    const juce::Font& getMediumFont() const noexcept { return mediumFont; }
    const juce::Font& getLightFont() const noexcept { return lightFont; }
    const juce::Font& getBookFont() const noexcept { return bookFont; }

    //==============================================================================
    /** The small knob of every panel, for both halves. */
    SmallKnobLAF& getSmallKnobLook() const noexcept { return *smallKnobLook; }
    /** The medium knob of a half, plain (value arc from the start of the travel). */
    MediumKnobLAF& getMediumKnobLook (ChainHalf half) const noexcept;
    /** The medium knob of a half whose value runs out from the centre. */
    MediumKnobLAF& getBipolarKnobLook (ChainHalf half) const noexcept;
    /** The LED toggle of a half. */
    LedButtonLAF& getLedLook (ChainHalf half) const noexcept;
    /** The waveform switch of a half. */
    WaveformButtonLAF& getWaveformLook (ChainHalf half) const noexcept;
    /** The dark combo box of the panels, for both halves. */
    CustomComboBoxLAF& getComboBoxLook() const noexcept { return *comboBoxLook; }

private:
    void loadImages();
    void createLookAndFeels();
    void loadFonts();

    juce::Image backgroundImage;
    juce::Font mediumFont, lightFont, bookFont;
    std::unique_ptr<SmallKnobLAF> smallKnobLook;
    std::unique_ptr<MediumKnobLAF> attackMediumKnobLook;
    std::unique_ptr<MediumKnobLAF> attackBipolarKnobLook;
    std::unique_ptr<MediumKnobLAF> sustainMediumKnobLook;
    std::unique_ptr<MediumKnobLAF> sustainBipolarKnobLook;
    std::unique_ptr<LedButtonLAF> attackLedLook;
    std::unique_ptr<LedButtonLAF> sustainLedLook;
    std::unique_ptr<WaveformButtonLAF> attackWaveformLook;
    std::unique_ptr<WaveformButtonLAF> sustainWaveformLook;
    std::unique_ptr<CustomComboBoxLAF> comboBoxLook;

    JUCE_DECLARE_NON_COPYABLE (EditorLookAndFeelSet)
};
