#include "StrictUtf8.h"

#include <cstring>

namespace juce::velk
{
bool StrictUtf8::isValid (const char* bytes, std::size_t numBytes) noexcept
{
    if (bytes == nullptr)
        return numBytes == 0;

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* const end = p + numBytes;

    const auto isContinuation = [] (unsigned char b) noexcept { return b >= 0x80 && b <= 0xbf; };

    while (p < end)
    {
        const auto lead = *p;

        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        // The range the second byte must lie in, and how many bytes follow the lead.
        unsigned char low = 0x80, high = 0xbf;
        std::size_t following = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            following = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;  // below: overlong
            high = lead == 0xed ? 0x9f : 0xbf; // above: a surrogate
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;  // below: overlong
            high = lead == 0xf4 ? 0x8f : 0xbf; // above: past U+10FFFF
        }
        else
        {
            return false; // a continuation byte without a lead, C0, C1 or F5..FF
        }

        if ((std::size_t) (end - p) <= following)
            return false;

        if (p[1] < low || p[1] > high)
            return false;

        for (std::size_t i = 2; i <= following; ++i)
            if (! isContinuation (p[i]))
                return false;

        p += following + 1;
    }

    return true;
}

bool StrictUtf8::isValid (const String& text) noexcept
{
    // The raw bytes: the framework's own byte count decodes and re-encodes,
    // which would measure an overlong form by what it decodes to.
    const auto* bytes = text.toRawUTF8();
    return isValid (bytes, std::strlen (bytes));
}
} // namespace juce::velk
