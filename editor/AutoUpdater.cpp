/*
 * Runs the update pop-up: it looks up the latest version, offers the installer, downloads it and
 * hands it to the system. fetchLatestVersion reads the XML information and stores the installer's
 * address under installerLock; the Install button later takes that address, asks for a target file
 * and starts the download through downloadInto. The download's callbacks, progress and finished,
 * only store values, and a 40 ms timer carries them to the label, the bar and the pages. The pages
 * are groups of children of this one component, switched by visibility.
 */
#include "AutoUpdater.h"
#include "EditorPreferences.h"

#include "InstallerDownload.h"
#include "UpdateAddress.h"
#include "engine/PluginFolders.h"
#include "resources/EmbeddedFonts.h"
#include "resources/EmbeddedPaths.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/interface/DialogFunctions.h"
#include "velk/processing/BoundedXmlReader.h"

#include <cmath>

namespace
{
    const juce::Colour textColour (0xb2000000);
    const juce::Colour panelColour (0xffcdccc9);

    // Checked against the platform at build time: the installer is a Windows
    // program, so only Windows starts it.
   #if JUCE_WINDOWS
    constexpr bool startsInstaller = true;
   #else
    constexpr bool startsInstaller = false;
   #endif

    /** While it exists, a signal to the current juce::Thread to exit cancels the
        stream (from the signalling thread, which the stream allows). */
    class CancelOnThreadExit : private juce::Thread::Listener
    {
    public:
        // The current thread is null when the caller is not a juce::Thread, such as the message
        // thread; then nothing is registered and nothing can cancel the stream from here.
        explicit CancelOnThreadExit (juce::WebInputStream& streamToCancel)
            : stream (streamToCancel), thread (juce::Thread::getCurrentThread())
        {
            if (thread != nullptr)
                thread->addListener (this);
        }

        ~CancelOnThreadExit() override
        {
            // Once removed, no call of exitSignalSent is under way.
            if (thread != nullptr)
                thread->removeListener (this);
        }

    private:
        void exitSignalSent() override { stream.cancel(); }

        juce::WebInputStream& stream;
        juce::Thread* const thread;
    };
} // namespace

// Builds the children of every page once and then hides all but the offer page, so later page
// changes only switch visibility. The two factory lambdas also add the child to this component;
// the caller just keeps the ownership.
AutoUpdater::AutoUpdater (const juce::String& address)
    : infoUrl (address),
      textFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proxima, 12.0f, 0.03f)),
      boldFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proximaBold, 14.0f, 0.02f))
{
    const auto makeButton = [this] (const juce::String& caption)
    {
        auto button = std::make_unique<BigButton>();
        button->setButtonText (caption);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        return button;
    };

    const auto makeLabel = [this] (const juce::String& text, juce::Justification justification)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setColour (juce::Label::textColourId, textColour);
        label->setJustificationType (justification);
        label->setBorderSize ({});
        // Labels let clicks through, so a press on a text goes to what lies beneath it.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
        return label;
    };

    installButton = makeButton ("Install");
    laterButton = makeButton ("Later");
    closeButton = makeButton ("Close");
    offerLine1 = makeLabel ("A new version of Kalvora is out.", juce::Justification::left);
    offerLine2 = makeLabel ("Download its installer now?", juce::Justification::left);

    dontAskToggle = std::make_unique<juce::ToggleButton>();
    dontAskToggle->setLookAndFeel (&dontAskLook);
    dontAskToggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*dontAskToggle);

    dontAskLine = makeLabel ("Don't ask me again", juce::Justification::left);
    downloadingLine = makeLabel ("Downloading...", juce::Justification::left);
    percentLabel = makeLabel ("0 %", juce::Justification::right);

    progressBar = std::make_unique<DownloadComponent>();
    addAndMakeVisible (*progressBar);

    doneLine1 = makeLabel ("Download complete", juce::Justification::centred);
    doneLine2 = makeLabel (startsInstaller ? "The installer is starting." : "Shown in your file manager.",
                           juce::Justification::centred);
    failedLine1 = makeLabel ("Download failed", juce::Justification::centred);
    failedLine2 = makeLabel ("Please try again later.", juce::Justification::centred);
    hideButton = makeButton ("Hide");

    offerDot = std::make_unique<PaginationComponent>();
    downloadingDot = std::make_unique<PaginationComponent>();
    endDot = std::make_unique<PaginationComponent>();
    for (auto* dot : { offerDot.get(), downloadingDot.get(), endDot.get() })
        addAndMakeVisible (dot);

    // doneLine1 is left out of this list because it gets the bold font; resized() repeats the same
    // split.
    for (auto* label : { offerLine1.get(), offerLine2.get(), dontAskLine.get(), downloadingLine.get(),
                         percentLabel.get(), doneLine2.get(), failedLine1.get(), failedLine2.get() })
        label->setFont (textFont);
    doneLine1->setFont (boldFont);

    showDownloadingPage (false);
    showDonePage (false);
    showFailedPage (false);

    // Listening to nested children as well is what brings the buttons' mouse events to mouseEnter,
    // mouseExit, mouseDown and mouseUp below.
    addMouseListener (this, true);
    logoPath = EmbeddedPaths::logo();
}

