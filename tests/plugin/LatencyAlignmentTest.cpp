#include "Deliverables.h"
#include "HostSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>

// The built plug-ins line up both chains and the dry path at the latency they
// tell the host, with the Pitch Shifter and the Limiter's look-ahead in the
// chains.

namespace
{
    struct ChainSetting
    {
        const char* name;
        juce::StringPairArray attributes; // state attributes (normalised values)
        bool power = true;
    };

    struct Case
    {
        Deliverable deliverable;
        int setting;
    };

    /** The normalised INDEX value that puts an effect in a chain's row. */
    juce::String row (int r) { return juce::String ((float) (r + 1) / 16.0f); }

    std::vector<ChainSetting> settings()
    {
        std::vector<ChainSetting> all;

        ChainSetting attackShifter { "AttackPitchShifter", {} };
        attackShifter.attributes.set ("ATT_PITCHSHIFTER_INDEX", row (0));
        all.push_back (attackShifter);

        ChainSetting limiterAndShifter { "AttackLimiterSustainPitchShifter", {} };
        limiterAndShifter.attributes.set ("ATT_LIMITER_INDEX", row (0));
        limiterAndShifter.attributes.set ("ATT_LIMITER_LOOKAHEAD", "1");
        limiterAndShifter.attributes.set ("SUS_PITCHSHIFTER_INDEX", row (0));
        limiterAndShifter.attributes.set ("SUS_PITCHSHIFTER_ACTIVE", "1");
        all.push_back (limiterAndShifter);

        ChainSetting oneChain { "BothInTheSustainChain", {} };
        oneChain.attributes.set ("SUS_LIMITER_INDEX", row (0));
        oneChain.attributes.set ("SUS_LIMITER_ACTIVE", "1");
        oneChain.attributes.set ("SUS_LIMITER_LOOKAHEAD", "1");
        oneChain.attributes.set ("SUS_PITCHSHIFTER_INDEX", row (1));
        oneChain.attributes.set ("SUS_PITCHSHIFTER_ACTIVE", "1");
        all.push_back (oneChain);

        ChainSetting powerOff = limiterAndShifter;
        powerOff.name = "PowerOff";
        powerOff.power = false;
        all.push_back (powerOff);

        return all;
    }

    void PrintTo (const Case& c, std::ostream* stream)
    {
        *stream << c.deliverable.label << " " << settings()[(size_t) c.setting].name;
    }

    /** The plug-in's own state block (its XML state element behind the
        framework's header) with attributes replaced; whatever the format's
        wrapper appended after the block is kept. Empty when it does not parse. */
    juce::MemoryBlock patchStateBlock (const void* data, size_t size, const juce::StringPairArray& attributes)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

        if (xml == nullptr)
            return {};

        for (const auto& key : attributes.getAllKeys())
            xml->setAttribute (key, attributes[key]);

        const auto blockSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        juce::MemoryBlock patched;
        juce::AudioProcessor::copyXmlToBinary (*xml, patched);

        if (blockSize < size)
            patched.append (juce::addBytesToPointer (data, blockSize), size - blockSize);

