/*
 * Hands creation to createWithPhaseDefault() with a phase default of 0.
 */
#include "VibratoParameters.h"

void VibratoParameters::create (EffectParameterBuilder& b)
{
    createWithPhaseDefault (b, 0.0f);
}