AutoUpdater::~AutoUpdater()
{
    // The download first: its thread reports into this object until it stops.
    stopTimer();
    downloadTask.reset();
    removeMouseListener (this);
    // JUCE requires that a look-and-feel is no longer in use when it is deleted, so the toggle
    // lets go of dontAskLook first.
    dontAskToggle->setLookAndFeel (nullptr);
}

//==============================================================================
bool AutoUpdater::isUpdate (const juce::String& latestVersion)
{
    // The strings are compared for inequality, not for order: a text other than the running
    // version counts as an update, except "-1", which fetchLatestVersion returns when the lookup
    // fails.
    return latestVersion != runningVersion && latestVersion != "-1";
}

// Blocks the calling thread while it fetches and parses the information. A refused address, a
// failed connection, a bad status, an exit request, a missed deadline and an oversized answer all
// end in nullptr, so the caller has one failure to handle.
std::unique_ptr<juce::XmlElement> AutoUpdater::readInformation() const
{
    if (! UpdateAddress::isAllowed (infoUrl, infoUrl))
        return nullptr;

    juce::WebInputStream stream (juce::URL (infoUrl), false);
    // With no redirects followed, a 3xx answer arrives as it is and is turned down by the status
    // check below.
    stream.withConnectionTimeout (informationTimeoutMs).withNumRedirectsToFollow (0);

    // Asking the calling thread to exit cancels the request at once, even while
    // it waits for the server.
    const CancelOnThreadExit cancelOnExit (stream);
    // The exit flag is read after the listener is in place: a signal sent before that would not
    // have reached the listener and shows only in the flag.
    if (juce::Thread::currentThreadShouldExit() || ! stream.connect (nullptr))
        return nullptr;

    const auto status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return nullptr;

    juce::MemoryOutputStream text;
    // The connection timeout does not limit how long the body may take, so a server that keeps
    // sending slowly is stopped by this deadline, counted from the moment the connection stands.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) informationDeadlineMs;

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit() || juce::Time::getMillisecondCounter() > deadline)
            return nullptr;

        // Small reads, so the checks above come round often even on a slow line.
        char buffer[256];
        const auto count = stream.read (buffer, (int) sizeof (buffer));
        // Zero or less covers both the end of the answer and a read error; isError() after the
        // loop tells them apart.
        if (count <= 0)
            break;

        text.write (buffer, (size_t) count);
        // Checked after each append, so the text can pass the limit by at most one read of 256
        // bytes before the answer is dropped.
        if (text.getDataSize() > (size_t) maxInformationBytes)
            return nullptr;
    }

    // A broken-off answer is no answer.
    if (stream.isError())
        return nullptr;

    return juce::velk::BoundedXmlReader::parse (text.toUTF8());
}

juce::String AutoUpdater::fetchLatestVersion()
{
    const auto information = readInformation();
    if (information == nullptr)
        return "-1";

    const auto version = information->getStringAttribute ("VERSION");
    if (version.isEmpty())
        return "-1";

    // Taken only after the network read, so fetchInstallerUrl never waits for the server, just for
    // this assignment. A missing WINURL stores an empty address and the version is still reported.
    const juce::ScopedLock sl (installerLock);
    installerAddress = information->getStringAttribute ("WINURL");
    return version;
}

