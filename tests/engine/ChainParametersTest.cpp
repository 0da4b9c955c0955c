/*
 * Builds a KalvoraAudioProcessor and checks its parameters against tables and counts written out
 * by hand. One test pins the order of the host list and of the internal list, one compares chosen
 * parameters field by field, one holds the sustain set against the attack set, and one checks
 * which flags a write raises. Lookups go by ID, through hostIndexOf for positions and
 * findParameter for the objects themselves. Each test makes its own processor, so the starting
 * values it reads are those left by construction.
 */
#include "engine/KalvoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    using General = juce::velk::CustomAudioParameterGeneral;
    using Float = juce::velk::CustomAudioParameterFloat;
    using Int = juce::velk::CustomAudioParameterInt;
    using Bool = juce::velk::CustomAudioParameterBool;
    using Choice = juce::velk::CustomAudioParameterChoice;
    using DoubleLog = juce::velk::CustomAudioParameterDoubleLog;

    // Marks a row without a skew centre. Zero cannot do that job, because ATT_VOL has a real
    // centre at 0 dB. NaN compares unequal even to itself, so it has to be tested with std::isnan.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();

    // Selects the concrete parameter class a row must have, and with it the checks that
    // expectDefinition runs.
    enum class Kind { floatKind, intKind, boolKind, choiceKind, doubleLogKind };

    /** One parameter's complete definition, as the host and the editor see it. */
    struct Definition
    {
        const char* id;
        const char* name;
        Kind kind;
        // Bool rows read neither value, and choice rows read only end.
        double start, end;     ///< range (choices: number of choices, unused)
        // Kept apart from initial because the two may disagree: MIX reports 50 as its host default
        // but starts at 100.
        double hostDefault;    ///< plain (choices: index)
        double initial;        ///< plain (choices: index)
        const char* label;
        // From here on the members have defaults, so a row can stop early. A row that needs a
        // later one must fill in those before it, in this order.
        const char* defaultText = "";  ///< text at the host default, checked when not empty
        double skewCentre = none;      ///< plain value at the normalised 0.5
        bool zeroTextOff = false;      ///< shows "OFF" at its bottom
        bool siPrefixes = false;
        // Expected answer of isExcludedFromPresets; in the table below only MIX and POWER set it.
        bool excluded = false;
    };

    // Returns the position in the host's list, or -1 for an unknown ID, which no expected index
    // can equal.
    int hostIndexOf (const juce::AudioProcessor& processor, const juce::String& id)
    {
        const auto& parameters = processor.getParameters();
        // The cast skips entries of other classes, but i still counts them, so the result stays a
        // true host index.
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* p = dynamic_cast<General*> (parameters[i]); p != nullptr && p->getParameterID() == id)
                return i;
        return -1;
    }

    // Checks one row. A failed ASSERT returns from this helper only, so the caller's loop still
    // goes on to the following rows.
    void expectDefinition (KalvoraAudioProcessor& processor, const Definition& d)
    {
        // The lines below serve all rows, so a failure message needs the ID to show which row it
        // came from.
        SCOPED_TRACE (d.id);
        auto* p = processor.findParameter (d.id);
        ASSERT_NE (p, nullptr);
        // The 100 is a maximum text length, well above the longest name in the table, so nothing
        // is cut off before the comparison.
        EXPECT_EQ (p->getName (100), d.name);
        EXPECT_EQ (p->getLabel(), d.label);
        EXPECT_EQ (p->isExcludedFromPresets(), d.excluded);
        EXPECT_EQ (p->usesSIPrefixText(), d.siPrefixes);
        EXPECT_EQ (p->isZeroTextEnabled(), d.zeroTextOff);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_TRUE (p->isAutomatable());

        if (d.zeroTextOff)
        {
            // The argument is normalised, so 0 means the bottom of the range, which is -96 dB for
            // ATT_VOL.
            EXPECT_EQ (p->getText (0.0f, 100), "OFF");
        }
        if (juce::String (d.defaultText).isNotEmpty())
        {
            // getText takes a normalised value and getDefaultValue returns one, so no conversion
            // is needed. For ATT_DELAY_TIMESYNCL that is 8 / 15, which must read "1/8 D".
            EXPECT_EQ (p->getText (p->getDefaultValue(), 100), d.defaultText);
        }

        switch (d.kind)
        {
            case Kind::floatKind:
            {
                // The cast is itself a check of the class, and the ASSERT after it keeps a wrong
                // class from being dereferenced.
                auto* f = dynamic_cast<Float*> (p);
                ASSERT_NE (f, nullptr);
                // Table values are doubles. Narrowing them first gives a number such as 0.707 the
                // same rounding as the parameter's float.
                EXPECT_FLOAT_EQ (f->getRange().start, (float) d.start);
                EXPECT_FLOAT_EQ (f->getRange().end, (float) d.end);
                EXPECT_FLOAT_EQ (f->get(), (float) d.initial);
                // The default is reported normalised, so the plain value goes through the range,
                // skew included. DECAY's 100 ms in 0 to 500 becomes 0.5 with its centre at 100,
                // where a linear range would give 0.2.
                EXPECT_FLOAT_EQ (f->getDefaultValue(), f->getRange().convertTo0to1 ((float) d.hostDefault));
                if (! std::isnan (d.skewCentre))
                {
                    // A skewed range raises the linear proportion to the power of the skew. For
                    // DECAY the proportion is 0.2 and a skew near 0.43 brings it to 0.5; the
                    // tolerance covers the rounding in that power.
                    EXPECT_NEAR (f->getRange().convertTo0to1 ((float) d.skewCentre), 0.5f, 1e-5f);
                }
                else
                {
                    // A row without a centre claims a linear range, so a skew added to such a
                    // parameter fails here.
                    EXPECT_FLOAT_EQ (f->getRange().skew, 1.0f);
                }
                break;
            }
            case Kind::intKind:
            {
                auto* i = dynamic_cast<Int*> (p);
                ASSERT_NE (i, nullptr);
                EXPECT_EQ (i->getMinimum(), (int) d.start);
                EXPECT_EQ (i->getMaximum(), (int) d.end);
                EXPECT_EQ (i->get(), (int) d.initial);
                // The expected side uses the parameter's own conversion, so this pins the plain
                // default and not the mapping.
                EXPECT_FLOAT_EQ (i->getDefaultValue(), i->convertTo0to1 ((int) d.hostDefault));
                break;
            }
            case Kind::boolKind:
            {
                auto* b = dynamic_cast<Bool*> (p);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (b->get(), d.initial != 0.0);
                // Independent of the starting state: SUS_ENHANCER_ACTIVE has its host default on
                // but starts off.
                EXPECT_EQ (b->getDefaultValue(), d.hostDefault != 0.0 ? 1.0f : 0.0f);
                break;
            }
            case Kind::choiceKind:
            {
                auto* c = dynamic_cast<Choice*> (p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->getNumChoices(), (int) d.end);
                EXPECT_EQ (c->getIndex(), (int) d.initial);
                // Choices are spread evenly from 0 to 1, so the last index maps to 1 and the
                // divisor is one less than the count. Index 8 of 16 gives 8 / 15, about 0.533.
                EXPECT_FLOAT_EQ (c->getDefaultValue(), (float) d.hostDefault / (float) (d.end - 1));
                break;
            }
            case Kind::doubleLogKind:
            {
                auto* l = dynamic_cast<DoubleLog*> (p);
                ASSERT_NE (l, nullptr);
                // This class holds doubles, so limits and value are compared at double precision.
                EXPECT_DOUBLE_EQ (l->getMinimum(), d.start);
                EXPECT_DOUBLE_EQ (l->getMaximum(), d.end);
                EXPECT_DOUBLE_EQ (l->get(), d.initial);
                // Only the normalised default is narrowed, since the host interface deals in
                // floats.
                EXPECT_FLOAT_EQ (l->getDefaultValue(), (float) l->convertTo0to1 (d.hostDefault));
                break;
            }
        }
    }
} // namespace

