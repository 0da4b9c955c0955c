#pragma once

#include <juce_core/juce_core.h>

/**
    The addresses the update pop-up may use, and the rules that keep it on the
    maker's update host.

    The update host is a build option (KALVORA_UPDATE_HOST); without one the
    information address is empty and nothing is ever fetched. An address is
    accepted only with the https scheme on the trusted address's host and port;
    plain http is accepted for a loopback host (127.0.0.1 or localhost), which
    only tests configure. User names, blanks, quotes and other characters a shell
    or a file manager might act on make an address unacceptable.

    Pure functions of their arguments: any thread.
*/
class UpdateAddress
{
public:
    /** The path of the update-information file on the update host. */
    static constexpr const char* informationPath = "/autoupdater/info.xml";

    /** "https://" + host + informationPath, or an empty text for an empty host. */
    static juce::String informationAddressFor (const juce::String& host);

    /** The information address of this build: informationAddressFor the update
        host the build was configured with (empty when none was). */
    static juce::String informationAddress();

    /** True when the address has an accepted scheme for its host and names the
        same host and port as the trusted address, which must be acceptable
        itself. An address is acceptable as its own trusted address exactly when
        its scheme fits its host. */
    static bool isAllowed (const juce::String& address, const juce::String& trustedAddress);

    /** The text after the address's last "/" (the whole text when it holds none),
        without its query or fragment, made into a legal file name; empty when
        nothing of a file name is left or the name is not a plain one
        (juce::velk::SafeRelativePath::isPlainName). */
    static juce::String fileNameOf (const juce::String& address);

    UpdateAddress() = delete;
};
