// libFuzzer target: feeds arbitrary bytes to KalvoraAudioProcessor::setStateInformation.
//
// An input that starts with the block's magic "VC2!" is passed as it is; any
// other input is taken as the XML text and framed into a well-formed block, so
// the fuzzer spends most of its time on what the state reader does with
// attributes rather than on the framing. After every input each parameter must
// hold a finite normalised value inside 0..1.

#include "engine/KalvoraAudioProcessor.h"
#include "support/StateBlocks.h"

#include "TemporaryFuzzHome.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The user configuration folder lies inside it, so no input can reach
    // the real presets or impulses.
    TemporaryFuzzHome::create();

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
    return 0;
}
