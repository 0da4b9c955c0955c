/*
 * Builds the update-information address, decides whether another address shares its origin, and
 * derives a file name from an address. The check reduces both addresses to scheme, host and port
 * with originOf, which returns nothing as soon as one rule fails. Comparing these parsed parts,
 * rather than text prefixes, keeps a longer host name that merely begins like the trusted one from
 * matching.
 */
#include "UpdateAddress.h"
#include "velk/files/SafeRelativePath.h"

#include <optional>

#ifndef KALVORA_UPDATE_HOST
 #define KALVORA_UPDATE_HOST ""
#endif

namespace
{
    struct Origin
    {
        juce::String scheme, host;
        int port = 0;
    };

    bool isLoopbackHost (const juce::String& host)
    {
        // An exact comparison, so originOf must lower-case the host first.
        return host == "127.0.0.1" || host == "localhost";
    }

    /** Scheme, host and port of an absolute http or https address whose scheme
        fits its host; nothing for any other text. */
    std::optional<Origin> originOf (const juce::String& address)
    {
        // Nothing that a shell, a URL parser or a file manager could read twice.
        for (auto c : address)
            if (c <= ' ' || c >= 0x7f || juce::String ("\"'`<>\\^{}|$;()!*").containsChar (c))
                return std::nullopt;

        const auto schemeEnd = address.indexOf ("://");
        // Covers both a missing "://" (-1) and an empty scheme (0).
        if (schemeEnd <= 0)
            return std::nullopt;

        Origin origin;
        origin.scheme = address.substring (0, schemeEnd).toLowerCase();

        const auto rest = address.substring (schemeEnd + 3);
        auto authorityEnd = rest.indexOfAnyOf ("/?#");
        if (authorityEnd < 0)
            authorityEnd = rest.length();

        const auto authority = rest.substring (0, authorityEnd);
        if (authority.containsChar ('@'))
            return std::nullopt;

        origin.host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        // Square brackets are not in the set, so IPv6 literals are refused.
        if (origin.host.isEmpty() || ! origin.host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-"))
            return std::nullopt;

        // The default port is filled in so that an address without a port equals one that spells
        // it out, such as ":443" for https.
        if (origin.scheme == "https")
            origin.port = 443;
        else if (origin.scheme == "http" && isLoopbackHost (origin.host))
            origin.port = 80;
        else
            return std::nullopt;

        if (authority.containsChar (':'))
        {
            const auto portText = authority.fromFirstOccurrenceOf (":", false, false);
            // At most five digits keeps the number within an int; 99999 gets this far and fails
            // the range check below. A second colon fails the digits test.
            if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
                return std::nullopt;

            origin.port = portText.getIntValue();
            if (origin.port < 1 || origin.port > 65535)
                return std::nullopt;
        }

        return origin;
    }
} // namespace

juce::String UpdateAddress::informationAddressFor (const juce::String& host)
{
    return host.isEmpty() ? juce::String() : "https://" + host + informationPath;
}

juce::String UpdateAddress::informationAddress()
{
    return informationAddressFor (KALVORA_UPDATE_HOST);
}

bool UpdateAddress::isAllowed (const juce::String& address, const juce::String& trustedAddress)
{
    const auto origin = originOf (address);
    const auto trusted = originOf (trustedAddress);

    return origin.has_value() && trusted.has_value() && origin->scheme == trusted->scheme
           && origin->host == trusted->host && origin->port == trusted->port;
}

juce::String UpdateAddress::fileNameOf (const juce::String& address)
{
    const auto withoutQuery = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto name = withoutQuery.fromLastOccurrenceOf ("/", false, false);
    // Escapes are decoded before the name is made legal, so a slash written as "%2F" is removed as
    // well.
    const auto legal = juce::File::createLegalFileName (juce::URL::removeEscapeChars (name));

    // "." and ".." name folders, not files; the name is proposed inside a
    // folder as text, never interpreted (a leading "~" is part of it).
    return legal.containsOnly (".") || ! juce::velk::SafeRelativePath::isPlainName (legal) ? juce::String() : legal;
}
