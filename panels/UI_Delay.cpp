/*
 * Builds the delay controls of one chain half and keeps the visible time knobs in step with two
 * switch parameters. All twelve knobs exist from construction; updateTimeKnobs reads the switches,
 * asks isTimeKnobShown about each time knob and remembers the pair it has shown. A click calls it
 * at once, while the poll calls it only when the remembered pair no longer matches. Knob numbers
 * follow the order of the addKnob calls, so constructor, enum and layout have to agree.
 */
#include "UI_Delay.h"

#include "ScaledPolyline.h"

UI_Delay::UI_Delay (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& delay = getParameters().delay;
    auto& timeLook = getLooks().getMediumKnobLook (getHalf());
    auto& smallLook = getLooks().getSmallKnobLook();

    addKnob (*delay.timeFreeLeft, timeLook, "Time L");
    addKnob (*delay.timeFreeRight, timeLook, "Time R");
    addKnob (*delay.timeSyncLeft, timeLook, "Time L");
    addKnob (*delay.timeSyncRight, timeLook, "Time R");
    addKnob (*delay.feedback, smallLook, "Feedback");
    addKnob (*delay.pingPong, smallLook, "Pong");
    addKnob (*delay.lowCut, smallLook, "Low Cut");
    addKnob (*delay.highCut, smallLook, "High Cut");
    addKnob (*delay.mix, smallLook, "Mix");
    addKnob (*delay.output, smallLook, "Out");
    // The twins edit the left times' parameters from the right-hand place. Added after Out, they
    // have numbers 10 and 11 and stay outside the reset loop.
    addKnob (*delay.timeSyncLeft, timeLook, "Time R");
    addKnob (*delay.timeFreeLeft, timeLook, "Time R");

    addSwitch (*delay.synced, getLooks().getLedLook (getHalf()), "Synced");
    addSwitch (*delay.linked, getLooks().getLedLook (getHalf()), "Linked");

    updateTimeKnobs();
    finishConstruction();
}

UI_Delay::~UI_Delay() = default;

// Each state of the switches leaves one left and one right knob: synced on and linked off give
// knobs 2 and 3, both on give 2 and 10.
bool UI_Delay::isTimeKnobShown (int knobIndex, bool synced, bool linked) noexcept
{
    switch (knobIndex)
    {
        case freeTimeLeftKnob:   return ! synced;
        case freeTimeRightKnob:  return ! synced && ! linked;
        case syncTimeLeftKnob:   return synced;
        case syncTimeRightKnob:  return synced && ! linked;
        case syncTimeLinkedKnob: return synced && linked;
        case freeTimeLinkedKnob: return ! synced && linked;
        default:                 return true;
    }
}

void UI_Delay::updateTimeKnobs()
{
    const auto& delay = getParameters().delay;
    shownSynced = delay.synced->get();
    shownLinked = delay.linked->get();

    for (const auto knob : { freeTimeLeftKnob, freeTimeRightKnob, syncTimeLeftKnob, syncTimeRightKnob,
                             syncTimeLinkedKnob, freeTimeLinkedKnob })
    {
        const auto shown = isTimeKnobShown (knob, shownSynced, shownLinked);
        getKnob (knob).setVisible (shown);
        getKnobLabel (knob).setVisible (shown);
    }
}

void UI_Delay::buttonClicked (juce::Button* button)
{
    // The base goes first because it writes the parameter that updateTimeKnobs reads; the other
    // way round the old knobs would stay until the next poll.
    SuperAudioProcessorEditor::buttonClicked (button);
    updateTimeKnobs();
}

void UI_Delay::timerCallback()
{
    SuperAudioProcessorEditor::timerCallback();

    const auto& delay = getParameters().delay;

    if (delay.synced->get() != shownSynced || delay.linked->get() != shownLinked)
        updateTimeKnobs();
}

void UI_Delay::resetToDefaults()
{
    // The linked twins share the left times' parameters: not written twice.
    for (int i = 0; i <= outKnob; ++i)
        resetKnob (i);

    getSwitch (linkedSwitch).setToggleState (true, juce::sendNotification);
    getSwitch (syncedSwitch).setToggleState (true, juce::sendNotification);

    timerCallback();
}

void UI_Delay::paint (juce::Graphics& g)
{
    const auto s = getScale();
    juce::Path lines;
    // The two lines run in from either side at y 67 and turn down one unit apart, at x 212 and
    // 213, to end at y 80.
    addScaledPolyline (lines, { { 185.0f, 67.0f }, { 212.0f, 67.0f }, { 212.0f, 80.0f } }, s);
    addScaledPolyline (lines, { { 241.0f, 67.0f }, { 213.0f, 67.0f }, { 213.0f, 80.0f } }, s);
    strokeConnector (g, lines, juce::Colour (lineColour), 0.8f);
}

const EffectPanel::Layout& UI_Delay::getLayout() const
{
    // Built once and shared by the panels of this class. Rows are matched to knobs by position;
    // the twins repeat the right-hand place, which works because only one of the four knobs there
    // is visible at a time.
    static const Layout layout {
        {
            { { 147, 112, 80, 80 }, { 147, 67.5, 80, 15 } },       // free time left
            { { 282, 112, 80, 80 }, { 282, 67.5, 80, 15 } },       // free time right
            { { 147, 112, 80, 80 }, { 147, 67.5, 80, 15 } },       // synced time left
            { { 282, 112, 80, 80 }, { 282, 67.5, 80, 15 } },       // synced time right
            { { 68, 99, 32, 32 }, { 68, 67.5, 80, 15 } },          // Feedback
            { { 68, 168.5, 32, 32 }, { 68, 138.5, 80, 15 } },      // Pong
            { { 360, 99, 32, 32 }, { 360, 67.5, 80, 15 } },        // Low Cut
            { { 360, 168.5, 32, 32 }, { 360, 138.5, 80, 15 } },    // High Cut
            { { 185.5, 212, 32, 32 }, { 185.5, 180.5, 80, 15 } },  // Mix
            { { 241.5, 212, 32, 32 }, { 241.5, 180.5, 80, 15 } },  // Out
            { { 282, 112, 80, 80 }, { 282, 67.5, 80, 15 } },       // synced linked twin
            { { 282, 112, 80, 80 }, { 282, 67.5, 80, 15 } },       // free linked twin
        },
        {
            { { 214, 131, 31, 31 }, { 214, 148.5, 80, 15 } }, // Synced
            { { 214, 93, 31, 31 }, { 214, 109.5, 80, 15 } },  // Linked
        },
        {},
    };
    return layout;
}
