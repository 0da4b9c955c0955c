/*
 * Registers five bands of controls, then mix and output, and keeps them in arrays indexed by band.
 * The order is by kind, not by band: every frequency comes first, then every Q, gain, switch and
 * type. update walks the same arrays and maps the type index to a filter mode.
 */
#include "EQParameters.h"

const juce::StringArray& EQParameters::getTypeChoices()
{
    // An index into this list also picks the entry of filterModes, so the two have to keep the
    // same order.
    static const juce::StringArray choices { "Bell", "Low Cut", "Low Shelf", "High Cut", "High Shelf", "Band Pass",
                                             "Notch" };
    return choices;
}

void EQParameters::create (EffectParameterBuilder& b)
{
    constexpr std::array<double, numBands> defaultFrequencies { 42.0, 167.0, 639.0, 2520.0, 9600.0 };
    // Indices into getTypeChoices: a low shelf (2) at 42 Hz, bells (0) in between and a high shelf
    // (4) at 9600 Hz.
    constexpr std::array<int, numBands> defaultTypes { 2, 0, 0, 0, 4 };

    // IDs count the bands from 0, names from 1.
    const auto text = [] (const char* format, int n) { return juce::String (format).replace ("#", juce::String (n)); };

    // Band 0 gets the suffix FREQUENCY_0 and the name "Frequency 01".
    for (int n = 0; n < numBands; ++n)
        frequency[(size_t) n] = b.addFrequency (text ("FREQUENCY_#", n),
                                                text ("Frequency 0#", n + 1), 20.0, 20000.0,
                                                defaultFrequencies[(size_t) n], true);

    for (int n = 0; n < numBands; ++n)
        q[(size_t) n] = b.addSkewedFloat (text ("Q_#", n), text ("Q 0#", n + 1), 0.1f, 20.0f,
                                          0.707f, 0.707f, "", 0.707f);

    for (int n = 0; n < numBands; ++n)
        gain[(size_t) n] = b.addFloat (text ("G_#", n), text ("Gain 0#", n + 1), -12.0f,
                                       12.0f, 0.0f, 0.0f, "dB");

    for (int n = 0; n < numBands; ++n)
        on[(size_t) n] = b.addSwitch (text ("ON_#", n), text ("Band # - Active", n + 1), true,
                                      true);

    for (int n = 0; n < numBands; ++n)
        type[(size_t) n] = b.addChoice (text ("TYPE_#", n), text ("Type #", n + 1),
                                        getTypeChoices(), defaultTypes[(size_t) n]);

    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
