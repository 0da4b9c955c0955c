#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The update pop-up. It also reads the update-information file, an XML document
    whose root element carries the latest version (VERSION) and the address of its
    installer (WINURL).

    The information address is given at construction (UpdateAddress::
    informationAddress for the plug-in; empty switches the check off). Only https
    addresses on that address's host are ever requested (plain http for a
    loopback host), every request has a time-out and follows no redirection, and
    an answer counts only when its status is 2xx.
*/
class AutoUpdater : public juce::Component
{
public:
    explicit AutoUpdater (const juce::String& address);
    ~AutoUpdater() override;

    //==============================================================================
    /** Fetches the update-information file and returns its VERSION text, or "-1"
        when the file cannot be read (no address, no answer, a status other than
        2xx, not XML, no or an empty VERSION). Remembers the file's installer
        address for fetchInstallerUrl.

        Blocks for the request, but never long: connecting and each stall are cut
        off after a few seconds, the whole read after a few more, and the read stops
        as soon as the calling juce::Thread is asked to exit. Meant for a background
        thread; any thread. With an empty address it answers at once and touches no
        network. */
    juce::String fetchLatestVersion();

    /** The installer address remembered from the last successful
        fetchLatestVersion, when it lies on the update host (see UpdateAddress);
        otherwise an empty address. Requests nothing. Any thread. */
    juce::URL fetchInstallerUrl() const;

    /** The version of this build, as the information file writes it. */
    static constexpr const char* runningVersion = "1.0.1";

    /** True when a version text fetched by fetchLatestVersion offers an update:
        any text other than runningVersion and "-1", compared exactly, so a lower
        version counts as well. */
    static bool isUpdate (const juce::String& latestVersion);

    /** Time-outs of the information request, in milliseconds: for connecting and
        for any stall (rounded up to whole seconds by the network layer), and for
        the whole read. */
    static constexpr int informationTimeoutMs = 2000, informationDeadlineMs = 4000;
    /** The largest information file read, in bytes. */
    static constexpr int maxInformationBytes = 65536;

private:
    /** The parsed information file, or nothing (see fetchLatestVersion). */
    std::unique_ptr<juce::XmlElement> readInformation() const;

    const juce::String infoUrl;

    juce::CriticalSection installerLock;
    juce::String installerAddress; // guarded by installerLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