        return patched;
    }

    /** Rewrites the plug-in's state inside the host's chunk (the VST3 host's XML
        with the component state in base 64, or the VST2 host's chunk bank) and
        restores it, as a host restores a saved project. */
    bool applyAttributes (HostSession& session, const juce::StringPairArray& attributes)
    {
        auto* plugin = session.getPlugin();
        juce::MemoryBlock chunk;
        plugin->getStateInformation (chunk);
        juce::MemoryBlock changed;

        if (auto host = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        {
            auto* component = host->getChildByName ("IComponent");
            juce::MemoryBlock componentState;

            if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
                return false;

            const auto patched = patchStateBlock (componentState.getData(), componentState.getSize(), attributes);

            if (patched.isEmpty())
                return false;

            component->deleteAllTextElements();
            component->addTextElement (patched.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*host, changed);
        }
        else
        {
            // A bank: 156 bytes of header, the chunk's size (big-endian), the chunk.
            constexpr size_t sizeOffset = 156, chunkOffset = 160;

            if (chunk.getSize() <= chunkOffset || std::memcmp (chunk.getData(), "CcnK", 4) != 0)
                return false;

            const auto patched = patchStateBlock (juce::addBytesToPointer (chunk.getData(), chunkOffset),
                                                  chunk.getSize() - chunkOffset, attributes);

            if (patched.isEmpty())
                return false;

            changed.append (chunk.getData(), sizeOffset);
            const auto bigEndianSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) patched.getSize());
            changed.append (&bigEndianSize, 4);
            changed.append (patched.getData(), patched.getSize());
        }

        plugin->setStateInformation (changed.getData(), (int) changed.getSize());
        return true;
    }

    /** Runs the message loop until the host has been told a latency other than
        0 (the plug-in tells it from its message thread), for at most ten seconds. */
    void waitForLatency (HostSession& session)
    {
        for (int waited = 0; waited < 10000 && session.getPlugin()->getLatencySamples() == 0; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    class DeliverableLatency : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (DeliverableLatency, AnImpulseLeavesAtTheLatencyTheHostIsTold)
{
    const auto& [deliverable, index] = GetParam();
    const auto setting = settings()[(size_t) index];

    HostSession session;
    ASSERT_EQ (session.load (juce::File (deliverable.path), 48000.0, 512), juce::String());
    ASSERT_TRUE (applyAttributes (session, setting.attributes));
    ASSERT_TRUE (session.setParameter ("Mix", "@0.5"));
    ASSERT_TRUE (session.setParameter ("Power", setting.power ? "@1" : "@0"));

    // The next block runs the update pass, which sets the latency; the plug-in
    // tells the host on the message thread, as a host's own loop would deliver.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    session.render (silence);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    if (setting.power)
        waitForLatency (session);

    const auto latency = session.getPlugin()->getLatencySamples();

    if (setting.power)
        EXPECT_GE (latency, 4096) << setting.name;
    else
        EXPECT_EQ (latency, 0);

    // A fresh start, so the ramps have settled and nothing is on its way.
    session.getPlugin()->prepareToPlay (48000.0, 512);
    session.render (silence);
    ASSERT_EQ (session.getPlugin()->getLatencySamples(), latency);

    juce::AudioBuffer<float> impulse (2, latency + 8192);
    impulse.clear();
    impulse.setSample (0, 0, 0.25f);
    impulse.setSample (1, 0, 0.25f);
    const auto output = session.render (impulse);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (output.getSample (ch, latency), 0.25f, 1e-4f) << setting.name << " channel " << ch;
        EXPECT_LT (output.getMagnitude (ch, 0, latency), 1e-4f) << setting.name << " channel " << ch;
        EXPECT_LT (output.getMagnitude (ch, latency + 1, output.getNumSamples() - latency - 1), 1e-4f)
            << setting.name << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableLatency,
                          ::testing::Values (Case { deliverables[0], 0 }, Case { deliverables[0], 1 },
                                             Case { deliverables[0], 2 }, Case { deliverables[0], 3 },
                                             Case { deliverables[1], 0 }, Case { deliverables[1], 1 },
                                             Case { deliverables[1], 2 }, Case { deliverables[1], 3 }),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              return std::string (info.param.deliverable.label) + settings()[(size_t) info.param.setting].name;
                          });

//==============================================================================
// The host's bypass switch of the VST3 (its wrapper adds it): a bypassed track
// stays where the latency the host compensates puts it.
TEST (DeliverableBypass, BypassedAudioLeavesAtTheReportedLatency)
{
    const auto setting = settings()[1]; // Limiter look-ahead and Pitch Shifter
    HostSession session;
    ASSERT_EQ (session.load (juce::File (KALVORA_VST3_BUNDLE), 48000.0, 512), juce::String());
    ASSERT_TRUE (applyAttributes (session, setting.attributes));

    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    session.render (silence);
    waitForLatency (session);
    const auto latency = session.getPlugin()->getLatencySamples();
    ASSERT_GE (latency, 240);

    auto* bypass = session.getPlugin()->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    session.render (silence);

    juce::AudioBuffer<float> impulse (2, latency + 8192);
    impulse.clear();
    impulse.setSample (0, 0, 0.25f);
    impulse.setSample (1, 0, -0.25f);
    const auto output = session.render (impulse);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (output.getSample (ch, latency), ch == 0 ? 0.25f : -0.25f) << ch;
        EXPECT_EQ (output.getMagnitude (ch, 0, latency), 0.0f) << ch;
        EXPECT_EQ (output.getMagnitude (ch, latency + 1, output.getNumSamples() - latency - 1), 0.0f) << ch;
    }

    // Back from bypass, the processed road plays at the same latency.
    bypass->setValueNotifyingHost (0.0f);
    session.render (silence);
    ASSERT_EQ (session.getPlugin()->getLatencySamples(), latency);
}

