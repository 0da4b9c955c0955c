/*
 * Shows a plug-in's editor in a desktop window, reads that part of the screen back from the X
 * server and writes it as a PNG. capture runs the message loop between its steps so that the
 * window can appear, resize and paint before grabScreenArea copies the pixels over an X connection
 * of its own. The editor is gone before the file is written.
 */
#include "EditorScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
} // namespace

juce::Image EditorScreenshot::grabScreenArea (juce::Rectangle<int> area)
{
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || area.isEmpty())
        return {};

    const auto screen = DefaultScreen (display.get());
    const juce::Rectangle<int> screenArea (0, 0, DisplayWidth (display.get(), screen),
                                           DisplayHeight (display.get(), screen));

    // X answers a read that reaches beyond the root window with a BadMatch error, so such an area
    // is turned away first.
    if (! screenArea.contains (area))
        return {};

    XSync (display.get(), False);
    // XDestroyImage is a macro, so it is wrapped to serve as the deleter.
    const auto destroyImage = [] (XImage* image) { XDestroyImage (image); };
    std::unique_ptr<XImage, decltype (destroyImage)> xImage (
        XGetImage (display.get(), RootWindow (display.get(), screen), area.getX(), area.getY(),
                   (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap),
        destroyImage);
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // Counts the zero bits below a colour mask: 0xff0000 gives 16, so pixel 0x12ab34 yields red
    // 0x12. An empty mask gives 0 instead of looping forever.
    const auto shiftOf = [] (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const auto redShift = shiftOf (xImage->red_mask), greenShift = shiftOf (xImage->green_mask),
               blueShift = shiftOf (xImage->blue_mask);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto value = XGetPixel (xImage.get(), x, y);
            pixels.setPixelColour (x, y,
                                   juce::Colour ((juce::uint8) ((value & xImage->red_mask) >> redShift),
                                                 (juce::uint8) ((value & xImage->green_mask) >> greenShift),
                                                 (juce::uint8) ((value & xImage->blue_mask) >> blueShift)));
        }
    }

    return image;
}

juce::String EditorScreenshot::capture (juce::AudioProcessor& plugin, int requestedWidth, const juce::File& pngFile,
                                        juce::Rectangle<int>& size, int settleMs)
{
    if (! plugin.hasEditor())
        return "the plug-in has no editor";

    // Windows need a display: say so instead of failing inside the window system.
    if (std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay); display == nullptr)
        return "no X display to open the editor on (set DISPLAY, or run inside tests/display/run-with-display.sh)";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    if (editor == nullptr)
        return "the plug-in made no editor";

    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition (20, 20);
    editor->setVisible (true);
    editor->toFront (true);
    pumpMessages (200);

    if (requestedWidth > 0)
    {
        // Keeps the proportions of the editor's first size: 900 x 600 asked for 1200 becomes 1200
        // x 800. The fallback avoids a division by zero height.
        const auto aspect = editor->getHeight() > 0 ? (double) editor->getWidth() / editor->getHeight() : 1.5;
        editor->setSize (requestedWidth, juce::roundToInt (requestedWidth / aspect));
    }

    pumpMessages (juce::jmax (100, settleMs));
    // Read after the wait, so it includes any correction by the editor. Earlier error returns
    // leave the caller's value alone.
    size = editor->getBounds();

    const auto picture = grabScreenArea (editor->getScreenBounds());
    // The picture is already a copy, so the editor can go. The processor is told while the editor
    // still exists, and a failed grab is reported only after this cleanup.
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (50);

    if (! picture.isValid())
        return "cannot read the editor's area from the display (is DISPLAY set, and the screen large enough?)";

    // FileOutputStream appends to an existing file, so the old picture has to be removed first. A
    // failed grab has returned by now and leaves it in place.
    pngFile.deleteFile();
    juce::FileOutputStream stream (pngFile);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return "cannot write " + pngFile.getFullPathName();

    return {};
}
