#pragma once

#include "ChorusParameters.h"
#include "CompressorParameters.h"
#include "ConvolutionParameters.h"
#include "DelayParameters.h"
#include "EQParameters.h"
#include "EnhancerParameters.h"
#include "FlangerParameters.h"
#include "LimiterParameters.h"
#include "LoFiParameters.h"
#include "PhaserParameters.h"
#include "PitchShifterParameters.h"
#include "ReverbParameters.h"
#include "SaturationParameters.h"
#include "StereoToolsParameters.h"
#include "TremoloParameters.h"
#include "VibratoParameters.h"

#include <array>

/**
    Every per-effect parameter of one chain half: the switch and the chain
    position each effect has, and each effect's own set. The pointers are
    non-owning (the processor's host list owns the host parameters, its internal
    list the chain positions) and stay valid for the processor's lifetime.
*/
struct ChainParameters
{
    /** The switch and the chain position that every effect has in each half. */
    struct EffectSlot
    {
        EffectParameterSet::BoolParameter* active = nullptr;
        /** The effect's row in the chain, -1 when it is not in it (internal). */
        EffectParameterSet::IntParameter* index = nullptr;
    };

    std::array<EffectSlot, numEffectTypes> slots {};

    ChorusParameters chorus;
    CompressorParameters compressor;
    ConvolutionParameters convolution;
    DelayParameters delay;
    EnhancerParameters enhancer;
    EQParameters eq;
    FlangerParameters flanger;
    LimiterParameters limiter;
    LoFiParameters lofi;
    PhaserParameters phaser;
    PitchShifterParameters pitchShifter;
    ReverbParameters reverb;
    SaturationParameters saturation;
    StereoToolsParameters stereoTools;
    TremoloParameters tremolo;
    VibratoParameters vibrato;

    const EffectSlot& slot (EffectType type) const noexcept { return slots[(size_t) EffectInfo::toIndex (type)]; }

    /** True when the effect's chain position is a row (not -1). Any thread. */
    bool isInChain (EffectType type) const noexcept { return slot (type).index->get() != -1; }

    /** Creates one effect's parameters in host order: ACTIVE, INDEX, then its own.
        Construction only. */
    void create (EffectType type, EffectParameterBuilder& builder);
};
