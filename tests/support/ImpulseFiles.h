#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Impulse files written at run time for the convolution tests, in a fresh
    temporary folder that is deleted with the object.
*/
class ImpulseFiles
{
public:
    enum class Format
    {
        wav,
        aiff,
        flac,
        oggVorbis
    };

    ImpulseFiles();
    ~ImpulseFiles();

    /** Writes samples as an audio file named name (its extension is added) and
        returns it. Lossless formats store bitsPerSample bits; Ogg Vorbis uses its
        best quality. */
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& samples, double sampleRate,
                      Format format = Format::wav, int bitsPerSample = 24);

    /** Writes raw bytes to a file named name. */
    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes);

    /** The temporary folder. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** numChannels channels of length samples, silent but for height at position. */
    static juce::AudioBuffer<float> spike (int numChannels, int length, int position, float height = 1.0f);

    /** Seeded noise decaying exponentially with the given time constant (samples). */
    static juce::AudioBuffer<float> decayingNoise (int numChannels, int length, double timeConstant,
                                                   juce::int64 seed = 1);

private:
    juce::File folder;
};
