/*
 * Pins down how the parameter classes convert between a plain value, the host's 0 to 1 position
 * and display text, and which calls run the change callback. Most tests build a parameter with a
 * known range, push a position or a text through it and compare the result with a value worked out
 * by hand. The ValueText tests then cover SI prefixes, both through parameters with a label and
 * through the bare format and parse functions. Host default and initial value are separate
 * arguments, and several tests depend on the two being different.
 */
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"
#include "velk/processing/ValueText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace juce::velk;

namespace
{
    // Counts callback runs. The lambda keeps a pointer to this object, so the counter has to stay
    // in place and outlive the parameter; the tests declare it first for that reason.
    struct CallbackCounter
    {
        int calls = 0;
        CustomAudioParameterGeneral::Callback callback() { return [this] { ++calls; }; }
    };

    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (CustomAudioParameterInt, ChainPositionsMapBothEnds)
{
    // The range -1 to 15 holds 17 values but only 16 intervals, so the position of a value v is (v
    // + 1) / 16.
    CustomAudioParameterInt p ("ATT_CHORUS_INDEX", "Index", -1, 15, -1, -1, {}, {});

    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getNumSteps(), 17);

    p.setValue (1.0f);
    EXPECT_EQ (p.get(), 15);
    p.setValue (0.0f);
    EXPECT_EQ (p.get(), -1);

    // 4/16 of the way up is -1 + 4 = 3, and reading the position back gives the same fraction.
    p.setValue (4.0f / 16.0f);
    EXPECT_EQ (p.get(), 3);
    EXPECT_FLOAT_EQ (p.getValue(), 4.0f / 16.0f);

    // Text is read by its leading number and then clamped: "7 rows" gives (7 + 1) / 16, while 99
    // is held to 15, the top of the range.
    EXPECT_FLOAT_EQ (p.getValueForText ("7 rows"), 8.0f / 16.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("99"), 1.0f);
    EXPECT_EQ (p.getText (1.0f, 0), "15");
}

TEST (CustomAudioParameterBool, SwitchesAboveOneHalf)
{
    CustomAudioParameterBool p ("POWER", "Power", true, false, {}, "OFF", "ON");

    // The comparison is strict: exactly one half is still off.
    p.setValue (0.5f);
    EXPECT_FALSE (p.get());
    p.setValue (0.5001f);
    EXPECT_TRUE (p.get());

    EXPECT_EQ (p.getText (1.0f, 0), "ON");
    EXPECT_EQ (p.getText (0.2f, 0), "OFF");
    // The first flag is the host default and the second the initial value, so the two calls have
    // to disagree here.
    EXPECT_EQ (p.getDefaultValue(), 1.0f);
    EXPECT_EQ (p.getNormalisedInitialValue(), 0.0f);
    EXPECT_TRUE (p.isBoolean());
}