// Hosts can address parameters by position, so inserting or moving one shifts those after it and
// fails here.
TEST (ChainParameters, CountsAndHostOrder)
{
    KalvoraAudioProcessor processor;
    const auto& host = processor.getParameters();

    // 11 global parameters plus 142 for each half make 295. Both sizes are asserted because the
    // loops below index into the lists.
    ASSERT_EQ (host.size(), 295);
    ASSERT_EQ (processor.getInternalParameters().size(), 32);

    // Sample points where one group meets the next. Chorus runs from 11 to 17 for attack and from
    // 18 to 24 for sustain, so it takes seven places in each half.
    const std::pair<const char*, int> indices[] = {
        { "SENS", 0 }, { "POWER", 10 }, { "ATT_CHORUS_ACTIVE", 11 }, { "SUS_CHORUS_ACTIVE", 18 },
        { "ATT_COMPRESSOR_ACTIVE", 25 }, { "ATT_VIBRATO_ACTIVE", 279 }, { "SUS_VIBRATO_OUTPUT", 294 },
    };
    for (const auto& [id, index] : indices)
        EXPECT_EQ (hostIndexOf (processor, id), index) << id;

    // The sustain reverb registers CLARITY before STEREO, the attack one after.
    EXPECT_EQ (hostIndexOf (processor, "SUS_REVERB_CLARITY") + 1, hostIndexOf (processor, "SUS_REVERB_STEREO"));
    // A missing ID cannot pass by accident: -1 + 1 is 0, and index 0 belongs to SENS.
    EXPECT_EQ (hostIndexOf (processor, "ATT_REVERB_STEREO") + 1, hostIndexOf (processor, "ATT_REVERB_CLARITY"));

    // Internal: the 32 chain positions, attack then sustain for each effect in list order.
    for (int i = 0; i < 32; ++i)
    {
        // Integer division gives two neighbouring positions the same effect: i = 4 and i = 5 both
        // use idKeys[2], first with ATT_ and then with SUS_.
        const auto expected = juce::String (i % 2 == 0 ? "ATT_" : "SUS_") + EffectInfo::idKeys[(size_t) i / 2] + "_INDEX";
        EXPECT_EQ (processor.getInternalParameters()[i]->getParameterID(), expected);
        // With true as its second argument, findParameter must not hand out an internal parameter,
        // although the ID exists.
        EXPECT_EQ (processor.findParameter (expected, true), nullptr) << expected;
    }

    // IDs are unique, names follow the half, and each set starts with ACTIVE.
    std::set<juce::String> ids;
    for (int i = 0; i < host.size(); ++i)
    {
        auto* p = dynamic_cast<General*> (host[i]);
        ASSERT_NE (p, nullptr);
        // insert reports false in second when the ID is already in the set.
        EXPECT_TRUE (ids.insert (p->getParameterID()).second) << p->getParameterID();

        // The chain parameters start after POWER at 10. Global ones follow other naming rules:
        // ATT_VOL is called "Attack Volume" and would fail the prefix check.
        if (i >= 11)
        {
            const auto attack = p->getParameterID().startsWith ("ATT_");
            EXPECT_TRUE (attack || p->getParameterID().startsWith ("SUS_")) << p->getParameterID();
            EXPECT_TRUE (p->getName (100).startsWith (attack ? "Attack - " : "Sustain - ")) << p->getParameterID();
        }
    }
}

