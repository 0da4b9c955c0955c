#pragma once

#include "TremoloVibratoParameters.h"

/** The Vibrato effect's own parameters in one chain half. */
struct VibratoParameters : TremoloVibratoParameters
{
    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);
};
