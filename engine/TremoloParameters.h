#pragma once

#include "TremoloVibratoParameters.h"

/** The Tremolo effect's own parameters in one chain half; PHASE starts at 0
    while hosts are told 180 as its default. */
struct TremoloParameters : TremoloVibratoParameters
{
    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);
};
