#include "velk/processing/BoundedXmlReader.h"

#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/Utf8Samples.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace juce::velk;

namespace
{
    /** depth elements, each nested in the one before, each carrying the same
        attributes and followed, inside its parent, by the same filler. */
    juce::String nested (int depth, const juce::String& attributes = {}, const juce::String& filler = {})
    {
        juce::String text;

        for (int i = 0; i < depth; ++i)
            text << "<a" << attributes << ">" << filler;

        for (int i = 0; i < depth; ++i)
            text << "</a>";

        return text;
    }

    /** How deep the framework's tree goes, walked without recursion. */
    int depthOf (const juce::XmlElement& root)
    {
        int deepest = 0;
        juce::Array<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

        while (! pending.isEmpty())
        {
            const auto [element, depth] = pending.removeAndReturn (pending.size() - 1);
            deepest = juce::jmax (deepest, depth);

            for (auto* child : element->getChildIterator())
                if (! child->isTextElement())
                    pending.add ({ child, depth + 1 });
        }

        return deepest;
    }

    constexpr auto limit = BoundedXmlReader::maximumDepth;
} // namespace

// Each of these once kept the framework's parser busy for ever; the first two
// are inputs that the state fuzzer found.
TEST (BoundedXmlReader, InnerProcessingInstructionsAreRefusedBeforeParsing)
{
    for (const auto* text : { "<K>alvora SENS=\",.<?xml version=\"1.0\" encoding=\"UTF-8\"?>EB=\"0wev\"/< />>",
                              "<Kal><?xml version=\"1.0\" encoding=\"UTF-8\"?>50av\"/>",
                              "<a>x<?p?>y</a>",
                              "<?xml version=\"1.0\"?><a><?p?>text</a>" })
    {
        EXPECT_FALSE (BoundedXmlReader::hasNoInnerProcessingInstruction (text)) << text;
        EXPECT_EQ (BoundedXmlReader::parse (juce::String (text)), nullptr) << text;
    }
}

TEST (BoundedXmlReader, DocumentsAsThePlugInWritesThemParse)
{
    for (const auto* text : { "<Kalvora GAIN=\"0.5\"/>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kalvora GAIN=\"0.5\"/>",
                              "  \n<?xml version=\"1.0\"?><A><B X=\"1 &lt; 2\"/></A>",
                              "<A B=\"&amp;&QUOT;&apos;&#10;&#x1F600;\">t &gt; &#60;<![CDATA[<x>]]><!-- <y> --></A>" })
    {
        EXPECT_TRUE (BoundedXmlReader::hasNoInnerProcessingInstruction (text)) << text;
        EXPECT_NE (BoundedXmlReader::parse (juce::String (text)), nullptr) << text;
        EXPECT_NE (BoundedXmlReader::parseStrictly (juce::String (text)), nullptr) << text;
    }
}

TEST (BoundedXmlReader, MissingFileGivesNothing)
{
    EXPECT_EQ (BoundedXmlReader::parse (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                            .getChildFile ("kalvora-no-such-" + juce::Uuid().toString() + ".xml")),
               nullptr);
}

//==============================================================================
struct NestingCase
{
    const char* label;
    juce::String text;
    bool accepted;
};

class BoundedXmlReaderNesting : public ::testing::TestWithParam<NestingCase>
{
};

