/*
 * Checks what the set lends to editors, when it is built and who shares it. A set starts empty,
 * and the first getter call or the first editor fills it in one go; from then on the getters hand
 * out the same objects. Some tests use a set on its own, while others reach it through a processor
 * to follow its lifetime: preparing leaves it empty, closing a window leaves it filled, and
 * destroying the processor gives its image reference back.
 */
#include "editor/lookandfeel/EditorLookAndFeelSet.h"
#include "engine/KalvoraAudioProcessor.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    /** The design frame's pixel for a design-unit point of the 3840 x 2560 image. */
    juce::Colour backgroundAt (const juce::Image& image, float x, float y)
    {
        // Four image pixels make one design unit, so the frame is 960 x 640 units; the waveform
        // point 480, 139 reads pixel 1920, 556.
        return image.getPixelAt (juce::roundToInt (x * 4.0f), juce::roundToInt (y * 4.0f));
    }
} // namespace

TEST (EditorLookAndFeelSet, HoldsTheBackgroundFontsAndLooks)
{
    EditorLookAndFeelSet set;

    const auto& image = set.getBackgroundImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3840);
    EXPECT_EQ (image.getHeight(), 2560);

    for (const auto* font : { &set.getMediumFont(), &set.getLightFont(), &set.getBookFont() })
        EXPECT_NE (font->getTypefacePtr(), nullptr);

    // Three distinct weights of one family: the same text grows wider with weight.
    const auto width = [] (const juce::Font& f) { return f.withHeight (40.0f).getStringWidthFloat ("Attack Sustain"); };
    // Both comparisons are strict, so one weight loaded in place of another fails here, because
    // equal typefaces give equal widths.
    EXPECT_LT (width (set.getLightFont()), width (set.getBookFont()));
    EXPECT_LT (width (set.getBookFont()), width (set.getMediumFont()));

    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        EXPECT_EQ (set.getMediumKnobLook (half).getHalf(), half);
        EXPECT_FALSE (set.getMediumKnobLook (half).isBipolar());
        EXPECT_EQ (set.getBipolarKnobLook (half).getHalf(), half);
        EXPECT_TRUE (set.getBipolarKnobLook (half).isBipolar());
        EXPECT_EQ (set.getLedLook (half).getHalf(), half);
        EXPECT_EQ (set.getWaveformLook (half).getHalf(), half);
    }

    // Comparing addresses shows that each half has its own look object, so a reference held for
    // one half is unaffected by asking for the other.
    EXPECT_NE (&set.getMediumKnobLook (ChainHalf::attack), &set.getMediumKnobLook (ChainHalf::sustain));
    EXPECT_EQ (set.getComboBoxLook().findColour (juce::ComboBox::textColourId), juce::Colour (0xffb2b2b4));
}

TEST (EditorLookAndFeelSet, BackgroundIsRecessedBehindTheDisplaysPanelAndLists)
{
    EditorLookAndFeelSet set;
    const auto& image = set.getBackgroundImage();

    struct Case
    {
        const char* what;
        juce::Point<float> inside, outside;
    };

    // Each well's middle is darker than the ground just beyond its edge.
    for (const auto c : { Case { "waveform", { 480.0f, 139.0f }, { 480.0f, 212.0f } },
                          Case { "meter", { 481.0f, 601.0f }, { 481.0f, 630.0f } },
                          Case { "panel", { 480.0f, 422.0f }, { 480.0f, 572.0f } },
                          Case { "attack list", { 158.5f, 406.5f }, { 158.5f, 560.0f } },
                          Case { "sustain list", { 813.5f, 406.5f }, { 813.5f, 560.0f } } })
    {
        const auto well = backgroundAt (image, c.inside.x, c.inside.y);
        const auto ground = backgroundAt (image, c.outside.x, c.outside.y);
        EXPECT_EQ (well.getAlpha(), 0xff) << c.what;
        // The well has to be darker by more than 0.01 on the 0 to 1 brightness scale, so a flat
        // background with equal colours fails.
        EXPECT_LT (well.getBrightness() + 0.01f, ground.getBrightness()) << c.what;
    }
}

TEST (EditorLookAndFeelSet, ProcessorsShareOneDecodedBackground)
{
    KalvoraAudioProcessor first, second;

    const auto& a = first.getLookAndFeelSet().getBackgroundImage();
    const auto& b = second.getLookAndFeelSet().getBackgroundImage();
    ASSERT_TRUE (a.isValid());
    // Equal addresses mean one decoded image; two separate decodes would match pixel for pixel and
    // still fail here.
    EXPECT_EQ (a.getPixelData(), b.getPixelData());

    // The typefaces are shared too, so editors' copies of the fonts draw alike.
    EXPECT_EQ (first.getLookAndFeelSet().getMediumFont().getTypefacePtr(),
               second.getLookAndFeelSet().getMediumFont().getTypefacePtr());
}

