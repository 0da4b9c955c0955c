/*
 * Registers the reverb controls through the builder and stores the pointers that update later
 * reads; the order of the calls is the order of registration.
 */
#include "ReverbParameters.h"

void ReverbParameters::create (EffectParameterBuilder& b)
{
    preDelay = b.addFloat ("PREDELAY", "Pre Delay", 0.0f, 300.0f, 25.0f, 25.0f, "ms");
    time = b.addSkewedFloat ("TIME", "Time", 250.0f, 25000.0f, 1500.0f, 1500.0f, "ms", 1500.0f);
    distance = b.addFloat ("DISTANCE", "Distance", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    lowCut = b.addFrequency ("LOWCUT", "LowCut", 10.0, 700.0, 60.0, false);

    // Each lambda registers and stores in one step, so swapping the calls changes the order but
    // still fills both members.
    const auto addStereo = [&] { stereo = b.addFloat ("STEREO", "Stereo", 0.0f, 100.0f, 85.0f, 85.0f, "%"); };
    const auto addClarity = [&] { clarity = b.addFloat ("CLARITY", "Clarity", -24.0f, 24.0f, 0.0f, 0.0f, "dB"); };

    // The two halves register these two in opposite orders; hosts and stored
    // automation rely on the resulting parameter indices.
    if (b.isSustain())
    {
        addClarity();
        addStereo();
    }
    else
    {
        addStereo();
        addClarity();
    }

    // Both branches add two parameters, so MIX and OUT follow at the same positions in either
    // half.
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    output = b.addFloat ("OUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