// The address came from the downloaded information, so it is checked against infoUrl each time it
// is used. An empty URL tells the caller that there is nothing to download.
juce::URL AutoUpdater::fetchInstallerUrl() const
{
    const juce::ScopedLock sl (installerLock);
    return UpdateAddress::isAllowed (installerAddress, infoUrl) ? juce::URL (installerAddress) : juce::URL();
}

//==============================================================================
void AutoUpdater::chooseDownloadTarget (const juce::URL& installerAddress, std::function<void (const juce::File&)> onChosen)
{
    const auto name = UpdateAddress::fileNameOf (installerAddress.toString (true));
    // Joined as text: the address's name is never parsed as a path.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto named = juce::velk::SafeRelativePath::child (desktop, name);
    // An empty File means no usable child path came of the name; the dialog then starts at the
    // desktop itself.
    const auto proposed = named != juce::File() ? named : desktop;
    juce::velk::DialogFunctions::chooseFileToSaveAsync ("Where do you want to save it?", proposed, "*", std::move (onChosen));
}

// True means that the file dialog was asked for, not that a download runs: the outcome is settled
// later in downloadInto. False, for a refused address or one without a file name, leaves it to the
// caller to show the failure.
bool AutoUpdater::startInstallerDownload()
{
    const auto address = fetchInstallerUrl();
    if (address.isEmpty() || UpdateAddress::fileNameOf (address.toString (true)).isEmpty())
        return false;

    // The dialog may answer after this pop-up (and its editor) is gone.
    chooseDownloadTarget (address, [safeThis = juce::Component::SafePointer<AutoUpdater> (this), address] (const juce::File& target)
    {
        if (safeThis != nullptr)
            safeThis->downloadInto (address, target);
    });
    return true;
}

bool AutoUpdater::downloadInto (const juce::URL& installerAddress, const juce::File& target)
{
    // The old task goes before the flags are cleared. Its thread writes the same fields, so a late
    // finish from it could otherwise end the new download.
    downloadTask.reset();
    downloadRunning = false;
    downloadFinished = false;
    downloadSucceeded = false;
    progressFraction = 0.0;
    progressBar->stopTimer();
    progressBar->setFraction (0.0);
    percentLabel->setText (percentText (0.0), juce::dontSendNotification);

    // An empty target is handled like a download that could not start, and both lead to the failed
    // page.
    auto task = target != juce::File() ? std::make_unique<InstallerDownload> (installerAddress, target, this) : nullptr;
    if (task == nullptr || ! task->start())
    {
        showStartFailed();
        return false;
    }

    downloadTarget = target;
    // The task is kept only once it has started; on the failure path above the local pointer
    // deletes it. Callbacks arriving before the timer runs are not lost, because they only set
    // fields that the first tick reads.
    downloadTask = std::move (task);
    downloadRunning = true;
    startTimer (40);
    return true;
}

// Does not touch the offer page, which buttonReleased has already hidden. The done page is hidden
// before the failed one is shown because they share a button and a dot.
void AutoUpdater::showStartFailed()
{
    stopTimer();
    showDownloadingPage (false);
    showDonePage (false);
    showFailedPage (true);
    repaint();
}

// Windows starts the downloaded file, other platforms show it in the file manager; doneLine2 words
// this by the same constant.
void AutoUpdater::handOverInstaller()
{
    if (! downloadTarget.existsAsFile())
        return;

    if (startsInstaller)
        juce::velk::DialogFunctions::startFile (downloadTarget);
    else
        juce::velk::DialogFunctions::revealFile (downloadTarget);
}

//==============================================================================
void AutoUpdater::progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    // An unknown length becomes -1, which empties the percentage but still sets the bar going in
    // timerCallback. 3 of 12 MB gives 0.25, shown as "25 %".
    progressFraction = totalLength > 0 ? (double) bytesDownloaded / (double) totalLength : -1.0;
}

void AutoUpdater::finished (juce::URL::DownloadTask*, bool success)
{
    // The result is stored before the flag: the timer reads downloadSucceeded only after it has
    // seen downloadFinished.
    downloadSucceeded = success;
    downloadFinished = true;
}

