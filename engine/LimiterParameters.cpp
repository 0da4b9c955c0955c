/*
 * Fills the null parameter pointers that update() dereferences, so create() must run first.
 */
#include "LimiterParameters.h"

void LimiterParameters::create (EffectParameterBuilder& b)
{
    gain = b.addFloat ("GAIN", "Gain", 0.0f, 48.0f, 0.0f, 0.0f, "dB");
    lookahead = b.addSwitch ("LOOKAHEAD", "Lookahead", false, false);
    ceiling = b.addFloat ("CEILING", "Ceiling", -3.0f, 0.0f, -0.1f, -0.1f, "dB");
    // Spans cut and boost, whereas GAIN starts at 0 dB.
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
