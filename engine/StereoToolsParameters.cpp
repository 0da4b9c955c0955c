/*
 * Registers the level, pan, mid/side and phase controls that update turns into channel gains and
 * inversions.
 */
#include "StereoToolsParameters.h"

void StereoToolsParameters::create (EffectParameterBuilder& b)
{
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
    // At 50 % update sees 0.75, giving the left channel 0.5 and the right 1.
    pan = b.addFloat ("PAN", "Pan", -100.0f, 100.0f, 0.0f, 0.0f, "%");
    mid = b.addSkewedFloat ("MID", "Mid", -96.0f, 12.0f, 0.0f, 0.0f, "dB", 0.0f);
    side = b.addSkewedFloat ("SIDE", "Side", -96.0f, 12.0f, 0.0f, 0.0f, "dB", 0.0f);
    mid->setZeroText (true, "OFF");
    side->setZeroText (true, "OFF");
    leftPhase = b.addSwitch ("LEFT_PHASE", "Left Phase", false, false);
    rightPhase = b.addSwitch ("RIGHT_PHASE", "Right Phase", false, false);
}