// Pins ranges, defaults, starting values and texts of selected parameters, so changing one of
// these on purpose means changing its row too.
TEST (ChainParameters, ExactDefinitions)
{
    KalvoraAudioProcessor processor;
    using K = Kind;

    // The four numbers are start, end, host default and starting value, in plain units.
    // ATT_TREMOLO_PHASE with 0, 360, 180, 0 thus spans 0 to 360 degrees, reports 180 as its
    // default and starts at 0. EQ band numbers count from 0 in the IDs but from 1 in the names, so
    // ATT_EQ_TYPE_4 is "Type 5".
    const Definition table[] = {
        { "SENS", "Sensitivity", K::floatKind, -100, 100, 100, 100, "%" },
        { "DECAY", "Decay time", K::floatKind, 0, 500, 100, 100, "ms", "", 100 },
        { "ATT_VOL", "Attack Volume", K::floatKind, -96, 12, 0, 0, "dB", "", 0, true },
        { "MODE", "Mode", K::choiceKind, 0, 3, 0, 0, "", "Drums" },
        { "MIX", "Mix", K::floatKind, 0, 100, 50, 100, "%", "", none, false, false, true },
        { "POWER", "Power", K::boolKind, 0, 1, 1, 1, "", "ON", none, false, false, true },
        { "ATT_DELAY_TIMESYNCL", "Attack - Delay - Time Sync Left", K::choiceKind, 0, 16, 8, 8, "", "1/8 D" },
        { "SUS_DELAY_TIMEFREER", "Sustain - Delay - Time Free Right", K::floatKind, 1, 2000, 240, 240, "ms", "", 240 },
        { "ATT_EQ_Q_0", "Attack - EQ - Q 01", K::floatKind, 0.1, 20, 0.707, 0.707, "", "", 0.707 },
        { "ATT_EQ_FREQUENCY_3", "Attack - EQ - Frequency 04", K::doubleLogKind, 20, 20000, 2520, 2520, "Hz", "", none,
          false, true },
        { "SUS_EQ_TYPE_0", "Sustain - EQ - Type 1", K::choiceKind, 0, 7, 2, 2, "", "Low Shelf" },
        { "ATT_EQ_TYPE_4", "Attack - EQ - Type 5", K::choiceKind, 0, 7, 4, 4, "", "High Shelf" },
        { "ATT_EQ_ON_4", "Attack - EQ - Band 5 - Active", K::boolKind, 0, 1, 1, 1, "", "ON" },
        { "ATT_PITCHSHIFTER_OUT", "Attack - Pitch Shifter - Output", K::floatKind, -24, 24, 0, 0, "dB" },
        { "SUS_REVERB_OUT", "Sustain - Reverb - Output", K::floatKind, -24, 24, 0, 0, "dB" },
        { "ATT_SATURATION_OUT", "Attack - Saturation - Output", K::floatKind, -24, 24, 0, 0, "dB" },
        { "SUS_ENHANCER_ACTIVE", "Sustain - Enhancer - Active", K::boolKind, 0, 1, 1, 0, "", "ON" },
        { "SUS_FLANGER_ACTIVE", "Sustain - Flanger - Active", K::boolKind, 0, 1, 1, 0, "" },
        { "SUS_LIMITER_ACTIVE", "Sustain - Limiter - Active", K::boolKind, 0, 1, 1, 0, "" },
        { "SUS_PITCHSHIFTER_ACTIVE", "Sustain - Pitch Shifter - Active", K::boolKind, 0, 1, 1, 0, "" },
        { "SUS_CHORUS_ACTIVE", "Sustain - Chorus - Active", K::boolKind, 0, 1, 1, 1, "" },
        { "ATT_TREMOLO_PHASE", "Attack - Tremolo - Phase", K::floatKind, 0, 360, 180, 0, "deg" },
        { "SUS_TREMOLO_PHASE", "Sustain - Tremolo - Phase", K::floatKind, 0, 360, 180, 0, "deg" },
        { "SUS_VIBRATO_PHASE", "Sustain - Vibrato - Phase", K::floatKind, 0, 360, 0, 0, "deg" },
        { "ATT_COMPRESSOR_ATTACK", "Attack - Compressor - Attack", K::floatKind, 0.01, 100, 5, 5, "ms" },
        { "SUS_COMPRESSOR_ATTACK", "Sustain - Compressor - Attack", K::floatKind, 0.01, 150, 10, 10, "ms" },
        { "ATT_COMPRESSOR_THRESHOLD", "Attack - Compressor - Threshold", K::floatKind, -80, 6, 0, 0, "dB", "", -20 },
        { "ATT_ENHANCER_DRIVE", "Attack - Enhancer - Drive", K::floatKind, -12, 12, 6, 6, "dB" },
        { "SUS_ENHANCER_DRIVE", "Sustain - Enhancer - Drive", K::floatKind, -12, 12, 0, 0, "dB" },
        { "ATT_ENHANCER_LOW_FREQUENCY", "Attack - Enhancer - Low Frequency", K::doubleLogKind, 20, 20000, 200, 200,
          "Hz" },
        { "ATT_LOFI_BITS", "Attack - LoFi - Bits", K::intKind, 2, 24, 24, 24, "bits" },
        { "SUS_LOFI_BITS", "Sustain - LoFi - Bits", K::intKind, 2, 24, 24, 24, "" },
        { "ATT_PHASER_NOTCHES", "Attack - Phaser - Notches", K::intKind, 2, 12, 8, 8, "" },
        { "ATT_CHORUS_WAVEFORM", "Attack - Chorus - Waveform", K::boolKind, 0, 1, 0, 0, "", "Sine" },
        { "ATT_STEREOTOOLS_MID", "Attack - Stereo Tools - Mid", K::floatKind, -96, 12, 0, 0, "dB", "", 0, true },
        { "SUS_STEREOTOOLS_LEFT_PHASE", "Sustain - Stereo Tools - Left Phase", K::boolKind, 0, 1, 0, 0, "", "OFF" },
        { "ATT_LIMITER_CEILING", "Attack - Limiter - Ceiling", K::floatKind, -3, 0, -0.1, -0.1, "dB" },
        { "ATT_REVERB_TIME", "Attack - Reverb - Time", K::floatKind, 250, 25000, 1500, 1500, "ms", "", 1500 },
        { "ATT_REVERB_LOWCUT", "Attack - Reverb - LowCut", K::doubleLogKind, 10, 700, 60, 60, "Hz" },
        { "ATT_CONVOLUTION_HC", "Attack - Convolution - HighCut", K::doubleLogKind, 10, 22000, 22000, 22000, "Hz",
          "", none, false, true },
        { "ATT_SATURATION_TYPE", "Attack - Saturation - Type", K::choiceKind, 0, 5, 0, 0, "", "Symmetric" },
        { "SUS_VIBRATO_DEPTH", "Sustain - Vibrato - Depth", K::floatKind, 0, 100, 50, 50, "%" },
    };

    // The rows share one processor. That works because expectDefinition only reads, so no row can
    // disturb the starting value of a later one.
    for (const auto& definition : table)
        expectDefinition (processor, definition);
}

