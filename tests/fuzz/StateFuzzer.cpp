// libFuzzer target: feeds arbitrary bytes to KalvoraAudioProcessor::setStateInformation.
//
// An input that starts with the block's magic "VC2!" is passed as it is; any
// other input is taken as the XML text and framed into a well-formed block, so
// the fuzzer spends most of its time on what the state reader does with
// attributes rather than on the framing. After every input each parameter must
// hold a finite normalised value inside 0..1, and the state must make a round
// trip: what the plug-in then saves its own reader accepts whole, and restoring
// it and saving again gives the same bytes.

#include "engine/KalvoraAudioProcessor.h"
#include "engine/PluginFolders.h"
#include "support/StateBlocks.h"
#include "velk/processing/BoundedXmlReader.h"

#include "TemporaryFuzzHome.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace
{
    KalvoraAudioProcessor* processor = nullptr;

    void checkParameters()
    {
        const auto check = [] (juce::AudioProcessorParameter& p)
        {
            const auto v = p.getValue();

            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                std::abort();
        };

        for (auto* p : processor->getParameters())
            check (*p);

        for (auto* p : processor->getInternalParameters())
            check (*p);
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                             (int) block.getSize() - 9)
                                   : juce::String();
    }

    /** True when the block is framed as the plug-in frames its states and its
        text is a state element that the strict reader takes whole. */
    bool isReadableState (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9 || std::memcmp (block.getData(), "VC2!", 4) != 0)
            return false;

        const auto* bytes = static_cast<const char*> (block.getData());
        const auto length = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length + 8 >= block.getSize())
            return false;

        const auto element = juce::velk::BoundedXmlReader::parseUtf8Strictly (bytes + 8, length);
        return element != nullptr && element->hasTagName ("Kalvora");
    }

    /** Whatever the input did, the state saved now is read back whole, and
        restoring it changes nothing that the next save would show. */
    void checkRoundTrip()
    {
        juce::MemoryBlock saved, savedAgain;
        processor->getStateInformation (saved);

        if (! isReadableState (saved))
        {
            std::cerr << "The plug-in wrote a state it refuses:\n" << textOf (saved) << std::endl;
            std::abort();
        }

        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        processor->getStateInformation (savedAgain);

        if (! (saved == savedAgain))
        {
            std::cerr << "Saved:\n" << textOf (saved) << "\nRestored and saved again:\n" << textOf (savedAgain)
                      << std::endl;
            std::abort();
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The user configuration folder lies inside it, so no input can reach
    // the real presets or impulses.
    TemporaryFuzzHome::create();

    // Folders as an installation has them, and a preset in each (one with a
    // name beyond ASCII), so that names a state gives can be found or found
    // missing there.
    const auto presets = getPluginDataFolder().getChildFile ("Presets");
    getImpulsesFolder().getChildFile ("Factory").createDirectory();
    getImpulsesFolder().getChildFile ("User").createDirectory();
    presets.getChildFile ("Sub").createDirectory();
    presets.getChildFile ("Mine.kvp").replaceWithText ("<Kalvora/>");
    presets.getChildFile ("Sub").getChildFile (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe6\x97\xa5.kvp")))
        .replaceWithText ("<Kalvora/>");

    // Lives as long as the process: the processor needs the message manager.
    new juce::ScopedJuceInitialiser_GUI();
    processor = new KalvoraAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
    {
        processor->setStateInformation (data, (int) size);
    }
    else
    {
        const auto block = makeStateBlock (data, size);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    checkParameters();
    checkRoundTrip();
    return 0;
}
