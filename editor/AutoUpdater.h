#pragma once

#include "BigButton.h"
#include "DownloadComponent.h"
#include "PaginationComponent.h"
#include "lookandfeel/DontAskLAF.h"
#include "velk/interface/FontAwesomeIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/**
    The update pop-up: a dimmed layer over the whole editor with a light panel
    that offers a newer version, downloads its installer with a progress bar and
    hands it over. The panel shows one of four pages: the offer, the running
    download, the end of a download that succeeded, and a failure.

    It also reads the update-information file, an XML document whose root element
    carries the latest version (VERSION) and the address of its installer
    (WINURL). The information address is given at construction
    (UpdateAddress::informationAddress for the plug-in; empty switches the check
    off). Only https addresses on that address's host are ever requested (plain
    http for a loopback host), every request has a time-out and follows no
    redirection, and an answer counts only when its status is 2xx and it arrived
    whole.

    The installer is saved where the user chooses (the save dialog asks before
    replacing a file), through a temporary file beside it, so a failed download
    never leaves a partial file under the chosen name. On Windows the installer is
    then started; elsewhere (it is a Windows program) it is only shown in the file
    manager, and the done page says so. Dialogs and the hand-over go through
    juce::velk::DialogFunctions.

    Threads: fetchLatestVersion and fetchInstallerUrl may run on any thread; the
    download listener callbacks run on the download's thread and only store
    atomics; everything else is the message thread's. Deleting the pop-up cancels
    a running download and waits only for its thread to notice.

    Output: the change message, sent (asynchronously) when the pop-up is closed
    with its opt-out ticked; the editor then stops offering the update.
*/
class AutoUpdater : public juce::Component,
                    public juce::URL::DownloadTask::Listener,
                    public juce::Timer,
                    public juce::ChangeBroadcaster,
                    public juce::velk::FontAwesomeIcons
{
public:
    explicit AutoUpdater (const juce::String& address);
    ~AutoUpdater() override;

    //==============================================================================
    /** The version of this build, as the information file writes it. */
    static constexpr const char* runningVersion = "1.0.1";

    /** True when a version text fetched by fetchLatestVersion offers an update:
        any text other than runningVersion and "-1", compared exactly, so a lower
        version counts as well. */
    static bool isUpdate (const juce::String& latestVersion);

    /** Fetches the update-information file and returns its VERSION text, or "-1"
        when the file cannot be read (no address, no answer, a status other than
        2xx, a broken-off answer, not XML, no or an empty VERSION). Remembers the
        file's installer address for fetchInstallerUrl.

        Blocks for the request, but never long: connecting and each stall are cut
        off after a few seconds, the whole read after a few more, and the request is
        cancelled as soon as the calling juce::Thread is asked to exit. Meant for a background
        thread; any thread. With an empty address it answers at once and touches no
        network. */
    juce::String fetchLatestVersion();

    /** The installer address remembered from the last successful
        fetchLatestVersion, when it lies on the update host (see UpdateAddress);
        otherwise an empty address. Requests nothing. Any thread. */
    juce::URL fetchInstallerUrl() const;

    /** Opens the save dialog (asynchronously) titled "Where do you want to save
        it?", proposing the installer's file name on the desktop; onChosen later
        gets the chosen file, or File() when the user cancelled. */
    void chooseDownloadTarget (const juce::URL& installerAddress, std::function<void (const juce::File&)> onChosen);

    /** Starts the install: asks for the target and, once it is chosen, downloads
        into it (a cancelled dialog or a download that cannot start shows the
        failed page then). False, with nothing asked, when there is no installer
        address on the update host. */
    bool startInstallerDownload();

    /** Downloads the installer into the target, replacing and deleting an earlier
        download. False, with the failed page shown, when the target is empty or
        its folder cannot take the file. */
    bool downloadInto (const juce::URL& installerAddress, const juce::File& target);

    //==============================================================================
    /** Each shows or hides exactly the children of its page. */
    void showOfferPage (bool shouldShow);
    void showDownloadingPage (bool shouldShow);
    void showDonePage (bool shouldShow);
    void showFailedPage (bool shouldShow);

    /** Draws one glyph of the icon font centred in the area, the font as high as
        the area is wide, in black at alpha 0.7. */
    void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<int> area);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Download thread: stores the fraction downloaded, -1 when the total is
        unknown. */
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    /** Download thread: stores the outcome for the timer. */
    void finished (juce::URL::DownloadTask* task, bool success) override;
    /** 40 ms while a download runs: shows the progress and, once the download
        has ended, the done or the failed page. */
    void timerCallback() override;

    //==============================================================================
    /** The text of the percentage label for a fraction: the rounded percentage
        (halves away from zero) clamped to 0..100 and " %", or an empty text for
        a negative or undefined fraction (total unknown). */
    static juce::String percentText (double fraction);

    /** Where the opt-out is written: "Preferences/kalvora_preferences.xml" in
        the plug-in data folder. */
    static juce::File preferencesFile();

    /** Time-outs of the information request, in milliseconds: for connecting and
        for any stall (rounded up to whole seconds by the network layer), and for
        the whole read. */
    static constexpr int informationTimeoutMs = 2000, informationDeadlineMs = 4000;
    /** The largest information file read, in bytes. */
    static constexpr int maxInformationBytes = 65536;

    /** Children, for the editor's layout and for tests. */
    BigButton& getInstallButton() noexcept { return *installButton; }
    BigButton& getLaterButton() noexcept { return *laterButton; }
    BigButton& getHideButton() noexcept { return *hideButton; }
    BigButton& getCloseButton() noexcept { return *closeButton; }
    juce::ToggleButton& getDontAskToggle() noexcept { return *dontAskToggle; }
    juce::Label& getPercentLabel() noexcept { return *percentLabel; }
    juce::Label& getDoneLine (int line) noexcept { return line == 1 ? *doneLine1 : *doneLine2; }
    juce::Label& getFailedLine (int line) noexcept { return line == 1 ? *failedLine1 : *failedLine2; }
    DownloadComponent& getProgressBar() noexcept { return *progressBar; }
    /** True from the start of a download until the timer has seen its end. */
    bool isDownloadRunning() const noexcept { return downloadRunning; }

private:
    struct Geometry
    {
        float s, pw, ph, gx, gy;
    };
    Geometry geometry() const;

    std::unique_ptr<juce::XmlElement> readInformation() const;
    void buttonReleased (BigButton& button);
    void showStartFailed();
    void handOverInstaller();
    void fadeOutAndHide();
    static void writeOptOut();

    const juce::String infoUrl;
    std::atomic<double> progressFraction { 0.0 };
    std::unique_ptr<juce::URL::DownloadTask> downloadTask;

    juce::Font textFont, boldFont;

    std::unique_ptr<BigButton> installButton, laterButton, hideButton, closeButton;
    std::unique_ptr<juce::ToggleButton> dontAskToggle;
    std::unique_ptr<juce::Label> offerLine1, offerLine2, dontAskLine, downloadingLine, percentLabel, doneLine1, doneLine2,
        failedLine1, failedLine2;
    std::unique_ptr<DownloadComponent> progressBar;
    std::unique_ptr<PaginationComponent> offerDot, downloadingDot, endDot;

    juce::Path logoPath;
    juce::ComponentAnimator animator;
    DontAskLAF dontAskLook;

    // Written by the download thread, read and consumed by the timer.
    std::atomic<bool> downloadFinished { false }, downloadSucceeded { false };
    juce::File downloadTarget;
    bool downloadRunning = false;

    juce::CriticalSection installerLock;
    juce::String installerAddress; // guarded by installerLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