juce::String AutoUpdater::percentText (double fraction)
{
    // Written as a negated comparison so that NaN is caught along with negative values.
    if (! (fraction >= 0.0))
        return {};

    // Rounds to whole percent and caps at 100: 0.256 gives "26 %", 1.3 gives "100 %".
    return juce::String (std::lround (100.0 * juce::jmin (fraction, 1.0))) + " %";
}

void AutoUpdater::timerCallback()
{
    const auto fraction = progressFraction.load();
    percentLabel->setText (percentText (fraction), juce::dontSendNotification);

    // exchange reads and clears the flag in one step, so the end of a download is handled once.
    if (downloadFinished.exchange (false))
    {
        stopTimer();
        progressBar->stopTimer();
        progressBar->setFraction (0.0);
        downloadRunning = false;
        progressFraction = 0.0;

        // Hides the downloading page before one of the two end pages comes up; the timer also runs
        // while the pop-up is hidden, so this can happen out of sight.
        showDownloadingPage (false);

        if (downloadSucceeded)
        {
            handOverInstaller();
            showDonePage (true);
        }
        else
        {
            showFailedPage (true);
        }

        repaint();
        return;
    }

    progressBar->setFraction (fraction);
    // The bar's own timer starts with the first sign of progress. A fraction of 0 means nothing
    // has arrived yet, while -1 counts as progress of unknown size.
    if (fraction != 0.0 && ! progressBar->isTimerRunning())
        progressBar->startTimer (40);
}

//==============================================================================
void AutoUpdater::showOfferPage (bool shouldShow)
{
    for (juce::Component* child : { (juce::Component*) offerLine1.get(), (juce::Component*) offerLine2.get(),
                                    (juce::Component*) installButton.get(), (juce::Component*) laterButton.get(),
                                    (juce::Component*) dontAskToggle.get(), (juce::Component*) dontAskLine.get(),
                                    (juce::Component*) offerDot.get() })
        child->setVisible (shouldShow);
}

void AutoUpdater::showDownloadingPage (bool shouldShow)
{
    for (juce::Component* child : { (juce::Component*) downloadingLine.get(), (juce::Component*) percentLabel.get(),
                                    (juce::Component*) progressBar.get(), (juce::Component*) hideButton.get(),
                                    (juce::Component*) downloadingDot.get() })
        child->setVisible (shouldShow);
}

void AutoUpdater::showDonePage (bool shouldShow)
{
    // closeButton and endDot also belong to the failed page. Hide the one page before showing the
    // other, or the hiding call takes away the shared children.
    for (juce::Component* child : { (juce::Component*) doneLine1.get(), (juce::Component*) doneLine2.get(),
                                    (juce::Component*) closeButton.get(), (juce::Component*) endDot.get() })
        child->setVisible (shouldShow);
}

void AutoUpdater::showFailedPage (bool shouldShow)
{
    for (juce::Component* child : { (juce::Component*) failedLine1.get(), (juce::Component*) failedLine2.get(),
                                    (juce::Component*) closeButton.get(), (juce::Component*) endDot.get() })
        child->setVisible (shouldShow);
}

//==============================================================================
AutoUpdater::Geometry AutoUpdater::geometry() const
{
    // Halves and thirds of the size are integer divisions. At 960 x 640: s = 1, pw = 250, ph =
    // 360, gx = 480 - 125 = 355 and gy = 213 - 120 = 93.
    const auto w = getWidth(), h = getHeight();
    Geometry g;
    g.s = (float) w / 960.0f;
    g.pw = 250.0f * (float) w / 960.0f;
    g.ph = 360.0f * (float) h / 640.0f;
    g.gx = (float) (w / 2) - g.pw / 2.0f;
    g.gy = (float) (h / 3) - g.ph / 3.0f;
    return g;
}

