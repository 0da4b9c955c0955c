// Renders every effect panel of both chain halves at the design width and at
// twice that into PNG files, over the part of the editor background that lies
// behind the panels, so that a person can look at them side by side.
//
//     kalvora_panel_gallery <output folder>
//
// Prints the path of each file it writes; returns 1 when the folder cannot be
// made or a file cannot be written.

#include "engine/KalvoraAudioProcessor.h"
#include "velk/files/SafeRelativePath.h"
#include "panels/UI_Chorus.h"
#include "panels/UI_Compressor.h"
#include "panels/UI_Convolution.h"
#include "panels/UI_Delay.h"
#include "panels/UI_EQ.h"
#include "panels/UI_Enhancer.h"
#include "panels/UI_Flanger.h"
#include "panels/UI_Limiter.h"
#include "panels/UI_LoFi.h"
#include "panels/UI_Phaser.h"
#include "panels/UI_PitchShifter.h"
#include "panels/UI_Reverb.h"
#include "panels/UI_Saturation.h"
#include "panels/UI_StereoTools.h"
#include "panels/UI_Tremolo.h"
#include "panels/UI_Vibrato.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <memory>

namespace
{
    using PanelFactory = std::function<std::unique_ptr<juce::Component> (KalvoraAudioProcessor&, bool attack)>;

    struct GalleryEntry
    {
        const char* name;
        PanelFactory create;
    };

    template <class Panel>
    std::unique_ptr<juce::Component> make (KalvoraAudioProcessor& processor, bool attack)
    {
        return std::make_unique<Panel> (processor, attack);
    }

    /** Every panel the gallery shows, one line each. */
    const GalleryEntry gallery[] = {
        { "Chorus", make<UI_Chorus> },
        { "Compressor", make<UI_Compressor> },
        { "Convolution", make<UI_Convolution> },
        { "Delay", make<UI_Delay> },
        { "EQ", make<UI_EQ> },
        { "Enhancer", make<UI_Enhancer> },
        { "Flanger", make<UI_Flanger> },
        { "Limiter", make<UI_Limiter> },
        { "LoFi", make<UI_LoFi> },
        { "Phaser", make<UI_Phaser> },
        { "PitchShifter", make<UI_PitchShifter> },
        { "Reverb", make<UI_Reverb> },
        { "Saturation", make<UI_Saturation> },
        { "StereoTools", make<UI_StereoTools> },
        { "Tremolo", make<UI_Tremolo> },
        { "Vibrato", make<UI_Vibrato> },
    };

    /** The panel's box in the 960 x 640 editor frame, whose background image is
        drawn at four times that size. */
    const juce::Rectangle<float> panelBoxInFrame { 480.0f - 429.0f * 0.5f, 422.0f - 280.0f * 0.5f, 429.0f, 280.0f };

    juce::Image render (juce::Component& panel, const juce::Image& background)
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);

        if (background.isValid())
        {
            const auto source = (panelBoxInFrame * (float) background.getWidth() / 960.0f).toNearestInt();
            g.drawImage (background, 0, 0, image.getWidth(), image.getHeight(), source.getX(), source.getY(),
                         source.getWidth(), source.getHeight());
        }
        else
        {
            g.fillAll (juce::Colour (0xff1d1d20));
        }

        panel.paintEntireComponent (g, true);
        return image;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: kalvora_panel_gallery <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = juce::velk::SafeRelativePath::fromCommandLine (argv[1], juce::File::getCurrentWorkingDirectory());
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int result = 0;
    {
        KalvoraAudioProcessor processor;
        const auto& background = processor.getLookAndFeelSet().getBackgroundImage();

        for (const auto& entry : gallery)
            for (const bool attack : { true, false })
                for (const int width : { 429, 858 })
                {
                    auto panel = entry.create (processor, attack);
                    panel->setSize (width, juce::roundToInt (width * 280.0 / 429.0));

                    const auto file = juce::velk::SafeRelativePath::child (
                        folder, juce::String (entry.name) + (attack ? "_Attack_" : "_Sustain_") + juce::String (width)
                                    + ".png");

                    if (writePng (render (*panel, background), file))
                    {
                        std::cout << file.getFullPathName() << "\n";
                    }
                    else
                    {
                        std::cerr << "cannot write " << file.getFullPathName() << "\n";
                        result = 1;
                    }
                }
    }

    return result;
}
