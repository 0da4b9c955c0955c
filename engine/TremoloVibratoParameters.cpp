/*
 * Registers the seven controls common to both modulation effects, in an order that fixes their
 * host positions.
 */
#include "TremoloVibratoParameters.h"

void TremoloVibratoParameters::createWithPhaseDefault (EffectParameterBuilder& b, float phaseHostDefault)
{
    waveform = b.addWaveformSwitch();
    depth = b.addFloat ("DEPTH", "Depth", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    phase = b.addFloat ("PHASE", "Phase", 0.0f, 360.0f, phaseHostDefault, 0.0f, "deg");
    // With X10 on, the top of this range drives the LFO at 200 Hz.
    speed = b.addSkewedFloat ("SPEED", "Speed", 0.1f, 20.0f, 2.0f, 2.0f, "Hz", 2.0f);
    x10 = b.addSwitch ("X10", "x10", false, false);
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