TEST (EditorLookAndFeelSet, ProcessorWithoutEditorReleasesItsSet)
{
    // Declared outside the block so that it outlives the processor and can count the references
    // left once the set is gone.
    juce::Image probe;
    {
        KalvoraAudioProcessor processor;
        // Copying a juce::Image shares its pixels and adds a reference, which is why the probe
        // counts itself.
        probe = processor.getLookAndFeelSet().getBackgroundImage();
        // The cache, the set and the probe.
        EXPECT_EQ (probe.getReferenceCount(), 3);
    }

    // The set gave its reference back; what remains is the cache's and ours.
    EXPECT_EQ (probe.getReferenceCount(), 2);
}

TEST (EditorLookAndFeelSet, WindowContentWaitsForTheFirstEditorAndServesEveryLaterOne)
{
    KalvoraAudioProcessor processor;
    const auto& set = processor.getLookAndFeelSet();

    // Neither construction nor preparing decodes the background or builds looks.
    EXPECT_FALSE (set.hasContent());
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (set.hasContent());

    const auto openAndClose = [&processor]
    {
        // The lambda owns the editor, so it is destroyed on return, after editorBeingDeleted() has
        // told the processor; a second call therefore opens a new window on the same processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_TRUE (processor.getLookAndFeelSet().hasContent());
        processor.editorBeingDeleted (editor.get());
    };

    openAndClose();
    ASSERT_TRUE (set.hasContent());

    // These addresses are taken after the first window has closed. If closing or reopening rebuilt
    // the content, the comparisons after the second call would see different objects.
    const auto* smallKnob = &set.getSmallKnobLook();
    const auto* attackLed = &set.getLedLook (ChainHalf::attack);
    const auto* comboBox = &set.getComboBoxLook();
    const auto* pixels = set.getBackgroundImage().getPixelData();
    // This is a counted pointer, so the typeface stays alive until the comparison and its address
    // cannot be taken over by a new one.
    const auto typeface = set.getMediumFont().getTypefacePtr();

    // A closed window leaves the content in place; the next one borrows the same.
    openAndClose();
    EXPECT_EQ (&set.getSmallKnobLook(), smallKnob);
    EXPECT_EQ (&set.getLedLook (ChainHalf::attack), attackLed);
    EXPECT_EQ (&set.getComboBoxLook(), comboBox);
    EXPECT_EQ (set.getBackgroundImage().getPixelData(), pixels);
    EXPECT_EQ (set.getMediumFont().getTypefacePtr(), typeface);
}

TEST (EditorLookAndFeelSet, FirstUseThroughAnyGetterMakesTheWholeContentOnce)
{
    struct Getter
    {
        const char* name;
        // Reducing each result to an address lets one loop compare images, typefaces and looks
        // alike.
        std::function<const void* (const EditorLookAndFeelSet&)> get;
    };

    const Getter getters[] {
        { "background", [] (const EditorLookAndFeelSet& s) -> const void* { return s.getBackgroundImage().getPixelData(); } },
        { "medium font", [] (const EditorLookAndFeelSet& s) -> const void* { return s.getMediumFont().getTypefacePtr().get(); } },
        { "small knob", [] (const EditorLookAndFeelSet& s) -> const void* { return &s.getSmallKnobLook(); } },
        { "sustain bipolar knob", [] (const EditorLookAndFeelSet& s) -> const void* { return &s.getBipolarKnobLook (ChainHalf::sustain); } },
        { "attack waveform", [] (const EditorLookAndFeelSet& s) -> const void* { return &s.getWaveformLook (ChainHalf::attack); } },
        { "combo box", [] (const EditorLookAndFeelSet& s) -> const void* { return &s.getComboBoxLook(); } },
    };

    for (const auto& getter : getters)
    {
        // Each getter needs a fresh set: the first access fills everything, so on a shared set
        // hasContent() would already be true for the second getter.
        EditorLookAndFeelSet set;
        ASSERT_FALSE (set.hasContent()) << getter.name;

        const auto* first = getter.get (set);
        ASSERT_NE (first, nullptr) << getter.name;
        EXPECT_TRUE (set.hasContent()) << getter.name;

        // Everything else was made with it, and asking again gives the same object.
        EXPECT_TRUE (set.getBackgroundImage().isValid()) << getter.name;
        EXPECT_NE (set.getBookFont().getTypefacePtr(), nullptr) << getter.name;
        EXPECT_EQ (set.getMediumKnobLook (ChainHalf::attack).getHalf(), ChainHalf::attack) << getter.name;
        // The first address was taken before the other getters ran, so this also shows that they
        // did not rebuild the content.
        EXPECT_EQ (getter.get (set), first) << getter.name;
    }
}
