/*
 * Registers the shift as two separate whole-number controls, which update hands to the engine
 * without summing them.
 */
#include "PitchShifterParameters.h"

void PitchShifterParameters::create (EffectParameterBuilder& b)
{
    cents = b.addInt ("CENTS", "Cents", -100, 100, 0, "c");
    semitones = b.addInt ("SEMITONES", "Semitones", -12, 12, 0, "st");
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
