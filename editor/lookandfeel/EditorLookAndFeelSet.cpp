#include "EditorLookAndFeelSet.h"

#include "resources/EmbeddedFonts.h"

#include <KalvoraBinaryData.h>

EditorLookAndFeelSet::EditorLookAndFeelSet()
{
    loadImages();
    createLookAndFeels();
    loadFonts();
}

EditorLookAndFeelSet::~EditorLookAndFeelSet()
{
    // Reverse order of declaration, spelled out: the looks go before the fonts
    // and the image.
    comboBoxLook.reset();
    sustainWaveformLook.reset();
    attackWaveformLook.reset();
    sustainLedLook.reset();
    attackLedLook.reset();
    sustainBipolarKnobLook.reset();
    sustainMediumKnobLook.reset();
    attackBipolarKnobLook.reset();
    attackMediumKnobLook.reset();
    smallKnobLook.reset();
}

MediumKnobLAF& EditorLookAndFeelSet::getMediumKnobLook (ChainHalf half) const noexcept
{
    return half == ChainHalf::attack ? *attackMediumKnobLook : *sustainMediumKnobLook;
}

MediumKnobLAF& EditorLookAndFeelSet::getBipolarKnobLook (ChainHalf half) const noexcept
{
    return half == ChainHalf::attack ? *attackBipolarKnobLook : *sustainBipolarKnobLook;
}

LedButtonLAF& EditorLookAndFeelSet::getLedLook (ChainHalf half) const noexcept
{
    return half == ChainHalf::attack ? *attackLedLook : *sustainLedLook;
}

WaveformButtonLAF& EditorLookAndFeelSet::getWaveformLook (ChainHalf half) const noexcept
{
    return half == ChainHalf::attack ? *attackWaveformLook : *sustainWaveformLook;
}

void EditorLookAndFeelSet::loadImages()
{
    backgroundImage = juce::ImageCache::getFromMemory (KalvoraBinaryData::bg1_png, KalvoraBinaryData::bg1_pngSize);
}

void EditorLookAndFeelSet::createLookAndFeels()
{
    smallKnobLook = std::make_unique<SmallKnobLAF>();
    attackMediumKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::attack, false);
    attackBipolarKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::attack, true);
    attackLedLook = std::make_unique<LedButtonLAF> (ChainHalf::attack);
    attackWaveformLook = std::make_unique<WaveformButtonLAF> (ChainHalf::attack);
    sustainMediumKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::sustain, false);
    sustainBipolarKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::sustain, true);
    sustainLedLook = std::make_unique<LedButtonLAF> (ChainHalf::sustain);
    sustainWaveformLook = std::make_unique<WaveformButtonLAF> (ChainHalf::sustain);
    comboBoxLook = std::make_unique<CustomComboBoxLAF>();
}

void EditorLookAndFeelSet::loadFonts()
{
    mediumFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamMedium));
    lightFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamLight));
    bookFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamBook));
}
