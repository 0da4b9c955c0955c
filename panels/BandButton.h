#pragma once

#include "BandButtonLAF.h"
#include "FilterIcon.h"
#include "velk/interface/SuperAudioProcessorEditor.h"
#include "velk/processing/CustomAudioParameterBool.h"

#include <memory>

class FilterGraph;
class KalvoraAudioProcessor;

/**
    One EQ band's control strip under the curve editor, 28 x 66 design units,
    stacked from the back: the number button ("1" to "5") over the whole strip,
    which selects the band and is lit in a radio group with the other bands'; the
    filter-type icon, whose click (any button) asks the graph's listeners for the
    band-type menu; and at the bottom the LED switch bound to the band's ON
    parameter, which also shows or hides the band's handle on the graph.

    Clicks on the number button and the switch are announced to the panel with an
    asynchronous change message. The strip takes its children's mouse events, so
    hovering any part of it lights the number button's hover state.

    Message thread only. The processor, the ON parameter and the graph must
    outlive the strip; the buttons of a group must outlive each other's use.
*/
class BandButton : public juce::velk::SuperAudioProcessorEditor,
                   public juce::ChangeBroadcaster
{
public:
    BandButton (KalvoraAudioProcessor* processor, bool isAttack, const juce::String& caption,
                juce::velk::CustomAudioParameterBool* onParameter, int bandIndex, FilterGraph* graph);
    ~BandButton() override;

    /** Sets the icon's filter type (0..6) and repaints it. */
    void setFilterType (int type);
    int getFilterType() const noexcept { return filterIcon->type; }

    /** Appends the buttons to this button's radio group (normally all of them,
        this one included) and empties the array given. */
    void setGroup (juce::Array<BandButton*>& buttons);
    /** Unlights every number button of the group, this one's too, silently. */
    void deselectGroup();

    /** The number button: lights it alone in its group. The switch: writes ON
        (through the base) and shows or hides the band's handle. Both then send a
        change message. Any other button: nothing more. */
    void buttonClicked (juce::Button* button) override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    /** A press on the icon, with any button, asks for the band-type menu. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override;

    int getBandIndex() const noexcept { return bandIndex; }
    FilterIcon& getFilterIcon() noexcept { return *filterIcon; }

    /** Set by the panel around its own simulated click, to swallow the echo. */
    bool clickPending = false;
    std::unique_ptr<juce::TextButton> nameButton;
    std::unique_ptr<juce::ToggleButton> onButton;

private:
    KalvoraAudioProcessor* kalvoraProcessor;
    FilterGraph* filterGraph;
    const int bandIndex;
    BandButtonLAF nameLookAndFeel;
    juce::Array<BandButton*> group;
    std::unique_ptr<FilterIcon> filterIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandButton)
};