// Pairs each attack parameter with its sustain twin and gathers the suffixes that differ, instead
// of failing at the first one.
TEST (ChainParameters, SustainSetMirrorsTheAttackSetExceptWhereItDiffersOnPurpose)
{
    KalvoraAudioProcessor processor;
    const auto& host = processor.getParameters();

    // Compared as a whole set at the end, so a new difference fails and so does a listed one that
    // has gone away.
    const std::set<juce::String> differing { "COMPRESSOR_ATTACK", "ENHANCER_ACTIVE", "ENHANCER_DRIVE",
                                             "FLANGER_ACTIVE",    "LIMITER_ACTIVE",  "PITCHSHIFTER_ACTIVE",
                                             "LOFI_BITS" };
    std::set<juce::String> found;
    int twins = 0;

    // Starts after the global parameters, otherwise ATT_VOL would be taken for a chain parameter.
    for (int i = 11; i < host.size(); ++i)
    {
        auto* attack = dynamic_cast<General*> (host[i]);
        if (! attack->getParameterID().startsWith ("ATT_"))
            continue;

        // Drops the four characters of "ATT_", so ATT_LOFI_BITS leaves LOFI_BITS.
        const auto suffix = attack->getParameterID().substring (4);
        auto* sustain = processor.findParameter ("SUS_" + suffix, true);
        ASSERT_NE (sustain, nullptr) << suffix;
        ++twins;

        // Only the text after the first "Attack" is kept, so "Attack - Compressor - Attack" must
        // become "Sustain - Compressor - Attack" with its last word untouched.
        EXPECT_EQ (sustain->getName (100), "Sustain" + attack->getName (100).fromFirstOccurrenceOf ("Attack", false, false));
        // Applied to dereferenced pointers, typeid compares the actual classes and not the shared
        // base class.
        EXPECT_EQ (typeid (*sustain), typeid (*attack)) << suffix;
        EXPECT_EQ (sustain->getNumSteps(), attack->getNumSteps()) << suffix;

        // Exact comparison is meant here: twins with the same range and default go through the
        // same arithmetic and get identical floats.
        auto same = sustain->getLabel() == attack->getLabel() && sustain->getDefaultValue() == attack->getDefaultValue()
                 && sustain->getValue() == attack->getValue();
        // The ends show the limits of the range and 0.3 shows its curve. COMPRESSOR_ATTACK, for
        // instance, tops out at 100 ms for attack and 150 ms for sustain.
        for (float x : { 0.0f, 0.3f, 1.0f })
            same = same && sustain->getText (x, 100) == attack->getText (x, 100);

        if (! same)
            found.insert (suffix);
    }

    // Proves the loop really met the pairs; with none found, the comparisons above would pass
    // unseen.
    EXPECT_EQ (twins, 142);
    EXPECT_EQ (found, differing);
}

// Writing a parameter must raise both flags, even when the value written is the one it already
// has.
TEST (ChainParameters, EveryHostParameterMarksThePresetAndTheUpdatePass)
{
    KalvoraAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        // Cleared again for each parameter, because a flag left up by the previous one would hide
        // a parameter that raises nothing.
        processor.paramsDirty = false;
        processor.setPresetModified (false);
        // setValue is the call a host makes, and passing the current value back shows that the
        // flags depend on the write and not on a change.
        parameter->setValue (parameter->getValue());
        EXPECT_TRUE (processor.paramsDirty.load()) << parameter->getName (100);
        EXPECT_TRUE (processor.isPresetModified()) << parameter->getName (100);
    }
}
