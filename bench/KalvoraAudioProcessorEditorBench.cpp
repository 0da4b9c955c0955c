#include "editor/KalvoraAudioProcessorEditor.h"
#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A processor prepared for 48 kHz that has played a second of noise, with an
        effect in each chain, so the window shows panels and moving displays. */
    struct PlayedProcessor
    {
        PlayedProcessor()
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            processor.getEffectSlot (ChainHalf::attack, EffectType::compressor).index->setValue (1.0f / 16.0f);
            processor.getEffectSlot (ChainHalf::sustain, EffectType::reverb).index->setValue (1.0f / 16.0f);
        }

        void play (int blocks)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (1);

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (i < 64 ? 0.9f : 0.1f));
                processor.processBlock (buffer, midi);
            }
        }

        KalvoraAudioProcessor processor;
    };

    /** The whole window painted into an image at a width (the height follows at
        1.5), its cache invalidated first, as after a resize. */
    void editorPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        PlayedProcessor played;
        KalvoraAudioProcessorEditor editor (played.processor);
        const auto width = (int) state.range (0);
        editor.setSize (width, width * 2 / 3);
        played.play (100);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);

        for (auto _ : state)
        {
            editor.repaint();
            editor.paintEntireComponent (g, true);
        }

        played.processor.editorBeingDeleted (&editor);
    }

    /** One display frame of the open window: the meter and the waveform display
        each turn their FIFOs into a frame and paint it, at the default size. */
    void displayFrame (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        PlayedProcessor played;
        KalvoraAudioProcessorEditor editor (played.processor);
        played.play (100);

        auto& meter = played.processor.getOutputMeter();
        auto& waveform = played.processor.getWaveformDisplay();
        juce::Image meterImage (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Image waveformImage (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);
        juce::Graphics meterGraphics (meterImage), waveformGraphics (waveformImage);

        for (auto _ : state)
        {
            meter.handleAsyncUpdate();
            meter.paint (meterGraphics);
            waveform.handleAsyncUpdate();
            waveform.paint (waveformGraphics);
        }

        played.processor.editorBeingDeleted (&editor);
    }
} // namespace

BENCHMARK (editorPaint)->Arg (960)->Arg (1920)->Unit (benchmark::kMillisecond);
BENCHMARK (displayFrame)->Unit (benchmark::kMicrosecond);
