/*
 * Registers the phaser's controls in call order and keeps the returned pointers, which update
 * reads without a null check.
 */
#include "PhaserParameters.h"

void PhaserParameters::create (EffectParameterBuilder& b)
{
    speed = b.addSkewedFloat ("SPEED", "Speed", 0.1f, 5.0f, 0.5f, 0.5f, "Hz", 0.5f);
    // Because update caps this at 0.95, settings from 95 to 100 % sound alike.
    feedback = b.addFloat ("FEEDBACK", "Feedback", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    waveform = b.addWaveformSwitch();
    stereo = b.addFloat ("STEREO", "Stereo", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    notches = b.addInt ("NOTCHES", "Notches", 2, 12, 8, "");
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
