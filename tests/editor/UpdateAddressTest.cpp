/*
 * Checks the string handling behind updates: building the information address from a host name,
 * deciding whether a download address is acceptable next to a reference address, and turning an
 * address into a local file name. The functions are called with literal text and nothing is
 * downloaded. An empty result or false is the answer to input that can't be used.
 */
#include "editor/UpdateAddress.h"

#include <gtest/gtest.h>

TEST (UpdateAddress, InformationAddressComesFromTheUpdateHost)
{
    // No host gives an empty address rather than a scheme and path without a host. isAllowed in
    // turn refuses any download when its reference address is empty, as a case below shows.
    EXPECT_EQ (UpdateAddress::informationAddressFor (""), juce::String());
    EXPECT_EQ (UpdateAddress::informationAddressFor ("updates.example.org"),
               "https://updates.example.org/autoupdater/info.xml");
    EXPECT_EQ (UpdateAddress::informationAddress(), UpdateAddress::informationAddressFor (KALVORA_UPDATE_HOST));
}

TEST (UpdateAddress, OnlyHttpsOnTheTrustedHostOrHttpOnLoopback)
{
    // The reference is a complete address, but its path plays no part in the match: downloads in
    // other folders of the same host are accepted.
    const juce::String trusted = "https://updates.example.org/autoupdater/info.xml";
    const juce::String loopback = "http://127.0.0.1:8123/autoupdater/info.xml";

    struct Case
    {
        juce::String address, trustedAddress;
        bool allowed;
    };

    // Scheme, host and port must agree with the reference. Letter case is ignored and an explicit
    // 443 equals the https default. The host is compared whole, so a longer name that begins with
    // it fails, and text before an "@" in the authority is user information, not the host. Spaces,
    // semicolons, "$" and quotes are refused even on the right host. Plain http passes only for
    // the loopback reference with the same port, and "localhost" doesn't count as 127.0.0.1. Port
    // 99999 exceeds the maximum of 65535, so it fails even when both addresses carry it.
    for (const auto& c : { Case { "https://updates.example.org/Kalvora-setup.exe", trusted, true },
                           Case { "HTTPS://Updates.Example.org:443/a/b/Kalvora-setup.exe?x=1", trusted, true },
                           Case { "http://updates.example.org/Kalvora-setup.exe", trusted, false },
                           Case { "https://other.example.org/Kalvora-setup.exe", trusted, false },
                           Case { "https://updates.example.org.evil.net/setup.exe", trusted, false },
                           Case { "https://updates.example.org@evil.net/setup.exe", trusted, false },
                           Case { "https://evil.net/@updates.example.org/setup.exe", trusted, false },
                           Case { "https://updates.example.org:8443/setup.exe", trusted, false },
                           Case { "https://updates.example.org/set up.exe", trusted, false },
                           Case { "https://updates.example.org/setup.exe;rm -rf", trusted, false },
                           Case { "https://updates.example.org/$(reboot).exe", trusted, false },
                           Case { "https://updates.example.org/a'b.exe", trusted, false },
                           Case { "ftp://updates.example.org/setup.exe", trusted, false },
                           Case { "file:///etc/passwd", trusted, false },
                           Case { "updates.example.org/setup.exe", trusted, false },
                           Case { "", trusted, false },
                           Case { "https://updates.example.org/setup.exe", "", false },
                           Case { "https://updates.example.org/setup.exe", "http://updates.example.org/info.xml", false },
                           Case { "http://127.0.0.1:8123/setup.exe", loopback, true },
                           Case { "http://127.0.0.1:8124/setup.exe", loopback, false },
                           Case { "http://127.0.0.1/setup.exe", loopback, false },
                           Case { "http://localhost:8123/setup.exe", loopback, false },
                           Case { "http://127.0.0.1:99999/setup.exe", "http://127.0.0.1:99999/info.xml", false },
                           Case { loopback, loopback, true },
                           Case { trusted, trusted, true } })
        EXPECT_EQ (UpdateAddress::isAllowed (c.address, c.trustedAddress), c.allowed) << c.address << " / " << c.trustedAddress;
}

TEST (UpdateAddress, FileNameIsTheLastPathSegmentMadeLegal)
{
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/downloads/Kalvora-1.0.2-setup.exe"), "Kalvora-1.0.2-setup.exe");
    // The query and fragment are dropped, and %20 is decoded to a space.
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/Kalvora%20setup.exe?token=1#x"), "Kalvora setup.exe");
    EXPECT_EQ (UpdateAddress::fileNameOf ("setup.exe"), "setup.exe");
    // The address is split at "/" before decoding, so the escaped slashes stay in the last
    // segment. Decoding gives "../../.bashrc", and removing the slashes leaves five dots and the
    // name, which can no longer climb folders.
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/..%2F..%2F.bashrc"), ".....bashrc");
    // A bare ".." would name the parent folder, so it gives no name, just like an address that
    // ends in a slash.
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/.."), juce::String());
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/"), juce::String());
    // A leading "~" is part of the name, which is only ever joined to a folder as text.
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/~root"), "~root");
    EXPECT_EQ (UpdateAddress::fileNameOf ("https://h.org/%7Enobody-at-all-here-setup.exe"), "~nobody-at-all-here-setup.exe");
}
