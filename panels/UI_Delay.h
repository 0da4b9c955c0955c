#pragma once

#include "EffectPanel.h"

/**
    The Delay panel of one chain half. Two places for a time knob, left and
    right, each showing exactly one of six time knobs as the half's SYNCED and
    LINKED switches decide: the free or the synced left time on the left; on the
    right the free or synced right time, or, while Linked is on, a twin bound to
    the left time. Feedback and Pong on the left edge, Low Cut and High Cut on the
    right, Mix and Out at the foot; two thin lines join the time captions to the
    Linked switch.

    Knob order: free left, free right, synced left, synced right, Feedback, Pong,
    Low Cut, High Cut, Mix, Out, synced linked twin, free linked twin.

    Which time knobs show follows the parameters: a switch click updates it at
    once, and the poll updates it whenever SYNCED or LINKED changed elsewhere (a
    preset load, the host), so the shown knobs always edit the times the engine
    uses.
*/
class UI_Delay : public EffectPanel
{
public:
    UI_Delay (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Delay() override;

    /** Indices of the knobs in knob order. */
    enum KnobIndex
    {
        freeTimeLeftKnob, freeTimeRightKnob, syncTimeLeftKnob, syncTimeRightKnob,
        feedbackKnob, pongKnob, lowCutKnob, highCutKnob, mixKnob, outKnob,
        syncTimeLinkedKnob, freeTimeLinkedKnob,
        numKnobs
    };

    /** Indices of the switches. */
    enum SwitchIndex
    {
        syncedSwitch, linkedSwitch
    };

    /** Whether a time knob shows for a state of the two switches; the other
        knobs always show. */
    static bool isTimeKnobShown (int knobIndex, bool synced, bool linked) noexcept;

    /** TIMEFREEL, TIMEFREER, TIMESYNCL, TIMESYNCR, FEEDBACK, PONG, LC, HC, MIX and
        OUTPUT to their defaults without a gesture (the linked twins follow through
        the poll); then Linked and Synced switched on, each through its click, so
        a switch that was off writes its parameter with a gesture and one already
        on writes nothing; then one poll. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

    /** The base's handling (the switch's state into its parameter), then the
        time knobs shown again. */
    void buttonClicked (juce::Button* button) override;
    /** The base's poll, then the time knobs shown again when SYNCED or LINKED no
        longer match the shown ones. */
    void timerCallback() override;

    /** Shows the time knobs and their value labels that match the half's SYNCED
        and LINKED parameters, and hides the others. */
    void updateTimeKnobs();

    /** The two lines from the time captions to the Linked switch. */
    void paint (juce::Graphics& g) override;

    /** The line colour: white at alpha 0x33. */
    static constexpr juce::uint32 lineColour = 0x33ffffff;

private:
    bool shownSynced = false, shownLinked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Delay)
};
