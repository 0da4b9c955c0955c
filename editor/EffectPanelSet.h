#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class KalvoraAudioProcessor;

/**
    The editor's 32 effect panels: every UI_<Effect> class built once for the
    attack half and once for the sustain half, in ID-key order (CHORUS,
    COMPRESSOR, CONVOLUTION, DELAY, EQ, ENHANCER, FLANGER, LIMITER, LOFI, PHASER,
    PITCHSHIFTER, REVERB, SATURATION, STEREOTOOLS, TREMOLO, VIBRATO), attack before
    sustain. The one table in EffectPanelSet.cpp is the only place that names the
    panel classes.

    The set owns the panels; the editor adds them as hidden children. Built and
    destroyed on the message thread; the processor must outlive the set.
*/
class EffectPanelSet
{
public:
    /** One built panel and what the editor calls on it besides the component
        interface. */
    struct Panel
    {
        std::unique_ptr<juce::Component> component;
        /** Writes the effect's own parameters of the half to their defaults. */
        std::function<void()> resetToDefaults;
        /** Convolution panels only: rebuilds the impulse list showing this path. */
        std::function<void (const juce::String& impulsePath)> refreshImpulseList;
    };

    explicit EffectPanelSet (KalvoraAudioProcessor& processor);
    ~EffectPanelSet();

    /** The panel of an effect and half. */
    juce::Component& get (EffectType type, ChainHalf half) const noexcept;
    /** The 32 panels in EffectType order, attack then sustain of each effect:
        entry 2t is the attack panel of effect t, entry 2t + 1 its sustain panel. */
    juce::Array<juce::Component*> inEffectTypeOrder() const;
    /** The 32 panels in construction (ID-key) order. */
    juce::Array<juce::Component*> inConstructionOrder() const;

    /** Resets the panel's effect parameters of the half to their defaults. */
    void resetToDefaults (EffectType type, ChainHalf half) const;
    /** Makes the convolution panel of a half show the impulse at this path. */
    void refreshImpulseList (ChainHalf half, const juce::String& impulsePath) const;

    /** Construction order of the effects (their ID keys in the panels' order). */
    static const std::array<EffectType, numEffectTypes>& constructionOrder();

private:
    std::array<Panel, 2 * numEffectTypes> panels; // EffectType order, attack then sustain
    std::array<int, 2 * numEffectTypes> builtOrder {};

    static size_t slotOf (EffectType type, ChainHalf half) noexcept
    {
        return (size_t) (2 * EffectInfo::toIndex (type) + EffectInfo::toIndex (half));
    }

    JUCE_DECLARE_NON_COPYABLE (EffectPanelSet)
};
