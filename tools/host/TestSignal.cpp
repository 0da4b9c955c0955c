/*
 * Maps text names to signal kinds and builds the chosen signal in memory. The waveform goes into
 * channel 0 only and is then copied to the others, so all channels match. Each call seeds its
 * random source anew, so equal arguments give equal samples.
 */
#include "TestSignal.h"

#include <cmath>

bool TestSignal::parseKind (const juce::String& text, Kind& result)
{
    const std::pair<const char*, Kind> names[] = {
        { "sine", Kind::sine }, { "impulse", Kind::impulse }, { "noise", Kind::noise },
        { "drums", Kind::drums }, { "silence", Kind::silence },
    };

    // The match is exact and case-sensitive; for an unknown name, result keeps its old value.
    for (const auto& [name, kind] : names)
    {
        if (text == name)
        {
            result = kind;
            return true;
        }
    }

    return false;
}

juce::AudioBuffer<float> TestSignal::generate (Kind kind, int numChannels, int numSamples, double sampleRate,
                                               double frequency, float amplitude, double bpm)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // Impulse and silence rely on this, as they write one sample or none.
    buffer.clear();
    juce::Random random (0x4b6c5672);
    // Needs at least one channel.
    auto* first = buffer.getWritePointer (0);

    switch (kind)
    {
        case Kind::sine:
            for (int i = 0; i < numSamples; ++i)
                first[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            break;

        case Kind::impulse:
            if (numSamples > 0)
                first[0] = amplitude;
            break;

        case Kind::noise:
            for (int i = 0; i < numSamples; ++i)
                first[i] = amplitude * (random.nextFloat() * 2.0f - 1.0f);
            break;

        case Kind::drums:
        {
            // Kick on every beat, a noise hat on every off-beat eighth: sharp
            // attacks with decaying tails, the material the transient split is for.
            const auto samplesPerBeat = 60.0 / bpm * sampleRate;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto beatPosition = std::fmod ((double) i, samplesPerBeat);
                const auto t = beatPosition / sampleRate;
                // The phase integrates 50 + 60 * exp (-30 t) Hz, so the kick glides from 110 Hz on
                // the beat towards 50 Hz.
                const auto kickPhase = juce::MathConstants<double>::twoPi * (50.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
                auto sample = 0.8 * std::exp (-t * 9.0) * std::sin (kickPhase);

                // Shifted by half a beat: at 120 bpm and 48000 Hz a beat is 24000 samples, so the
                // hat restarts at sample 12000.
                const auto hatPosition = std::fmod ((double) i + samplesPerBeat * 0.5, samplesPerBeat);
                sample += 0.25 * std::exp (-hatPosition / sampleRate * 60.0) * (random.nextFloat() * 2.0 - 1.0);
                first[i] = amplitude * (float) sample;
            }
            break;
        }

        case Kind::silence:
            break;
    }

    for (int ch = 1; ch < numChannels; ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

    return buffer;
}