TEST (CustomAudioParameterBool, ReadsItsOwnTextsInAnyCase)
{
    CustomAudioParameterBool p ("ATT_SOLO", "Solo", false, false, {}, "OFF", "ON");

    // The parameter's own texts match after trimming and without regard to case. Other text counts
    // by its leading number: 7 is on, and text without a number reads as 0, which is off.
    const std::pair<const char*, float> cases[] = {
        { "ON", 1.0f }, { "on", 1.0f }, { " On ", 1.0f }, { "OFF", 0.0f }, { "off", 0.0f },
        { "1", 1.0f }, { "0", 0.0f }, { "7 things", 1.0f }, { "nonsense", 0.0f },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (p.getValueForText (text), expected) << text;
}

TEST (CustomAudioParameterChoice, RoundsHalvesToEven)
{
    juce::StringArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.add ("choice " + juce::String (i));

    CustomAudioParameterChoice p ("C", "Choice", sixteen, 0, 0, {});

    p.setValue (0.5f);
    EXPECT_EQ (p.getIndex(), 8); // 7.5 rounds to even
    // 0.4 * 15 is 6, with no tie to resolve; 3.0 below lies outside the host range and is clamped
    // to the last index.
    p.setValue (0.4f);
    EXPECT_EQ (p.getIndex(), 6);
    p.setValue (3.0f);
    EXPECT_EQ (p.getIndex(), 15);

    EXPECT_EQ (p.getText (0.0f, 0), "choice 0");
    EXPECT_FLOAT_EQ (p.getValueForText ("choice 3"), 3.0f / 15.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("CHOICE 3"), 1.0f); // exact, case-sensitive
    EXPECT_EQ (p.getNumSteps(), 16);
}

TEST (CustomAudioParameterDoubleLog, MapsLogarithmically)
{
    CustomAudioParameterDoubleLog p ("F", "Frequency", 20.0, 20000.0, 1000.0, 200.0, {}, "Hz");

    // Halfway on a logarithmic scale is the geometric mean, about 632.5 Hz. 200 Hz is one decade
    // up out of three, hence one third.
    p.setValue (0.5f);
    EXPECT_NEAR (p.get(), std::sqrt (20.0 * 20000.0), 1e-3);
    EXPECT_NEAR (p.convertTo0to1 (200.0), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR (p.getNormalisedInitialValue(), 1.0 / 3.0, 1e-6);
    // Both directions clamp: 5 Hz lies below the range and gives 0, and position 2.0 gives the
    // upper end.
    EXPECT_EQ (p.convertTo0to1 (5.0), 0.0);
    EXPECT_EQ (p.convertFrom0to1 (2.0), 20000.0);
}

TEST (CustomAudioParameterFloat, SkewCentreSitsAtOneHalf)
{
    CustomAudioParameterFloat p ("Q", "Q", 0.01f, 20.0f, 0.707f, 2.0f, {}, {});
    // Taken before the skew changes, to show afterwards that the position has moved while the
    // plain value of 2.0 behind it has not.
    const auto initialBefore = p.getNormalisedInitialValue();

    p.setSkewForCentre (1.0f);

    EXPECT_NEAR (p.getRange().convertTo0to1 (1.0f), 0.5f, 1e-5f);
    EXPECT_NE (p.getNormalisedInitialValue(), initialBefore);
    // Positions have to be worked out against the new curve. One kept from the linear range would
    // now convert to a different plain value.
    EXPECT_NEAR (p.getRange().convertFrom0to1 (p.getNormalisedInitialValue()), 2.0f, 1e-4f);
    EXPECT_NEAR (p.getRange().convertFrom0to1 (p.getDefaultValue()), 0.707f, 1e-4f);
}

TEST (CustomAudioParameterFloat, ZeroTextShowsAndParses)
{
    CustomAudioParameterFloat p ("ATT_VOL", "Attack Volume", -96.0f, 12.0f, 0.0f, 0.0f, {}, "dB");
    p.setZeroText (true, "OFF");

    EXPECT_EQ (p.getText (0.0f, 0), "OFF");
    EXPECT_EQ (p.getValueForText ("OFF"), 0.0f);
    EXPECT_EQ (p.getValueForText ("  OFF "), 0.0f);
    EXPECT_EQ (p.getText (1.0f, 0), "12.0");
    // The second argument is a maximum length that cuts the text, so "12.0" becomes "12."; 0 means
    // no limit.
    EXPECT_EQ (p.getText (1.0f, 3), "12.");

    p.setValue (0.0f);
    EXPECT_EQ (p.getDisplayText (true), "OFF");
    EXPECT_EQ (p.getDisplayText (false), "OFF");
}

TEST (CustomAudioParameterFloat, CallbackRunsOnEverySetButNotOnUnchangedPlainSet)
{
    CallbackCounter counter;
    CustomAudioParameterFloat p ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 100.0f, counter.callback(), "%");

    EXPECT_EQ (counter.calls, 0); // construction never calls back
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.5f); // host default, not the initial value

    // The parameter already stands at 100, position 1.0, yet setValue calls back both times. Only
    // setPlainValue below compares with the current value first.
    p.setValue (1.0f);
    EXPECT_EQ (counter.calls, 1);
    p.setValue (1.0f);
    EXPECT_EQ (counter.calls, 2);

    p.setPlainValue (100.0f);
    EXPECT_EQ (counter.calls, 2);
    p.setPlainValue (250.0f); // clamps to 100, unchanged
    EXPECT_EQ (counter.calls, 2);
    p.setPlainValue (25.0f);
    EXPECT_EQ (counter.calls, 3);
    EXPECT_FLOAT_EQ (p.get(), 25.0f);
}

TEST (CustomAudioParameterGeneral, NonFiniteValuesNeverReachAParameter)
{
    // The five parameters share one counter, so a single zero at the end covers them together.
    CallbackCounter counter;
    CustomAudioParameterFloat f ("F", "F", -24.0f, 24.0f, 0.0f, 6.0f, counter.callback(), "dB");
    CustomAudioParameterInt i ("I", "I", -1, 15, -1, 3, counter.callback(), {});
    CustomAudioParameterBool b ("B", "B", false, true, counter.callback(), "OFF", "ON");
    CustomAudioParameterChoice c ("C", "C", { "a", "b", "c" }, 0, 1, counter.callback());
    CustomAudioParameterDoubleLog d ("D", "D", 20.0, 20000.0, 1000.0, 440.0, counter.callback(), "Hz");

    // NaN slips through a clamp built on comparisons, because every ordered comparison with it is
    // false. Infinities are ignored as well rather than clamped: the gain stays at 6 dB and does
    // not jump to 24.
    for (auto bad : { notANumber, infinity, -infinity })
    {
        f.setValue (bad);
        f.setPlainValue (bad);
        i.setValue (bad);
        b.setValue (bad);
        c.setValue (bad);
        d.setValue (bad);
    }

    EXPECT_EQ (counter.calls, 0);
    EXPECT_FLOAT_EQ (f.get(), 6.0f);
    EXPECT_EQ (i.get(), 3);
    EXPECT_TRUE (b.get());
    EXPECT_EQ (c.getIndex(), 1);
    EXPECT_DOUBLE_EQ (d.get(), 440.0);

    // Text that reads as a non-finite number gives the current position back, so applying the
    // result changes nothing.
    const auto before = f.getValue();
    EXPECT_FLOAT_EQ (f.getValueForText ("nan"), before);
    EXPECT_FLOAT_EQ (f.getValueForText ("inf"), before);
}