//==============================================================================
// A burst of the largest finite samples once left the EQ's state non-finite and
// the output silent for good; in the built plug-ins, ordinary audio after it
// sounds as it does without it.
class DeliverableBurst : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P (DeliverableBurst, OrdinaryAudioAfterAHugeBurstSoundsAsWithoutIt)
{
    const auto renderWithBurst = [] (const Deliverable& deliverable, bool burst)
    {
        HostSession session;
        EXPECT_EQ (session.load (juce::File (deliverable.path), 48000.0, 512), juce::String());

        juce::StringPairArray attributes;
        attributes.set ("ATT_EQ_INDEX", row (0));
        attributes.set ("ATT_EQ_ACTIVE", "1");
        attributes.set ("SUS_EQ_INDEX", row (0));
        attributes.set ("SUS_EQ_ACTIVE", "1");
        EXPECT_TRUE (applyAttributes (session, attributes));

        const int burstLength = 480, length = 48000 * 2;
        juce::AudioBuffer<float> input (2, length);

        for (int i = 0; i < length; ++i)
        {
            const auto x = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
            const auto loud = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
            input.setSample (0, i, burst && i < burstLength ? loud : x);
            input.setSample (1, i, burst && i < burstLength ? -loud : x);
        }

        return session.render (input);
    };

    const auto clean = renderWithBurst (GetParam(), false);
    const auto afterBurst = renderWithBurst (GetParam(), true);

    // The last half second, a second and more after the burst ended.
    const int start = 48000 * 3 / 2, n = 24000;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto expected = clean.getRMSLevel (ch, start, n);
        ASSERT_GT (expected, 0.05f) << ch;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (afterBurst.getRMSLevel (ch, start, n)),
                     juce::Decibels::gainToDecibels (expected), 0.1)
            << GetParam().label << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableBurst, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info) { return std::string (info.param.label); });

//==============================================================================
// The tail each built plug-in tells its host, read through the host's side of
// the format. JUCE's VST2 host side reports 0 for a plug-in flagged "no sound
// in stop", so the VST2 row also shows that the plug-in never claims that.
class DeliverableTail : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P (DeliverableTail, FollowsAFiveSecondReverb)
{
    HostSession session;
    ASSERT_EQ (session.load (juce::File (GetParam().path), 48000.0, 512), juce::String());
    EXPECT_EQ (session.getPlugin()->getTailLengthSeconds(), 0.0); // empty chains

    juce::StringPairArray attributes;
    attributes.set ("SUS_REVERB_INDEX", row (0));
    attributes.set ("SUS_REVERB_ACTIVE", "1");
    ASSERT_TRUE (applyAttributes (session, attributes));
    ASSERT_TRUE (session.setParameter ("SUS_REVERB_TIME", "5000"));
    ASSERT_TRUE (session.setParameter ("SUS_REVERB_PREDELAY", "40"));

    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    session.render (silence);

    EXPECT_NEAR (session.getPlugin()->getTailLengthSeconds(), 5.04, 1.0e-3);

    // A VST3 parameter change reaches the processor with the next block.
    ASSERT_TRUE (session.setParameter ("Power", "@0"));
    session.render (silence);
    EXPECT_EQ (session.getPlugin()->getTailLengthSeconds(), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableTail, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info) { return std::string (info.param.label); });
