/*
 * Compares the layouts and the painting of four modulation panels in pairs: flanger with phaser,
 * and tremolo with vibrato. Each test builds real panels on a processor, sizes them and reads back
 * the bounds of their controls, or paints them into an image and probes pixels. A width of 429 is
 * scale 1 and 858 is scale 2.
 */
#include "panels/UI_Flanger.h"
#include "panels/UI_Phaser.h"
#include "panels/UI_Tremolo.h"
#include "panels/UI_Vibrato.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    // Calls the panel's own paint() only, so child controls such as knobs and labels do not appear
    // in the image.
    juce::Image paintPanel (EffectPanel& panel)
    {
        return paintImage (panel.getWidth(), panel.getHeight(), [&] (juce::Graphics& g) { panel.paint (g); });
    }
} // namespace

TEST (ModulationPanels, FlangerAndPhaserShareOneLayout)
{
    KalvoraAudioProcessor processor;
    UI_Flanger flanger (processor, true);
    UI_Phaser phaser (processor, false);
    flanger.setSize (429, 280);
    phaser.setSize (429, 280);

    EXPECT_EQ (flanger.getKnob (0).getBounds(), juce::Rectangle<int> (162, 167, 32, 32));
    EXPECT_EQ (flanger.getSwitch (0).getBounds(), juce::Rectangle<int> (108, 96, 84, 35)); // x 108.5 to even

    for (int i = 0; i < flanger.getNumKnobs(); ++i)
    {
        EXPECT_EQ (phaser.getKnob (i).getBounds(), flanger.getKnob (i).getBounds()) << i;
        EXPECT_EQ (phaser.getKnobLabel (i).getBounds(), flanger.getKnobLabel (i).getBounds()) << i;
    }

    EXPECT_EQ (phaser.getSwitch (0).getBounds(), flanger.getSwitch (0).getBounds());
    // Blank because neither panel draws anything itself; what the user sees comes from the child
    // components.
    EXPECT_TRUE (isBlank (paintPanel (flanger)));
    EXPECT_TRUE (isBlank (paintPanel (phaser)));
}

TEST (ModulationPanels, TremoloAndVibratoNeverShowTheirMixKnob)
{
    KalvoraAudioProcessor processor;
    UI_Tremolo tremolo (processor, true);
    UI_Vibrato vibrato (processor, false);
    // The knob's index in the order depth, speed, phase, mix, output. The knob still exists and is
    // counted by getNumKnobs(); it just gets empty bounds.
    constexpr int mix = 3;

    for (auto* panel : { (EffectPanel*) &tremolo, (EffectPanel*) &vibrato })
        for (const int width : { 429, 858, 1000 })
        {
            // The widths give scale 1, scale 2 and a fraction of about 2.33, so the knob has to
            // stay empty after each new layout, not just the first.
            panel->setSize (width, 280);
            EXPECT_TRUE (panel->getKnob (mix).getBounds().isEmpty()) << width;
            EXPECT_TRUE (panel->getKnobLabel (mix).getBounds().isEmpty()) << width;

            for (int i = 0; i < panel->getNumKnobs(); ++i)
            {
                if (i != mix)
                {
                    EXPECT_FALSE (panel->getKnob (i).getBounds().isEmpty()) << i;
                }
            }
        }
}

TEST (ModulationPanels, TremoloAndVibratoDifferOnlyInTheirCaptionWidths)
{
    KalvoraAudioProcessor processor;
    UI_Tremolo tremolo (processor, true);
    UI_Vibrato vibrato (processor, true);
    tremolo.setSize (429, 280);
    vibrato.setSize (429, 280);
    // Switch indices follow the order in which the panels add their switches, X10 before the
    // waveform.
    constexpr int x10 = 0, waveform = 1;

    EXPECT_EQ (tremolo.getSwitchCaption (waveform).getWidth(), 80);
    EXPECT_EQ (tremolo.getSwitchCaption (x10).getWidth(), 60);
    EXPECT_EQ (vibrato.getSwitchCaption (waveform).getWidth(), 60);
    EXPECT_EQ (vibrato.getSwitchCaption (x10).getWidth(), 80);

    EXPECT_EQ (tremolo.getSwitch (waveform).getBounds(), vibrato.getSwitch (waveform).getBounds());
    EXPECT_EQ (tremolo.getSwitch (x10).getBounds(), vibrato.getSwitch (x10).getBounds());
    for (int i = 0; i < tremolo.getNumKnobs(); ++i)
        EXPECT_EQ (tremolo.getKnob (i).getBounds(), vibrato.getKnob (i).getBounds()) << i;
}

TEST (ModulationPanels, TremoloConnectorJoinsTheSpeedLabelToTheX10Switch)
{
    KalvoraAudioProcessor processor;
    UI_Tremolo panel (processor, false);
    panel.setSize (858, 560);

    // At scale 2: from (576, 246) across to (616, 246), down to (616, 272), 2 wide.
    const auto image = paintPanel (panel);
    const juce::Colour line { 0xff222225 };
    EXPECT_TRUE (pixelIs (image, 580, 245, line));
    EXPECT_TRUE (pixelIs (image, 590, 246, line));
    EXPECT_TRUE (pixelIs (image, 615, 265, line));
    EXPECT_TRUE (pixelIs (image, 616, 270, line));
    // The next four probes lie just outside the line: above it, to its right, below its lower end
    // and left of its start.
    EXPECT_EQ (image.getPixelAt (590, 243).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (619, 265).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (616, 275).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (573, 246).getAlpha(), 0);
    // The corner is rounded: its outer point stays clear.
    EXPECT_EQ (image.getPixelAt (617, 244).getAlpha(), 0);

    UI_Vibrato vibrato (processor, false);
    vibrato.setSize (858, 560);
    // The vibrato panel must draw the same connector, pixel for pixel.
    EXPECT_TRUE (sameImage (paintPanel (vibrato), image));
}
