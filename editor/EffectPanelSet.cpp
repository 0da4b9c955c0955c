/*
 * Builds the effect panels from one table of factories and hands them out by effect and half. Each
 * factory returns its panel as a plain juce::Component plus callbacks that still know the concrete
 * class, so callers need no cast. The constructor walks the table, stores each panel in the slot
 * computed from effect and half, and notes that slot in builtOrder. Lookups go by slot, while the
 * destructor and inConstructionOrder() follow builtOrder.
 */
#include "EffectPanelSet.h"

#include "engine/KalvoraAudioProcessor.h"
#include "panels/UI_Chorus.h"
#include "panels/UI_Compressor.h"
#include "panels/UI_Convolution.h"
#include "panels/UI_Delay.h"
#include "panels/UI_EQ.h"
#include "panels/UI_Enhancer.h"
#include "panels/UI_Flanger.h"
#include "panels/UI_Limiter.h"
#include "panels/UI_LoFi.h"
#include "panels/UI_Phaser.h"
#include "panels/UI_PitchShifter.h"
#include "panels/UI_Reverb.h"
#include "panels/UI_Saturation.h"
#include "panels/UI_StereoTools.h"
#include "panels/UI_Tremolo.h"
#include "panels/UI_Vibrato.h"

namespace
{
    using Panel = EffectPanelSet::Panel;
    using Factory = Panel (*) (KalvoraAudioProcessor&, bool isAttack);

    /** Builds one panel class for a half and wires the calls the editor makes. */
    template <class PanelClass>
    Panel make (KalvoraAudioProcessor& processor, bool isAttack)
    {
        auto panel = std::make_unique<PanelClass> (processor, isAttack);
        // Taken before the move below, which leaves panel null. The object keeps its address, so
        // the lambda's pointer holds as long as result.component owns the panel.
        auto* raw = panel.get();
        Panel result;
        result.resetToDefaults = [raw] { raw->resetToDefaults(); };
        result.component = std::move (panel);
        return result;
    }

    /** As make, for the convolution panel, which also rebuilds its impulse list. */
    template <class PanelClass>
    Panel makeConvolution (KalvoraAudioProcessor& processor, bool isAttack)
    {
        auto result = make<PanelClass> (processor, isAttack);
        // This downcast is unchecked and relies on make having just built exactly this class.
        auto* raw = static_cast<PanelClass*> (result.component.get());
        result.refreshImpulseList = [raw] (const juce::String& path) { raw->refreshImpulseList (false, path); };
        return result;
    }

    // One table row. Each EffectType must appear exactly once: a missing one would leave its two
    // slots without a component, and get() dereferences them unconditionally.
    struct Entry
    {
        EffectType type;
        Factory create;
    };

    // Every panel class, in ID-key order.
    const std::array<Entry, numEffectTypes> panelTable { {
        { EffectType::chorus, make<UI_Chorus> },
        { EffectType::compressor, make<UI_Compressor> },
        { EffectType::convolution, makeConvolution<UI_Convolution> },
        { EffectType::delay, make<UI_Delay> },
        { EffectType::eq, make<UI_EQ> },
        { EffectType::enhancer, make<UI_Enhancer> },
        { EffectType::flanger, make<UI_Flanger> },
        { EffectType::limiter, make<UI_Limiter> },
        { EffectType::lofi, make<UI_LoFi> },
        { EffectType::phaser, make<UI_Phaser> },
        { EffectType::pitchShifter, make<UI_PitchShifter> },
        { EffectType::reverb, make<UI_Reverb> },
        { EffectType::saturation, make<UI_Saturation> },
        { EffectType::stereoTools, make<UI_StereoTools> },
        { EffectType::tremolo, make<UI_Tremolo> },
        { EffectType::vibrato, make<UI_Vibrato> },
    } };
} // namespace

const std::array<EffectType, numEffectTypes>& EffectPanelSet::constructionOrder()
{
    static const auto order = []
    {
        std::array<EffectType, numEffectTypes> types {};
        for (size_t i = 0; i < panelTable.size(); ++i)
            types[i] = panelTable[i].type;
        return types;
    }();
    return order;
}

EffectPanelSet::EffectPanelSet (KalvoraAudioProcessor& processor)
{
    int built = 0;
    for (const auto& entry : panelTable)
    {
        for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            // Table position and slot are independent: delay is fourth in the table, so built is 6
            // and 7 for its panels, yet they are stored at 2t and 2t + 1 for delay's own index t.
            const auto slot = slotOf (entry.type, half);
            panels[slot] = entry.create (processor, half == ChainHalf::attack);
            builtOrder[(size_t) built++] = (int) slot;
        }
    }
}

// Without this loop the array would destroy the panels by slot instead of by build order. The
// callbacks hold plain pointers to the components and must not be called afterwards.
EffectPanelSet::~EffectPanelSet()
{
    // Reverse construction order.
    for (auto i = builtOrder.size(); i-- > 0;)
        panels[(size_t) builtOrder[i]].component.reset();
}

juce::Component& EffectPanelSet::get (EffectType type, ChainHalf half) const noexcept
{
    return *panels[slotOf (type, half)].component;
}

juce::Array<juce::Component*> EffectPanelSet::inEffectTypeOrder() const
{
    juce::Array<juce::Component*> result;
    for (const auto& panel : panels)
        result.add (panel.component.get());
    return result;
}

juce::Array<juce::Component*> EffectPanelSet::inConstructionOrder() const
{
    juce::Array<juce::Component*> result;
    for (const auto slot : builtOrder)
        result.add (panels[(size_t) slot].component.get());
    return result;
}

void EffectPanelSet::resetToDefaults (EffectType type, ChainHalf half) const
{
    if (const auto& reset = panels[slotOf (type, half)].resetToDefaults)
        reset();
}

void EffectPanelSet::refreshImpulseList (ChainHalf half, const juce::String& impulsePath) const
{
    // Only makeConvolution fills this callback; calling an empty std::function would throw.
    if (const auto& refresh = panels[slotOf (EffectType::convolution, half)].refreshImpulseList)
        refresh (impulsePath);
}
