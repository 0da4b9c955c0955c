/*
 * Builds the shared image, looks and fonts once, on first demand, and hands out references into
 * them. Every getter except hasContent goes through content(), which checks an atomic flag and
 * falls back to createContent, where a once_flag lets a single caller build the Content. The
 * half-specific getters then choose between an attack and a sustain object with ofHalf. References
 * stay valid until the set is destroyed, because contentPtr is never reset or replaced.
 */
#include "EditorLookAndFeelSet.h"

#include "resources/EmbeddedFonts.h"

#include <KalvoraBinaryData.h>

/** What the window needs. Members are destroyed in reverse order of declaration:
    the looks go before the fonts and the image. */
struct EditorLookAndFeelSet::Content
{
    // Runs inside call_once while contentReady is still false, so nothing called from here may use
    // the owning set's getters: they would re-enter the same once_flag.
    Content()
    {
        loadImages();
        createLookAndFeels();
        loadFonts();
    }

    void loadImages()
    {
        // The cache returns a handle to shared pixels; holding it here keeps the decoded image
        // alive for as long as this content exists.
        backgroundImage = juce::ImageCache::getFromMemory (KalvoraBinaryData::bg1_png,
                                                           KalvoraBinaryData::bg1_pngSize);
    }

    void createLookAndFeels()
    {
        smallKnobLook = std::make_unique<SmallKnobLAF>();
        // The flag selects the bipolar drawing, so each half needs two knob objects: one look
        // cannot serve both kinds.
        attackMediumKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::attack, false);
        attackBipolarKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::attack, true);
        attackLedLook = std::make_unique<LedButtonLAF> (ChainHalf::attack);
        attackWaveformLook = std::make_unique<WaveformButtonLAF> (ChainHalf::attack);
        sustainMediumKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::sustain, false);
        sustainBipolarKnobLook = std::make_unique<MediumKnobLAF> (ChainHalf::sustain, true);
        sustainLedLook = std::make_unique<LedButtonLAF> (ChainHalf::sustain);
        sustainWaveformLook = std::make_unique<WaveformButtonLAF> (ChainHalf::sustain);
        comboBoxLook = std::make_unique<CustomComboBoxLAF>();
    }

    void loadFonts()
    {
        // Only the typeface is chosen here; borrowers set the height on their own copies.
        mediumFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamMedium));
        lightFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamLight));
        bookFont = juce::Font (EmbeddedFonts::getTypeface (EmbeddedFonts::Face::gothamBook));
    }

    juce::Image backgroundImage;
    juce::Font mediumFont, lightFont, bookFont;
    std::unique_ptr<SmallKnobLAF> smallKnobLook;
    std::unique_ptr<MediumKnobLAF> attackMediumKnobLook;
    std::unique_ptr<MediumKnobLAF> attackBipolarKnobLook;
    std::unique_ptr<MediumKnobLAF> sustainMediumKnobLook;
    std::unique_ptr<MediumKnobLAF> sustainBipolarKnobLook;
    std::unique_ptr<LedButtonLAF> attackLedLook;
    std::unique_ptr<LedButtonLAF> sustainLedLook;
    std::unique_ptr<WaveformButtonLAF> attackWaveformLook;
    std::unique_ptr<WaveformButtonLAF> sustainWaveformLook;
    std::unique_ptr<CustomComboBoxLAF> comboBoxLook;
};

EditorLookAndFeelSet::EditorLookAndFeelSet() = default;

// Defined here because unique_ptr needs the complete Content type to delete it, and the header
// only declares it.
EditorLookAndFeelSet::~EditorLookAndFeelSet() = default;

void EditorLookAndFeelSet::createContent() const
{
    // A second thread arriving during the build waits here until it is done. If the build throws,
    // the flag stays unset and the next call tries again.
    std::call_once (contentMade,
                    [this]
                    {
                        contentPtr = std::make_unique<Content>();
                        // Set last: a thread that reads true is then certain to see the finished
                        // contentPtr.
                        contentReady = true;
                    });
}

bool EditorLookAndFeelSet::hasContent() const noexcept { return contentReady.load(); }

EditorLookAndFeelSet::Content& EditorLookAndFeelSet::content() const
{
    // The flag check keeps later calls off call_once. When createContent returns, contentPtr is
    // set, whichever thread built it, so the dereference below is valid.
    if (! contentReady.load())
        createContent();

    return *contentPtr;
}

const juce::Image& EditorLookAndFeelSet::getBackgroundImage() const { return content().backgroundImage; }
const juce::Font& EditorLookAndFeelSet::getMediumFont() const { return content().mediumFont; }
const juce::Font& EditorLookAndFeelSet::getLightFont() const { return content().lightFont; }
const juce::Font& EditorLookAndFeelSet::getBookFont() const { return content().bookFont; }
SmallKnobLAF& EditorLookAndFeelSet::getSmallKnobLook() const { return *content().smallKnobLook; }
CustomComboBoxLAF& EditorLookAndFeelSet::getComboBoxLook() const { return *content().comboBoxLook; }

namespace
{
    /** The look of a half from an attack and sustain pair. */
    template <class Look>
    Look& ofHalf (ChainHalf half, const std::unique_ptr<Look>& attack, const std::unique_ptr<Look>& sustain) noexcept
    {
        // Any value other than attack yields the sustain look.
        return half == ChainHalf::attack ? *attack : *sustain;
    }
} // namespace

MediumKnobLAF& EditorLookAndFeelSet::getMediumKnobLook (ChainHalf half) const
{
    // Both arguments call content(); whichever is evaluated first builds it if needed, and the
    // other finds it ready.
    return ofHalf (half, content().attackMediumKnobLook, content().sustainMediumKnobLook);
}

MediumKnobLAF& EditorLookAndFeelSet::getBipolarKnobLook (ChainHalf half) const
{
    return ofHalf (half, content().attackBipolarKnobLook, content().sustainBipolarKnobLook);
}

LedButtonLAF& EditorLookAndFeelSet::getLedLook (ChainHalf half) const
{
    return ofHalf (half, content().attackLedLook, content().sustainLedLook);
}

WaveformButtonLAF& EditorLookAndFeelSet::getWaveformLook (ChainHalf half) const
{
    return ofHalf (half, content().attackWaveformLook, content().sustainWaveformLook);
}
