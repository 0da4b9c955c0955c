/*
 * Fills the pointers that update dereferences unchecked, so create has to run before the first
 * update.
 */
#include "LoFiParameters.h"

void LoFiParameters::create (EffectParameterBuilder& b)
{
    bits = b.addInt ("BITS", "Bits", 2, 24, 24, b.isSustain() ? "" : "bits");
    rate = b.addInt ("RATE", "Rate", 1, 50, 1, "x");
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
