/*
 * Registers the parameters of one effect at a time: the switch and chain position shared by all
 * effects go into its slot, then the effect's own set adds the rest through the same builder.
 */
#include "ChainParameters.h"

namespace
{
    /** The four sustain effects that a new instance starts switched off. */
    bool startsSwitchedOff (ChainHalf half, EffectType type)
    {
        // For any half but sustain this is false, so its effects all start on; in sustain the
        // limiter starts off and the delay on.
        return half == ChainHalf::sustain
            && (type == EffectType::enhancer || type == EffectType::flanger || type == EffectType::limiter
                || type == EffectType::pitchShifter);
    }
} // namespace

void ChainParameters::create (EffectType type, EffectParameterBuilder& b)
{
    // Until this has run for a type, its slot holds null pointers, and isInChain must not be
    // called for it.
    auto& s = slots[(size_t) EffectInfo::toIndex (type)];
    // The order of these calls sets the parameter order, so the slot's two come before the
    // effect's own.
    s.active = b.addSwitch ("ACTIVE", "Active", true, ! startsSwitchedOff (b.getHalf(), type));
    s.index = b.addChainIndex();

    // A new effect type needs its own case here; without one it would get a slot but none of its
    // own parameters.
    switch (type)
    {
        case EffectType::chorus:       chorus.create (b); break;
        case EffectType::compressor:   compressor.create (b); break;
        case EffectType::convolution:  convolution.create (b); break;
        case EffectType::delay:        delay.create (b); break;
        case EffectType::enhancer:     enhancer.create (b); break;
        case EffectType::eq:           eq.create (b); break;
        case EffectType::flanger:      flanger.create (b); break;
        case EffectType::limiter:      limiter.create (b); break;
        case EffectType::lofi:         lofi.create (b); break;
        case EffectType::phaser:       phaser.create (b); break;
        case EffectType::pitchShifter: pitchShifter.create (b); break;
        case EffectType::reverb:       reverb.create (b); break;
        case EffectType::saturation:   saturation.create (b); break;
        case EffectType::stereoTools:  stereoTools.create (b); break;
        case EffectType::tremolo:      tremolo.create (b); break;
        case EffectType::vibrato:      vibrato.create (b); break;
    }
}
