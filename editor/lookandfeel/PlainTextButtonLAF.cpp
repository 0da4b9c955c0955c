#include "PlainTextButtonLAF.h"

#include "resources/EmbeddedFonts.h"

PlainTextButtonLAF::PlainTextButtonLAF()
    : font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f))
{
}

juce::Font PlainTextButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    font.setHeight ((float) buttonHeight / 12.0f * 11.0f);
    return font;
}
