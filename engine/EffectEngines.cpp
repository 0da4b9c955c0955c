#include "EffectEngines.h"

namespace
{
    template <class Engine>
    void create (EffectEngines::Pair<Engine>& pair)
    {
        for (auto& engine : pair)
            engine = std::make_unique<Engine>();
    }
} // namespace

EffectEngines::EffectEngines()
{
    // The two pitch shifters do their hops in different host blocks.
    pitchShifter[0] = std::make_unique<DSP_PitchShifter> (false);
    pitchShifter[1] = std::make_unique<DSP_PitchShifter> (true);
    create (lofi);
    create (stereoTools);
    create (tremolo);
    create (vibrato);
    create (delay);
    create (flanger);
    create (phaser);
    create (enhancer);
    create (convolution);
    create (compressor);
    create (saturation);
    create (reverb);
    create (eq);
    create (limiter);
    create (chorus);
}

EffectEngines::~EffectEngines() = default;

void EffectEngines::prepare (double sampleRate, int maximumBlockSize)
{
    // Engines that size buffers take the block size too; the others only the rate.
    const auto forBoth = [] (auto& pair, auto&& prepareOne)
    {
        for (auto& engine : pair)
            prepareOne (*engine);
    };

    forBoth (pitchShifter, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (lofi, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (stereoTools, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (tremolo, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (vibrato, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (delay, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (flanger, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (phaser, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (enhancer, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (convolution, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (compressor, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (saturation, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (reverb, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (eq, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (limiter, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (chorus, [&] (auto& e) { e.prepare (sampleRate); });
}

void EffectEngines::process (ChainHalf half, EffectType type, juce::AudioBuffer<float>& buffer, int n)
{
    switch (type)
    {
        case EffectType::chorus:       engineOf (chorus, half).process (buffer, n); break;
        case EffectType::compressor:
        {
            const auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n);
            engineOf (compressor, half).process (block, n);
            break;
        }
        case EffectType::convolution:  engineOf (convolution, half).process (buffer, n); break;
        case EffectType::delay:        engineOf (delay, half).process (buffer, n); break;
        case EffectType::enhancer:     engineOf (enhancer, half).process (buffer, n); break;
        case EffectType::eq:           engineOf (eq, half).process (buffer, n); break;
        case EffectType::flanger:      engineOf (flanger, half).process (buffer, n); break;
        case EffectType::limiter:      engineOf (limiter, half).process (buffer, n); break;
        case EffectType::lofi:         engineOf (lofi, half).process (buffer, n); break;
        case EffectType::phaser:       engineOf (phaser, half).process (buffer, n); break;
        case EffectType::pitchShifter: engineOf (pitchShifter, half).process (buffer, n); break;
        case EffectType::reverb:       engineOf (reverb, half).process (buffer, n); break;
        case EffectType::saturation:   engineOf (saturation, half).process (buffer, n); break;
        case EffectType::stereoTools:  engineOf (stereoTools, half).process (buffer, n); break;
        case EffectType::tremolo:      engineOf (tremolo, half).process (buffer, n); break;
        case EffectType::vibrato:      engineOf (vibrato, half).process (buffer, n); break;
    }
}