void AutoUpdater::resized()
{
    // The names bind by position, so they have to follow the order of Geometry's fields, here and
    // in paint().
    const auto [s, pw, ph, gx, gy] = geometry();
    const auto w = (float) getWidth();

    textFont.setHeight (15.0f * s);
    boldFont.setHeight (15.0f * s);

    // A label keeps its own copy of the font, so the new height has to be handed to each of them
    // again.
    for (auto* label : { offerLine1.get(), offerLine2.get(), dontAskLine.get(), downloadingLine.get(),
                         percentLabel.get(), doneLine2.get(), failedLine1.get(), failedLine2.get() })
        label->setFont (textFont);
    doneLine1->setFont (boldFont);

    const auto place = [] (juce::Component& child, float x, float y, float width, float height)
    {
        child.setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (height));
    };

    place (*offerLine1, gx + 33.0f * s, gy + 145.0f * s, w, 13.0f * s);
    place (*offerLine2, gx + 33.0f * s, gy + 168.0f * s, pw, 13.0f * s);
    // The two buttons span 38 to 122 and 128 to 212 of the panel's 250 units, which leaves a
    // margin of 38 on either side.
    place (*installButton, gx + 38.0f * s, gy + 196.0f * s, 84.0f * s, 33.0f * s);
    place (*laterButton, gx + 128.0f * s, gy + 196.0f * s, 84.0f * s, 33.0f * s);
    place (*dontAskToggle, gx + 38.0f * s, gy + 244.0f * s, 16.0f * s, 16.0f * s);
    place (*dontAskLine, gx + 59.0f * s, gy + 246.0f * s, pw, 13.0f * s);
    place (*downloadingLine, gx + 33.0f * s, gy + 171.0f * s, w, 13.0f * s);
    place (*percentLabel, gx + 38.0f * s, gy + 171.0f * s, 179.0f * s, 13.0f * s);
    place (*progressBar, gx + 38.0f * s, gy + 199.0f * s, 174.0f * s, 9.0f * s);
    place (*hideButton, gx + 128.0f * s, gy + 225.0f * s, 84.0f * s, 33.0f * s);
    place (*doneLine1, gx, gy + 183.0f * s, pw, 13.0f * s);
    place (*failedLine1, gx, gy + 183.0f * s, pw, 13.0f * s);
    place (*doneLine2, gx, gy + 207.0f * s, pw, 13.0f * s);
    place (*failedLine2, gx, gy + 207.0f * s, pw, 13.0f * s);
    place (*closeButton, gx + 83.0f * s, gy + 247.0f * s, 84.0f * s, 33.0f * s);
    // paint() draws a pale dot at these same three places; change both together.
    place (*offerDot, gx + 100.0f * s, gy + 314.0f * s, 8.0f * s, 8.0f * s);
    place (*downloadingDot, gx + 121.0f * s, gy + 314.0f * s, 8.0f * s, 8.0f * s);
    place (*endDot, gx + 142.0f * s, gy + 314.0f * s, 8.0f * s, 8.0f * s);
}

void AutoUpdater::paint (juce::Graphics& g)
{
    const auto [s, pw, ph, gx, gy] = geometry();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colours::black.withAlpha (0.7f));

    g.setColour (panelColour);
    g.fillRoundedRectangle (gx, gy, pw, ph, 7.0f * s);

    // Fitting the path again to the same box leaves it as it is.
    if (! logoPath.isEmpty() && s > 0.0f)
    {
        logoPath.applyTransform (logoPath.getTransformToScaleToFit (w / 2.0f - 34.0f * s, gy + 33.0f * s, 68.0f * s,
                                                                    68.0f * s, true, juce::Justification::centred));
        g.setColour (textColour);
        g.fillPath (logoPath);
    }

    g.setColour (panelColour);
    // This disc is placed by fractions of the whole component, not of the panel. At 960 x 640 it
    // covers about 492 to 519 across and 171 to 198 down, over the lower right corner of the
    // logo's box (446 to 514, 126 to 194), so it must be drawn after the logo and before its
    // glyph.
    g.fillEllipse (w / 1.95f, h / 3.75f, 27.0f * s, 27.0f * s);
    drawIconGlyph (g, 0xf021, { juce::roundToInt (w / 1.925f), juce::roundToInt (h / 3.625f), juce::roundToInt (15.0f * s),
                                juce::roundToInt (15.0f * s) });

    const juce::Rectangle<int> markArea (juce::roundToInt (gx + 109.0f * s), juce::roundToInt (gy + 135.0f * s),
                                         juce::roundToInt (32.0f * s), juce::roundToInt (24.0f * s));
    // The visible label tells which end page is up, as paint() has no page state of its own; a
    // page change therefore needs a repaint.
    if (doneLine1->isVisible())
        drawIconGlyph (g, 0xf00c, markArea);
    else if (failedLine1->isVisible())
        drawIconGlyph (g, 0xf00d, markArea);

    g.setColour (juce::Colour (0x33000000));
    for (const auto x : { 100.0f, 121.0f, 142.0f })
        g.fillEllipse (gx + x * s, gy + 314.0f * s, 8.0f * s, 8.0f * s);
}

