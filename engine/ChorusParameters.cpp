/*
 * Registers the chorus controls in host order and keeps the returned pointers; update reads
 * through them, so create has to run first.
 */
#include "ChorusParameters.h"

void ChorusParameters::create (EffectParameterBuilder& b)
{
    depth = b.addFloat ("DEPTH", "Depth", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    speed = b.addSkewedFloat ("SPEED", "Speed", 0.01f, 20.0f, 1.0f, 1.0f, "Hz", 1.0f);
    stereo = b.addFloat ("STEREO", "Stereo", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    waveform = b.addWaveformSwitch();
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
