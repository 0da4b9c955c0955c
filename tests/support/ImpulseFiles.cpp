/*
 * Makes sample buffers and writes them, or raw bytes, to files. Each object has a folder with a
 * random UUID in its name, so parallel test runs do not share files, and deletes it on
 * destruction; a returned file is only there while the object lives. The two generators do not
 * touch the folder.
 */
#include "ImpulseFiles.h"

#include <cmath>

ImpulseFiles::ImpulseFiles()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kalvora-impulses-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

ImpulseFiles::~ImpulseFiles()
{
    folder.deleteRecursively();
}

juce::File ImpulseFiles::write (const juce::String& name, const juce::AudioBuffer<float>& samples, double sampleRate,
                                Format format, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    int quality = 0;

    switch (format)
    {
        case Format::wav:  audioFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: audioFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac: audioFormat = std::make_unique<juce::FlacAudioFormat>(); break;
        case Format::oggVorbis:
            audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
            // The quality is an index into the format's own list of options, here the last one.
            quality = audioFormat->getQualityOptions().size() - 1;
            bitsPerSample = 16;
            break;
    }

    const auto file = folder.getChildFile (name + audioFormat->getFileExtensions()[0]);
    // An output stream on an existing file starts at its end, so without this a second write under
    // the same name would follow the old data.
    file.deleteFile();

    auto stream = file.createOutputStream();
    jassert (stream != nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
        stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, quality));

    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    return file;
}

juce::File ImpulseFiles::writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::AudioBuffer<float> ImpulseFiles::spike (int numChannels, int length, int position, float height)
{
    juce::AudioBuffer<float> buffer (numChannels, length);
    buffer.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.setSample (channel, position, height);

    return buffer;
}

juce::AudioBuffer<float> ImpulseFiles::decayingNoise (int numChannels, int length, double timeConstant,
                                                      juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, length);

    // One generator fills the channels in turn, so they differ, and a new length shifts the noise
    // of each channel after the first. With a timeConstant of 1000 the bound falls from 0.9 at
    // sample 0 to about 0.33 at sample 1000.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i,
                              (float) (0.9 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-(double) i / timeConstant)));

    return buffer;
}