//==============================================================================
TEST (ValueText, PrefixedFrequencyTexts)
{
    CustomAudioParameterDoubleLog p ("F", "Frequency", 20.0, 20000.0, 1000.0, 2520.0, {}, "Hz");
    p.setSIPrefixText (true);

    // With true the number keeps its two decimals and the prefix joins the unit. With false the
    // prefix stays with the number and trailing zeros go, as in "42 Hz" and "20k Hz".
    EXPECT_EQ (p.getDisplayText (true), "2.52 kHz");
    EXPECT_EQ (p.getDisplayText (false), "2.52k Hz");

    p.setValue ((float) p.convertTo0to1 (42.0));
    EXPECT_EQ (p.getDisplayText (true), "42.00 Hz");
    EXPECT_EQ (p.getDisplayText (false), "42 Hz");

    p.setValue (1.0f);
    EXPECT_EQ (p.getDisplayText (false), "20k Hz");

    // The label is set aside before the prefix is read, so the k in "2.5 kHz" counts. "1 meg" is a
    // million, which the range holds to 20000.
    const std::pair<const char*, double> readings[] = {
        { "2.5k", 2500.0 }, { "2.5 kHz", 2500.0 }, { "2.5kHz", 2500.0 }, { "1e3", 1000.0 },
        { "1 meg", 20000.0 }, { "440", 440.0 }, { "440 Hz", 440.0 },
    };

    for (const auto& [text, expected] : readings)
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (text)), expected, expected * 1e-5) << text;
}

TEST (ValueText, FormatsAndParsesPrefixes)
{
    // The decimals apply after scaling: 1500 becomes 1.5 and, with none, rounds to "2k".
    const std::tuple<double, int, const char*> formats[] = {
        { 2520.0, 2, "2.52k" }, { 42.0, 2, "42.00" }, { 20000.0, 2, "20.00k" }, { 0.0005, 2, "500.00u" },
        { 2.5, 2, "2.50" }, { 3.2e6, 1, "3.2Meg" }, { 1500.0, 0, "2k" }, { -2520.0, 2, "-2.52k" },
    };

    for (const auto& [value, decimals, expected] : formats)
        EXPECT_EQ (formatValueWithPrefix (value, decimals), expected) << value;

    // The bare parser knows no label, so "khz" is not taken as a prefix and "3khz" is just 3. The
    // empty text has a tolerance of 0 and must give exactly 0.
    const std::pair<const char*, double> readings[] = {
        { "1.5k", 1500.0 }, { "2 meg", 2e6 }, { "3khz", 3.0 }, { "2.5e-3", 0.0025 }, { "1e3", 1000.0 },
        { "500u", 500e-6 }, { "", 0.0 },
    };

    for (const auto& [text, expected] : readings)
        EXPECT_NEAR (parseValueWithPrefix (text), expected, std::abs (expected) * 1e-12) << text;
}

TEST (ValueText, FloatTextsWithLabel)
{
    CustomAudioParameterFloat percent ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 100.0f, {}, "%");
    EXPECT_EQ (percent.getDisplayText (true), "100.0 %");
    EXPECT_EQ (percent.getDisplayText (false), "100 %");

    CustomAudioParameterFloat gain ("G", "Gain", -24.0f, 24.0f, 0.0f, -0.5f, {}, "dB");
    // Without prefixes the short form drops the fraction instead of rounding: -0.5 becomes 0 with
    // no minus sign, -1.5 becomes -1 and 0.7 becomes 0.
    EXPECT_EQ (gain.getDisplayText (false), "0 dB");
    gain.setPlainValue (-1.5f);
    EXPECT_EQ (gain.getDisplayText (false), "-1 dB");

    CustomAudioParameterFloat q ("Q", "Q", 0.1f, 10.0f, 0.7f, 0.7f, {}, {});
    EXPECT_EQ (q.getDisplayText (true), "0.7");
    EXPECT_EQ (q.getDisplayText (false), "0");

    // With prefixes on, a label the text does not contain falls back to the leading number.
    CustomAudioParameterFloat prefixed ("P", "P", 0.0f, 5000.0f, 0.0f, 0.0f, {}, "Hz");
    prefixed.setSIPrefixText (true);
    EXPECT_NEAR (prefixed.getRange().convertFrom0to1 (prefixed.getValueForText ("2.5 ms")), 2.5f, 1e-3f);
    EXPECT_NEAR (prefixed.getRange().convertFrom0to1 (prefixed.getValueForText ("2.5 kHz")), 2500.0f, 1e-1f);
}

TEST (ValueText, TwoLineLabel)
{
    CustomAudioParameterDoubleLog p ("F", "Frequency", 20.0, 20000.0, 1000.0, 2520.0, {}, "\nHz");
    p.setSIPrefixText (true);
    // The prefix goes behind the line break, so the number stays on the first line and "kHz"
    // stands together on the second.
    EXPECT_EQ (p.getDisplayText (true), "2.52 \nkHz");
}