void AutoUpdater::drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<int> area)
{
    g.setColour (textColour);
    // The font height comes from the area's width: the 32 x 24 mark area gives a glyph of height
    // 32, centred in it.
    g.setFont (juce::Font (getIconTypeface()).withHeight ((float) area.getWidth()));
    g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, true);
}

//==============================================================================
namespace
{
    BigButton* bigButtonOf (const juce::MouseEvent& event)
    {
        // Null when the event comes from something other than a BigButton, such as the pop-up
        // itself or the toggle.
        return dynamic_cast<BigButton*> (event.eventComponent);
    }
} // namespace

void AutoUpdater::mouseEnter (const juce::MouseEvent& event)
{
    if (auto* button = bigButtonOf (event))
        button->setHoverAlpha (BigButton::hoverAlpha);
    repaint();
}

void AutoUpdater::mouseExit (const juce::MouseEvent& event)
{
    if (auto* button = bigButtonOf (event))
        button->setHoverAlpha (BigButton::idleAlpha);
    repaint();
}

void AutoUpdater::mouseDown (const juce::MouseEvent& event)
{
    if (auto* button = bigButtonOf (event))
        button->setHoverAlpha (BigButton::pressedAlpha);
    repaint();
}

void AutoUpdater::mouseUp (const juce::MouseEvent& event)
{
    // The action happens on release, wherever the pointer is by then.
    if (auto* button = bigButtonOf (event))
    {
        // Set before the action, which may hide the button, so it is back at its idle look when it
        // is next shown.
        button->setHoverAlpha (BigButton::idleAlpha);
        buttonReleased (*button);
    }

    repaint();
}

void AutoUpdater::buttonReleased (BigButton& released)
{
    auto* button = &released;

    if (button == installButton.get())
    {
        showOfferPage (false);
        showDonePage (false);
        // The downloading page is up before a target has been chosen, so it stays at 0 % while the
        // file dialog is open.
        showDownloadingPage (true);

        if (! startInstallerDownload())
            showStartFailed();
    }
    else if (button == laterButton.get())
    {
        fadeOutAndHide();

        // The tick counts only together with Later; pressing Install does not store it.
        if (dontAskToggle->getToggleState())
        {
            // Written before the message goes out, so a listener that reads the preferences finds
            // the choice in place.
            writeOptOut();
            sendChangeMessage();
        }

        dontAskToggle->setToggleState (false, juce::dontSendNotification);
    }
    else if (button == closeButton.get())
    {
        // The fade comes first: the animator works on a snapshot taken when it starts, so the page
        // changes below are not seen. They leave the pop-up on its offer page for the next time it
        // is shown.
        fadeOutAndHide();
        showDonePage (false);
        showFailedPage (false);
        showDownloadingPage (false);
        showOfferPage (true);
    }
    else if (button == hideButton.get())
    {
        // Only the pop-up goes away; the download and its timer carry on. If it is shown again
        // before the end, it still has the downloading page.
        fadeOutAndHide();
        showDonePage (false);
        showFailedPage (false);
        showDownloadingPage (true);
    }
}

void AutoUpdater::fadeOutAndHide()
{
    animator.fadeOut (this, 200);
    setVisible (false);
}

juce::File AutoUpdater::preferencesFile()
{
    return EditorPreferences::getDefaultFile();
}

void AutoUpdater::writeOptOut()
{
    EditorPreferences::writeUpdateOptOut (preferencesFile());
}
