/*
 * Slides a child label to and fro inside the component by moving its x position from a timer. The
 * callback runs a four-state cycle (rest, slide left, rest, slide back) measured by clock time, so
 * a late tick gives a longer step rather than a slower slide. Changing the text, font or home
 * offset, or stopping, goes through goHome, which restarts the cycle and lays the label out again.
 */
#include "LabelWithAutoScrolling.h"

namespace juce::velk
{
namespace
{
    enum ScrollState
    {
        restingAtHome = 0,
        slidingLeft = 1,
        restingAtEnd = 2,
        slidingBack = 3
    };
} // namespace

LabelWithAutoScrolling::LabelWithAutoScrolling()
{
    label.setFont (font);
    label.setBorderSize ({});
    label.setJustificationType (Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setScrolling (true);
}

LabelWithAutoScrolling::~LabelWithAutoScrolling()
{
    stopTimer();
}

void LabelWithAutoScrolling::setText (const String& newText)
{
    text = newText;
    textWidth = roundToInt (std::ceil (font.getStringWidthFloat (text)));
    label.setText (text, dontSendNotification);
    goHome();
}

void LabelWithAutoScrolling::setFont (const Font& newFont)
{
    font = newFont;
    label.setFont (font);
    // The width depends on the font, so the text is set again to measure it and start from home.
    setText (text);
}

void LabelWithAutoScrolling::setHomeOffset (int newHomeOffset)
{
    homeOffset = newHomeOffset;
    goHome();
}

void LabelWithAutoScrolling::setScrolling (bool shouldScroll, int intervalMilliseconds)
{
    if (shouldScroll)
    {
        lastStepTime = Time::currentTimeMillis();
        startTimer (jmax (1, intervalMilliseconds));
    }
    else
    {
        stopTimer();
        goHome();
    }
}

void LabelWithAutoScrolling::goHome()
{
    scrollOffset = homeOffset;
    scrollState = restingAtHome;
    lastStepTime = Time::currentTimeMillis();
    resized();
}

void LabelWithAutoScrolling::resized()
{
    label.setBounds (roundToInt (scrollOffset), 0, textWidth + 10, getHeight());
}

void LabelWithAutoScrolling::timerCallback()
{
    const auto now = Time::currentTimeMillis();
    const auto elapsed = (double) (now - lastStepTime) * 0.001;
    const auto factor = (isMouseButtonDown() || label.isMouseButtonDown()) ? 0.1 : 1.0;
    // A 30 ms tick at 0.02 s per pixel moves 0.03 / 0.02 = 1.5 pixels; with a button held, 0.03 /
    // 0.002 = 15.
    const auto step = elapsed / (factor * secondsPerPixel);

    switch (scrollState)
    {
        case restingAtHome:
        case restingAtEnd:
            // lastStepTime stays put during a rest, so elapsed grows until the pause is over.
            if (elapsed >= factor * pauseSeconds)
            {
                scrollState = (scrollState == restingAtHome) ? slidingLeft : slidingBack;
                lastStepTime = now;
            }
            break;

        case slidingLeft:
        {
            scrollOffset -= step;
            // The left-most offset: a width of 100 and a 160 pixel text give -60, where the text's
            // end meets the right edge.
            const auto end = (double) (getWidth() - textWidth);

            if (scrollOffset <= end)
            {
                // A text that fits never leaves home.
                scrollOffset = end > homeOffset ? (double) homeOffset : end;
                scrollState = restingAtEnd;
            }

            lastStepTime = now;
            break;
        }

        case slidingBack:
            scrollOffset += step;

            if (scrollOffset >= homeOffset)
            {
                scrollOffset = homeOffset;
                scrollState = restingAtHome;
            }

            lastStepTime = now;
            break;

        default:
            break;
    }

    resized();

    // Puts the text back if it was changed on the label directly, for instance through getLabel().
    if (label.getText() != text)
        label.setText (text, dontSendNotification);
}
} // namespace juce::velk
