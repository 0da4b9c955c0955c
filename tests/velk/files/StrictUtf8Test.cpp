#include "velk/files/StrictUtf8.h"

#include "support/Utf8Samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using juce::velk::StrictUtf8;

namespace
{
    /** The reference, worked out another way: decode as loosely as the lead
        byte allows (any number of continuation bytes it announces, any value),
        then encode the code point in its shortest form. The bytes are
        well-formed exactly when that gives them back and the code point is a
        scalar value (no surrogate, nothing past U+10FFFF). */
    bool referenceIsWellFormed (const std::vector<unsigned char>& bytes)
    {
        size_t i = 0;

        while (i < bytes.size())
        {
            const auto lead = bytes[i];
            const int length = lead < 0x80 ? 1 : lead >= 0xc0 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                             : lead >= 0xf0 && lead < 0xf8   ? 4
                                                                             : 0;

            if (length == 0 || i + (size_t) length > bytes.size())
                return false;

            std::uint32_t code = length == 1 ? lead : (std::uint32_t) (lead & (0x7f >> length));

            for (int k = 1; k < length; ++k)
            {
                if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                    return false;

                code = (code << 6) | (bytes[i + (size_t) k] & 0x3fu);
            }

            if ((code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
                return false;

            const int shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;

            if (shortest != length)
                return false;

            i += (size_t) length;
        }

        return true;
    }

    bool strictIsWellFormed (const std::vector<unsigned char>& bytes)
    {
        return StrictUtf8::isValid (reinterpret_cast<const char*> (bytes.data()), bytes.size());
    }

    class StrictUtf8Samples : public ::testing::TestWithParam<Utf8Sample>
    {
    };
} // namespace

// Each sequence alone, inside a name and cut off at the end of the text.
TEST_P (StrictUtf8Samples, AreTakenExactlyWhenWellFormed)
{
    const auto& sample = GetParam();
    const std::string alone (sample.bytes);
    const auto inName = "Hall " + alone + ".wav";

    EXPECT_EQ (StrictUtf8::isValid (alone.data(), alone.size()), sample.wellFormed);
    EXPECT_EQ (StrictUtf8::isValid (inName.data(), inName.size()), sample.wellFormed);
    EXPECT_EQ (StrictUtf8::isValid (rawString (inName.c_str())), sample.wellFormed);

    // A framework string keeps the bytes as they were given.
    EXPECT_EQ (rawLength (rawString (inName.c_str())), inName.size());

    // Without its last byte a multi-byte sequence is cut short.
    if (sample.wellFormed)
    {
        EXPECT_FALSE (StrictUtf8::isValid (alone.data(), alone.size() - 1));
    }
}

INSTANTIATE_TEST_SUITE_P (IllFormed, StrictUtf8Samples, ::testing::ValuesIn (illFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (WellFormed, StrictUtf8Samples, ::testing::ValuesIn (wellFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });

// Every sequence of one and two bytes, every three bytes after a lead of three
// or four, and seeded four-byte ones over every lead from F0, agree with the
// reference; so does every code point encoded on its own.
TEST (StrictUtf8, AgreesWithAReferenceOnEveryShortSequence)
{
    std::vector<unsigned char> bytes;
    int disagreements = 0;

    const auto check = [&]
    {
        if (strictIsWellFormed (bytes) != referenceIsWellFormed (bytes) && ++disagreements <= 10)
        {
            std::string hex;

            for (auto b : bytes)
                hex += juce::String::toHexString ((int) b).paddedLeft ('0', 2).toStdString() + " ";

            ADD_FAILURE() << hex;
        }
    };

    for (int a = 0; a < 256; ++a)
    {
        bytes = { (unsigned char) a };
        check();

        for (int b = 0; b < 256; ++b)
        {
            bytes = { (unsigned char) a, (unsigned char) b };
            check();

            // Three bytes after every lead of three or four: after any other
            // byte the third begins a sequence of its own, which the shorter
            // ones cover.
            for (int c = 0; a >= 0xe0 && c < 256; ++c)
            {
                bytes = { (unsigned char) a, (unsigned char) b, (unsigned char) c };
                check();
            }
        }
    }

    std::mt19937 random (20261214);

    for (int i = 0; i < 2000000; ++i)
    {
        const auto word = random();
        bytes = { (unsigned char) (0xf0 | (word & 0x0f)), (unsigned char) (word >> 8), (unsigned char) (word >> 16),
                  (unsigned char) (word >> 24) };

        // Mostly continuation bytes after the lead, where the ranges' edges are.
        if ((word & 0x30) != 0)
            for (size_t k = 1; k < 4; ++k)
                bytes[k] = (unsigned char) (0x80 | (bytes[k] & 0x3f));

        check();
    }

    int scalarValues = 0;

    for (std::uint32_t code = 1; code <= 0x10ffff; ++code)
    {
        char encoded[4];
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) code);
        juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) code);
        const auto isScalar = code < 0xd800 || code > 0xdfff;
        scalarValues += isScalar ? 1 : 0;

        if (StrictUtf8::isValid (encoded, length) != isScalar && ++disagreements <= 10)
            ADD_FAILURE() << "U+" << juce::String::toHexString ((int) code);
    }

    EXPECT_EQ (disagreements, 0);
    EXPECT_EQ (scalarValues, 0x10ffff - 2048);
}

TEST (StrictUtf8, EmptyTextIsWellFormedAndANulIsACharacter)
{
    EXPECT_TRUE (StrictUtf8::isValid ("", 0));
    EXPECT_TRUE (StrictUtf8::isValid (nullptr, 0));
    EXPECT_FALSE (StrictUtf8::isValid (nullptr, 1));
    EXPECT_TRUE (StrictUtf8::isValid (juce::String()));
    EXPECT_TRUE (StrictUtf8::isValid ("a\0b", 3));
    EXPECT_FALSE (StrictUtf8::isValid ("a\0\xc0\xaf", 4));
}