// Markup inside quotes, comments and CDATA neither opens nor closes elements,
// and self-closing elements do not nest: the count is the parser's, so the
// limit holds exactly at its edge whatever surrounds the tags.
TEST_P (BoundedXmlReaderNesting, RefusesExactlyWhatNestsTooDeep)
{
    const auto& row = GetParam();
    const auto* bytes = row.text.toRawUTF8();
    const auto numBytes = row.text.getNumBytesAsUTF8();

    EXPECT_EQ (BoundedXmlReader::isWithinBounds (bytes, numBytes), row.accepted);

    const auto lenient = BoundedXmlReader::parse (row.text);
    const auto strict = BoundedXmlReader::parseUtf8Strictly (bytes, numBytes);
    EXPECT_EQ (lenient != nullptr, row.accepted);
    EXPECT_EQ (strict != nullptr, row.accepted);

    if (strict != nullptr)
    {
        EXPECT_LE (depthOf (*strict), limit);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Documents, BoundedXmlReaderNesting,
    ::testing::Values (
        NestingCase { "AtTheLimit", nested (limit), true },
        NestingCase { "OneTooDeep", nested (limit + 1), false },
        NestingCase { "ThirtyThousandDeep", nested (30000), false },
        NestingCase { "WithHeaderAndComment", "<?xml version=\"1.0\"?>\n<!-- <b> -->\n" + nested (limit + 1), false },
        NestingCase { "SelfClosingSiblings", nested (limit - 1, " x=\"1\"", "<e/><e y='2' />"), true },
        NestingCase { "SelfClosingOneTooDeep", nested (limit, " x=\"1\"", "<e/>"), false },
        NestingCase { "ClosingTagsInQuotes", nested (limit + 1, " x=\"</a></a>\" y='>'"), false },
        NestingCase { "OpeningTagsInQuotes", nested (limit, " x=\"<a><a>\" y='<a>'"), true },
        NestingCase { "ClosingTagsInComments", nested (limit + 1, {}, "<!-- </a></a> -->"), false },
        NestingCase { "OpeningTagsInComments", nested (limit, {}, "<!--<a><a>--><!----><!-- -- -->"), true },
        NestingCase { "ClosingTagsInCData", nested (limit + 1, {}, "<![CDATA[</a></a>]]>"), false },
        NestingCase { "OpeningTagsInCData", nested (limit, {}, "<![CDATA[<a><a>]]>"), true },
        NestingCase { "ReferencesInText", nested (limit, {}, "&lt;a&gt; &#60;/a&#x3E;"), true },
        // Constructs on which a simple scan and the parser could disagree.
        NestingCase { "UnknownEntityHidingTags", "<a x=\"&\"</a></a>;\">" + nested (limit), false },
        NestingCase { "DocumentType", "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]><a>&e;</a>", false },
        NestingCase { "UnquotedAttribute", "<a x=1>" + nested (limit), false },
        NestingCase { "GapAfterOpeningBracket", "< a>" + nested (limit), false },
        NestingCase { "QuoteOutsideAnyValue", "<a \"</a>\">" + nested (limit), false },
        NestingCase { "CommentInsideTag", "<a <!-- --> x='1'>" + nested (limit - 1) + "</a>", false }),
    [] (const auto& info) { return std::string (info.param.label); });

// Seeded random documents, well formed around the limit's depth, with markup
// hidden in values, comments and CDATA, and now and then a piece on which a
// simple scan and the parser could read the rest differently: whenever the
// reader lets one through, the framework's tree is no deeper than the limit.
TEST (BoundedXmlReader, NothingItLetsThroughParsesDeeperThanTheLimit)
{
    const char* const hiding[] = { "<a x=\"</a></a>\" y='<a>'/>", "<!-- </a><a> -->", "<![CDATA[</a></a>]]>",
                                   "t &amp; &#60;/a&gt;", "<a x='\"'/>" };
    const char* const tricks[] = { "&", "\"", "'", ";", ">", "<", "< a>", "<a x=1>", "<!DOCTYPE a>", "<?p?>",
                                   "<a \"</a>\">", "<a x=\"&\"</a>;\">", "<!-->", "<a <!-- -->>" };
    juce::Random random (20261213);
    int accepted = 0, deeperThanLimit = 0;

    for (int document = 0; document < 3000; ++document)
    {
        juce::String text ("<r>");
        int depth = 1;
        const auto steps = 60 + random.nextInt (400);
        const auto withTricks = random.nextInt (3) == 0;

        for (int i = 0; i < steps; ++i)
        {
            const auto pick = random.nextInt (100);

            if (pick < 45)
            {
                text << "<a>";
                ++depth;
            }
            else if (pick < 70 && depth > 1)
            {
                text << "</a>";
                --depth;
            }
            else if (pick < 97 || ! withTricks)
            {
                text << hiding[random.nextInt ((int) std::size (hiding))];
            }
            else
            {
                text << tricks[random.nextInt ((int) std::size (tricks))];
            }
        }

        while (--depth >= 0)
            text << "</a>";

        // The framework's parser alone never returns from some processing
        // instructions, so those documents are left to the reader.
        if (BoundedXmlReader::hasNoInnerProcessingInstruction (text))
            if (const auto parsed = juce::parseXML (text))
                deeperThanLimit += depthOf (*parsed) > limit ? 1 : 0;

        if (const auto element = BoundedXmlReader::parse (text))
        {
            ++accepted;
            ASSERT_LE (depthOf (*element), limit) << text;
        }
    }

    // The draw must reach both sides of the limit for the check to mean anything.
    EXPECT_GT (accepted, 100);
    EXPECT_GT (deeperThanLimit, 100);
}

//==============================================================================
TEST (BoundedXmlReader, OversizedInputIsRefusedBeforeItIsRead)
{
    // Flat and well formed, so only the size can be the reason.
    juce::String attributes;
    attributes << "<a x=\"" << juce::String::repeatedString ("y", (int) BoundedXmlReader::maximumBytes) << "\"/>";
    const auto* bytes = attributes.toRawUTF8();

    EXPECT_FALSE (BoundedXmlReader::isWithinBounds (bytes, attributes.getNumBytesAsUTF8()));
    EXPECT_EQ (BoundedXmlReader::parseUtf8Strictly (bytes, attributes.getNumBytesAsUTF8()), nullptr);

    const TemporaryFolder folder;
    const auto file = folder / "large.xml";
    ASSERT_TRUE (file.replaceWithText (attributes));
    EXPECT_EQ (BoundedXmlReader::parse (file), nullptr);
    EXPECT_EQ (BoundedXmlReader::parseFileStrictly (file), nullptr);

    // One byte under the limit is still read.
    const auto fitting = attributes.substring (0, (int) BoundedXmlReader::maximumBytes - 3) + "\"/>";
    ASSERT_TRUE (file.replaceWithText (fitting));
    EXPECT_NE (BoundedXmlReader::parseFileStrictly (file), nullptr);
}

TEST (BoundedXmlReader, DocumentsCutShortParseAsTheFrameworkReadsThem)
{
    // The lenient reading keeps what the framework makes of a document cut off
    // inside its root tag; the strict one refuses it.
    const juce::String text ("<P SIZE=\"1.5\" OPENGL=\"1\"");
    const auto lenient = BoundedXmlReader::parse (text);
    ASSERT_NE (lenient, nullptr);
    EXPECT_EQ (lenient->getStringAttribute ("SIZE"), "1.5");
    EXPECT_EQ (BoundedXmlReader::parseStrictly (text), nullptr);
}

//==============================================================================
namespace
{
    /** A document whose one part holds n copies of the unit. */
    struct RepeatedPart
    {
        const char* label;
        const char* before;
        const char* unit;
        const char* after;

        juce::String make (int n) const { return before + juce::String::repeatedString (unit, n) + after; }
    };

    class BoundedXmlReaderLinearity : public ::testing::TestWithParam<RepeatedPart>
    {
    };

    int allocationsToParse (const juce::String& text)
    {
        AllocationCounter counter;
        const auto element = BoundedXmlReader::parseStrictly (text);
        EXPECT_NE (element, nullptr);
        return counter.count();
    }
} // namespace

// The work is measured without a clock: a reader that copies what it has built
// for every reference it decodes (as the framework's parser did, one copy per
// "&amp;" of an attribute value) allocates once per reference, so doubling
// them doubles the count. A linear reader grows its buffers geometrically and
// needs only a few more allocations for twice the text.
TEST_P (BoundedXmlReaderLinearity, AllocationsDoNotGrowWithTheReferencesInOnePart)
{
    const auto& part = GetParam();
    const auto once = allocationsToParse (part.make (10000));
    const auto twice = allocationsToParse (part.make (20000));

    EXPECT_LT (once, 200);
    EXPECT_LE (twice - once, 8);
}

INSTANTIATE_TEST_SUITE_P (
    Documents, BoundedXmlReaderLinearity,
    ::testing::Values (RepeatedPart { "EntitiesInAnAttribute", "<Kalvora A=\"", "&amp;", "\"/>" },
                       RepeatedPart { "RunsBetweenEntities", "<Kalvora A='", "ab&quot;", "'/>" },
                       RepeatedPart { "CharacterReferences", "<Kalvora A=\"", "&#233;&#x1F600;", "\"/>" },
                       RepeatedPart { "EntitiesInText", "<Kalvora>", "x &lt;&#10;", "</Kalvora>" }),
    [] (const auto& info) { return std::string (info.param.label); });

// Whatever the framework's writer makes of the plug-in's elements reads back as
// the same element: quotes, markup characters, line ends, tabs and characters
// beyond ASCII in values and text, with or without header and line wrapping.
TEST (BoundedXmlReader, DocumentsThePlugInWritesReadBackExactly)
{
    juce::String awkward;

    for (const juce::juce_wchar c : std::initializer_list<juce::juce_wchar> { 'a', '&', '"', '\'', '<', '>', '\n', '\t',
                                                                              ';', '#', 0xe9, 0x20ac, 0x1f600, ' ' })
        awkward += juce::String::charToString (c);

    juce::XmlElement state ("Kalvora");
    state.setAttribute ("SENS", 0.25);
    state.setAttribute ("FILEPRESET", "Rock & Roll/\"Live\" <1> " + awkward + "\r");
    state.setAttribute ("ATTACK_IMPULSE", juce::String());
    state.createNewChildElement ("Child")->setAttribute ("x", "it's");
    state.addTextElement (awkward + " text");
    state.createNewChildElement ("Empty");

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().withoutHeader() })
    {
        auto wrapped = format;
        wrapped.lineWrapLength = 60;
        wrapped.newLineChars = "\r\n";
        const auto text = state.toString (wrapped);
        const auto* bytes = text.toRawUTF8();

        for (const auto& read : { BoundedXmlReader::parse (text), BoundedXmlReader::parseStrictly (text),
                                  BoundedXmlReader::parseUtf8Strictly (bytes, text.getNumBytesAsUTF8()) })
        {
            ASSERT_NE (read, nullptr) << text;
            EXPECT_TRUE (read->isEquivalentTo (&state, false)) << text;
        }
    }
}

