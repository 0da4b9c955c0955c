/*
 * Leaves all registration to the shared routine and chooses only the phase default.
 */
#include "TremoloParameters.h"

void TremoloParameters::create (EffectParameterBuilder& b)
{
    createWithPhaseDefault (b, 180.0f);
}
