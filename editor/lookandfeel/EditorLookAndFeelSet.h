#pragma once

#include "CustomComboBoxLAF.h"
#include "LedButtonLAF.h"
#include "MediumKnobLAF.h"
#include "SmallKnobLAF.h"
#include "WaveformButtonLAF.h"

#include <atomic>
#include <memory>
#include <mutex>

/**
    The look-and-feel objects, fonts and background image that every editor and
    effect panel of one processor borrows. The processor owns one, built with it
    and destroyed with it, so everything here outlives every editor, panel and
    widget that uses it: borrowers keep plain pointers or references and never
    delete them.

    Constructing a set makes nothing: a processor whose window never opens never
    decodes the background or builds a look. The content (image, fonts, looks) is
    made on the first call of createContent or of any getter, normally by the
    processor's createEditor, and then kept until the set is destroyed, so later
    editors find it ready and every borrower of the set sees the same objects.
    After that nothing here changes. The background image comes from JUCE's image
    cache, so all sets in a process share one decoded image while any of them
    holds it; the fonts are made on the process-wide embedded typefaces.

    Constructed and destroyed on the thread that creates and deletes the
    processor; content made and used on the message thread (making it is
    guarded, so a first use from two threads still makes it once). Not copyable.
*/
class EditorLookAndFeelSet
{
public:
    /** Makes nothing; cheap and allocation-free. */
    EditorLookAndFeelSet();
    ~EditorLookAndFeelSet();

    /** Makes the image, the fonts and the looks unless they exist already. The
        first call allocates and may decode the 3840 x 2560 background (several
        hundred ms when no other set of the process holds it); later calls only
        check. Message thread. */
    void createContent() const;

    /** True once the content has been made. Any thread. */
    bool hasContent() const noexcept;

    //==============================================================================
    // Every getter makes the content first when it does not exist yet (see
    // createContent): message thread.

    /** The window background, 3840 x 2560 pixels: the 960 x 640 design frame at
        four times its size. */
    const juce::Image& getBackgroundImage() const;

    /** The geometric sans in its medium, light and book weights. Copy them to
        change height or kerning. */
    const juce::Font& getMediumFont() const;
    const juce::Font& getLightFont() const;
    const juce::Font& getBookFont() const;

    //==============================================================================
    /** The small knob of every panel, for both halves. */
    SmallKnobLAF& getSmallKnobLook() const;
    /** The medium knob of a half, plain (value arc from the start of the travel). */
    MediumKnobLAF& getMediumKnobLook (ChainHalf half) const;
    /** The medium knob of a half whose value runs out from the centre. */
    MediumKnobLAF& getBipolarKnobLook (ChainHalf half) const;
    /** The LED toggle of a half. */
    LedButtonLAF& getLedLook (ChainHalf half) const;
    /** The waveform switch of a half. */
    WaveformButtonLAF& getWaveformLook (ChainHalf half) const;
    /** The dark combo box of the panels, for both halves. */
    CustomComboBoxLAF& getComboBoxLook() const;

private:
    struct Content;

    Content& content() const;

    mutable std::once_flag contentMade;
    mutable std::unique_ptr<Content> contentPtr;
    mutable std::atomic<bool> contentReady { false };

    JUCE_DECLARE_NON_COPYABLE (EditorLookAndFeelSet)
};