struct RefusedCase
{
    const char* label;
    juce::String text;
};

class BoundedXmlReaderRefusal : public ::testing::TestWithParam<RefusedCase>
{
};

// References that are no character and counts of
// attributes past the limits: each makes the whole document refused.
TEST_P (BoundedXmlReaderRefusal, RefusesTheWholeDocument)
{
    const auto& text = GetParam().text;
    EXPECT_EQ (BoundedXmlReader::parse (text), nullptr);
    EXPECT_EQ (BoundedXmlReader::parseStrictly (text), nullptr);
}

namespace
{
    /** An element with n attributes named by their index, from first on. */
    juce::String withAttributes (int n, int first = 0)
    {
        juce::String text ("<a");

        for (int i = 0; i < n; ++i)
            text << " n" << (first + i) << "=\"1\"";

        return text + "/>";
    }

    /** Elements under one root whose attribute names together count n. */
    juce::String withDistinctNames (int n)
    {
        juce::String text ("<r>");

        for (int first = 0; first < n; first += 500)
            text << withAttributes (juce::jmin (500, n - first), first);

        return text + "</r>";
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Documents, BoundedXmlReaderRefusal,
    ::testing::Values (
        RefusedCase { "NulReference", "<a x=\"&#0;\"/>" }, RefusedCase { "SurrogateReference", "<a x=\"&#xD800;\"/>" },
        RefusedCase { "ReferenceBeyondUnicode", "<a x=\"&#x110000;\"/>" },
        RefusedCase { "ReferenceWithoutDigits", "<a>&#x;</a>" }, RefusedCase { "UnknownEntity", "<a>&nbsp;</a>" },
        RefusedCase { "TooManyAttributes", withAttributes (BoundedXmlReader::maximumAttributesPerElement + 1) },
        RefusedCase { "TooManyNames", withDistinctNames (BoundedXmlReader::maximumAttributeNames + 1) },
        // 260 elements of 500 attributes: 32,435,000 steps over their lists.
        RefusedCase { "TooManyAttributeSteps", "<r>" + juce::String::repeatedString (withAttributes (500), 260) + "</r>" }),
    [] (const auto& info) { return std::string (info.param.label); });

// States and presets have always been read with the first of two equal
// attributes winning; the second counts towards the limit all the same.
TEST (BoundedXmlReader, AnAttributeGivenTwiceKeepsItsFirstValue)
{
    const auto element = BoundedXmlReader::parse ("<a x=\"1\" y=\"2\" x=\"3\"/>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumAttributes(), 2);
    EXPECT_EQ (element->getStringAttribute ("x"), "1");
    EXPECT_EQ (element->getStringAttribute ("y"), "2");
}

TEST (BoundedXmlReader, AttributeCountsAtTheirLimitsAreRead)
{
    const auto element = BoundedXmlReader::parse (withAttributes (BoundedXmlReader::maximumAttributesPerElement));
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumAttributes(), BoundedXmlReader::maximumAttributesPerElement);

    const auto names = BoundedXmlReader::parse (withDistinctNames (BoundedXmlReader::maximumAttributeNames));
    ASSERT_NE (names, nullptr);
    EXPECT_EQ (names->getNumChildElements(), (BoundedXmlReader::maximumAttributeNames + 499) / 500);
}

//==============================================================================
class BoundedXmlReaderUtf8 : public ::testing::TestWithParam<Utf8Sample>
{
};

// The strict readers refuse a document whole for any byte sequence that is not
// well-formed UTF-8, in a value or in text, from bytes, from a string and from
// a file; the framework's own check let overlong forms and surrogates through.
// A well-formed one reads back as the very bytes.
TEST_P (BoundedXmlReaderUtf8, StrictReadersTakeOnlyWellFormedText)
{
    const auto& sample = GetParam();
    const std::string bytes (sample.bytes);
    const auto value = "User" + bytes + "valid.wav";
    TemporaryFolder folder;
    const auto file = folder / "document.kvp";

    for (const auto& document : { "<Kalvora SENS=\"0.25\" ATTACK_IMPULSE=\"" + value + "\"/>",
                                  "<Kalvora SENS=\"0.25\"><a>" + value + "</a></Kalvora>" })
    {
        ASSERT_TRUE (file.replaceWithData (document.data(), document.size()));

        const std::unique_ptr<juce::XmlElement> reads[] = {
            BoundedXmlReader::parseUtf8Strictly (document.data(), document.size()),
            BoundedXmlReader::parseStrictly (rawString (document.c_str())),
            BoundedXmlReader::parseFileStrictly (file),
        };

        for (const auto& read : reads)
        {
            EXPECT_EQ (read != nullptr, sample.wellFormed) << document;

            if (read != nullptr)
            {
                const auto* child = read->getFirstChildElement();
                const auto readValue = child == nullptr ? read->getStringAttribute ("ATTACK_IMPULSE")
                                                        : child->getAllSubText();
                EXPECT_EQ (std::string (readValue.toRawUTF8()), value);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (IllFormed, BoundedXmlReaderUtf8, ::testing::ValuesIn (illFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (WellFormed, BoundedXmlReaderUtf8, ::testing::ValuesIn (wellFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });

// Writer and reader agree on every character the strict reader accepts (every
// scalar value but NUL: control characters, characters XML itself does not
// allow, markup characters, everything beyond ASCII): what the framework's
// writer makes of a value, as a host state block (one line) and as a preset's
// text (wrapped at 60, CR LF), reads back as that value; and so does a document
// that holds it as it is. So a value a strict reader gave is saved in a form
// it reads back exactly.
TEST (BoundedXmlReader, EveryCharacterTheReaderAcceptsTheWriterWritesSoThatItReadsBack)
{
    constexpr std::uint32_t batch = 4096;
    int checkedCharacters = 0;

    for (std::uint32_t first = 1; first <= 0x10ffff; first += batch)
    {
        std::u32string characters;

        for (auto c = first; c < first + batch && c <= 0x10ffff; ++c)
            if (c < 0xd800 || c > 0xdfff)
                characters.push_back (c);

        checkedCharacters += (int) characters.size();
        const juce::String value (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())));
        const auto label = "from U+" + juce::String::toHexString ((int) first);

        juce::XmlElement element ("Kalvora");
        element.setAttribute ("SENS", 0.25);
        element.setAttribute ("ATTACK_IMPULSE", value);
        element.setAttribute ("FILEPRESET", "Sub/" + value.substring (0, 40));

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        const auto* blockText = static_cast<const char*> (block.getData()) + 8;

        juce::XmlElement::TextFormat presetFormat; // default header, wrapped at 60, CR LF
        const auto presetText = element.toString (presetFormat).replace ("\r\n", "\n").replace ("\n", "\r\n");

        const auto rawDocument = "<Kalvora SENS=\"0.25\" ATTACK_IMPULSE=\""
                                 + value.replace ("&", "&amp;").replace ("\"", "&quot;") + "\" FILEPRESET=\"Sub/"
                                 + value.substring (0, 40).replace ("&", "&amp;").replace ("\"", "&quot;") + "\"/>";

        const std::unique_ptr<juce::XmlElement> reads[] = {
            BoundedXmlReader::parseUtf8Strictly (blockText, std::strlen (blockText)),
            BoundedXmlReader::parseUtf8Strictly (presetText.toRawUTF8(), rawLength (presetText)),
            BoundedXmlReader::parseUtf8Strictly (rawDocument.toRawUTF8(), rawLength (rawDocument)),
        };

        for (const auto& read : reads)
        {
            ASSERT_NE (read, nullptr) << label;
            ASSERT_TRUE (read->isEquivalentTo (&element, false)) << label;
            ASSERT_EQ (std::strcmp (read->getStringAttribute ("ATTACK_IMPULSE").toRawUTF8(), value.toRawUTF8()), 0)
                << label;
        }
    }

    EXPECT_EQ (checkedCharacters, 0x10ffff - 2048);
}
