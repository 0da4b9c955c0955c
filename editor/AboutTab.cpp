/*
 * Draws the about page and closes it on a click. paint works out its positions from the
 * component's current size, so the page needs no layout step: getPanelArea gives the panel, and
 * the logo, version, credits and title are placed from it and the page's centre. The fonts and the
 * logo path are members that paint resizes in place; mouseUp fades and hides the page.
 */
#include "AboutTab.h"

#include "resources/EmbeddedFonts.h"
#include "resources/EmbeddedPaths.h"

#include <array>

namespace
{
    struct CreditRow
    {
        const char* role;
        const char* name;
    };

    // The maker is credited for every role; the fourth row is kept free.
    constexpr std::array<CreditRow, 4> creditRows { { { "Production: ", " Ostrelmarque" },
                                                      { "Design: ", " Ostrelmarque" },
                                                      { "DSP: ", " Ostrelmarque" },
                                                      { "", "" } } };

    juce::Rectangle<int> rounded (float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (x, y, w, h).toNearestInt();
    }
} // namespace

AboutTab::AboutTab()
    : regularFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proxima, 15.0f, 0.04f)),
      boldFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proximaBold, 15.0f, 0.04f)),
      logoPath (EmbeddedPaths::logo())
{
}

AboutTab::~AboutTab() = default;

// At 960 x 640 the panel is 250 x 350 with its corner at x = 480 - 125 = 355 and y = 213 - 116.7 =
// 96.3; the 213 comes from an integer division.
juce::Rectangle<float> AboutTab::getPanelArea() const noexcept
{
    const auto s = (float) getWidth() / 960.0f;
    const auto h = (float) getHeight() / 640.0f;
    const auto panelWidth = 250.0f * s;
    const auto panelHeight = 350.0f * h;

    return { (float) (getWidth() / 2) - panelWidth / 2.0f, (float) (getHeight() / 3) - panelHeight / 3.0f,
             panelWidth, panelHeight };
}

void AboutTab::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto s = width / 960.0f;
    const auto h = (float) getHeight() / 640.0f;
    const auto panel = getPanelArea();
    const auto gx = panel.getX(), gy = panel.getY(), pw = panel.getWidth();

    g.fillAll (juce::Colour (shadeColour));
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (panel, 7.0f * s);

    regularFont.setHeight (15.0f * s);
    boldFont.setHeight (15.0f * s);

    g.setColour (juce::Colour (textColour));
    // The member path itself is changed, but the fit is computed from its present bounds, so
    // repeated paints do not add up and a resize is followed.
    logoPath.applyTransform (logoPath.getTransformToScaleToFit (width / 2.0f - 34.0f * s, gy + 33.0f * h, 68.0f * s,
                                                                68.0f * s, true));
    g.fillPath (logoPath);

    g.setFont (regularFont);
    g.drawText (versionText, rounded (gx, gy + 124.0f * h, pw, 13.5f * h), juce::Justification::centred, true);

    // Rounding the first row and the step once keeps the rows evenly spaced: at design size they
    // start at 259, 276, 293 and 310.
    const auto firstRowTop = juce::roundToInt (gy + 163.0f * h);
    const auto rowStep = juce::roundToInt (17.0f * s);

    for (size_t k = 0; k < creditRows.size(); ++k)
    {
        const auto top = (float) (firstRowTop + (int) k * rowStep);
        g.setFont (boldFont);
        g.drawText (creditRows[k].role, rounded (gx, top, pw / 2.0f, 13.0f * h), juce::Justification::centredRight,
                    true);
        g.setFont (regularFont);
        g.drawText (creditRows[k].name, rounded (width / 2.0f, top, width / 2.0f, 13.0f * h),
                    juce::Justification::centredLeft, true);
    }

    g.setFont (boldFont);
    g.drawText ("KALVORA", rounded (gx, gy + 280.0f * h, pw, 18.0f * h), juce::Justification::centred, true);
}

void AboutTab::mouseUp (const juce::MouseEvent&)
{
    if (! isVisible())
        return;

    // The animator fades a snapshot, so the page itself can be hidden at once below.
    if (isShowing())
        fadeOutAnimator.fadeOut (this, fadeMs);

    setVisible (false);
}
