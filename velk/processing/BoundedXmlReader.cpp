#include "BoundedXmlReader.h"

#include "velk/files/BoundedFileReader.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace juce::velk
{
namespace
{
    bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    /** The framework compares the predefined entity names without regard to case. */
    bool equalsIgnoringCase (const char* a, const char* lowerCase, std::size_t length) noexcept
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto c = a[i] >= 'A' && a[i] <= 'Z' ? (char) (a[i] - 'A' + 'a') : a[i];

            if (c != lowerCase[i])
                return false;
        }

        return true;
    }

    bool isHexDigit (char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    /** Measures the nesting of a document the way the framework's parser walks
        it, in one pass and without recursion.

        The framework's parser carries on after most errors and reads what
        follows as further elements, so a scan that merely approximates its
        grammar could be led to see less nesting than the parser builds (a
        quote or an entity that the two read differently would be enough).
        This scan therefore follows the parser's own reading where documents
        are well formed and refuses every construct on which the two could
        part: anything malformed, document type declarations (whose entities
        can expand into markup), entities other than the five predefined ones
        and character references, and comments or gaps inside tags. Text that
        simply ends (a document cut short) is accepted, since the parser stops
        there too, as it does after the root element closes. A NUL byte counts
        as the end, as it does for the framework's strings. */
    class NestingScan
    {
    public:
        NestingScan (const char* utf8, std::size_t numBytes) noexcept
            : text (utf8),
              end (numBytes)
        {
            if (const auto* nul = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
                end = (std::size_t) (nul - utf8);
        }

        /** False when the document nests deeper than the limit or holds a
            construct the scan does not follow. */
        bool isAcceptable (int maximumDepth) noexcept
        {
            if (! skipProlog())
                return false;

            int depth = 0;

            while (pos < end)
            {
                // Here text[pos] == '<'.
                const auto next = charAt (pos + 1);

                if (next == '/')
                {
                    // The parser closes the open element whatever the name says.
                    const auto close = find (pos, ">");

                    if (close == npos)
                        return true;

                    pos = close + 1;

                    if (--depth <= 0)
                        return true;
                }
                else if (next == '!')
                {
                    if (startsWith (pos, "<!--"))
                    {
                        if (! skipPast (pos + 4, "-->"))
                            return true;
                    }
                    else if (startsWith (pos, "<![CDATA["))
                    {
                        if (! skipPast (pos + 9, "]]>"))
                            return true;
                    }
                    else
                    {
                        return false;
                    }
                }
                else if (isNameChar (next))
                {
                    bool opened = false;

                    if (! readStartTag (opened))
                        return false;

                    if (pos >= end)
                        return true;

                    // An empty element is as deep as an open one, for as
                    // long as it is read.
                    if (depth + 1 > maximumDepth)
                        return false;

                    if (opened)
                        ++depth;
                    else if (depth == 0)
                        return true;
                }
                else
                {
                    return pos + 1 >= end;
                }

                if (! skipCharacterData())
                    return false;
            }

            return true;
        }

    private:
        static constexpr auto npos = std::string_view::npos;

        char charAt (std::size_t i) const noexcept { return i < end ? text[i] : 0; }

        bool startsWith (std::size_t i, const char* token) const noexcept
        {
            const auto length = std::strlen (token);
            return end - i >= length && std::memcmp (text + i, token, length) == 0;
        }

        std::size_t find (std::size_t from, const char* token) const noexcept
        {
            return std::string_view (text, end).find (token, from);
        }

        /** Moves past the next token at or after from; false when there is none
            (then the rest of the text is consumed, as the parser does). */
        bool skipPast (std::size_t from, const char* token) noexcept
        {
            const auto found = find (from, token);
            pos = found == npos ? end : found + std::strlen (token);
            return found != npos;
        }

        void skipSpace() noexcept
        {
            while (pos < end && isSpace (text[pos]))
                ++pos;
        }

        /** White space, comments and the leading declaration before the root. */
        bool skipProlog() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (pos >= end)
                    return true;

                if (text[pos] != '<')
                    return false;

                if (startsWith (pos, "<!--"))
                {
                    if (! skipPast (pos + 4, "-->"))
                        return true;
                }
                else if (startsWith (pos, "<?"))
                {
                    if (! skipPast (pos + 2, "?>"))
                        return true;
                }
                else
                {
                    return true;
                }
            }
        }

        /** At '&': moves past one of the references the parser expands to a
            single character; false for anything else. */
        bool skipReference() noexcept
        {
            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (name);

                if (end - pos - 1 >= length && equalsIgnoringCase (text + pos + 1, name, length))
                {
                    pos += 1 + length;
                    return true;
                }
            }

            if (charAt (pos + 1) != '#')
                return false;

            auto i = pos + 2;
            const auto hex = charAt (i) == 'x' || charAt (i) == 'X';
            i += hex ? 1 : 0;
            const auto first = i;

            while (i < end && (hex ? isHexDigit (text[i]) : (text[i] >= '0' && text[i] <= '9')))
                ++i;

            const auto digits = i - first;

            if (digits == 0 || digits > (hex ? 8u : 12u) || charAt (i) != ';')
                return false;

            pos = i + 1;
            return true;
        }

        /** At '<' followed by a name character: reads the name and attributes
            up to and including "/>" or ">". opened tells which it was. */
        bool readStartTag (bool& opened) noexcept
        {
            ++pos;

            while (pos < end && isNameChar (text[pos]))
                ++pos;

            for (;;)
            {
                skipSpace();

                if (pos >= end)
                    return true;

                const auto c = text[pos];

                if (c == '>')
                {
                    ++pos;
                    opened = true;
                    return true;
                }

                if (c == '/')
                {
                    if (pos + 1 >= end)
                    {
                        pos = end;
                        return true;
                    }

                    pos += 2;
                    return text[pos - 1] == '>';
                }

                if (! isNameChar (c))
                    return false;

                while (pos < end && isNameChar (text[pos]))
                    ++pos;

                skipSpace();

                if (pos >= end)
                    return true;

                if (text[pos] != '=')
                    return false;

                ++pos;
                skipSpace();

                if (pos >= end)
                    return true;

                const auto quote = text[pos];

                if (quote != '"' && quote != '\'')
                    return false;

                ++pos;

                for (;;)
                {
                    if (pos >= end)
                        return true;

                    if (text[pos] == quote)
                    {
                        ++pos;
                        break;
                    }

                    if (text[pos] == '&')
                    {
                        if (! skipReference())
                            return false;
                    }
                    else
                    {
                        ++pos;
                    }
                }
            }
        }

        /** Text between tags, up to the next '<' or the end. */
        bool skipCharacterData() noexcept
        {
            while (pos < end && text[pos] != '<')
            {
                if (text[pos] == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return true;
        }

        const char* text;
        std::size_t end;
        std::size_t pos = 0;
    };

    bool hasNoProcessingInstructionAfterStart (const char* utf8, std::size_t numBytes) noexcept
    {
        const std::string_view text (utf8, numBytes);
        const auto first = text.find ("<?");

        if (first == std::string_view::npos)
            return true;

        for (std::size_t i = 0; i < first; ++i)
            if (! isSpace (text[i]))
                return false;

        return text.find ("<?", first + 2) == std::string_view::npos;
    }
} // namespace

//==============================================================================
bool BoundedXmlReader::isWithinBounds (const char* utf8, std::size_t numBytes) noexcept
{
    if (utf8 == nullptr || numBytes > maximumBytes)
        return false;

    return hasNoProcessingInstructionAfterStart (utf8, numBytes)
           && NestingScan (utf8, numBytes).isAcceptable (maximumDepth);
}

bool BoundedXmlReader::isWithinBounds (const String& text) noexcept
{
    return isWithinBounds (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool BoundedXmlReader::hasNoInnerProcessingInstruction (const String& text)
{
    return hasNoProcessingInstructionAfterStart (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
std::unique_ptr<XmlElement> BoundedXmlReader::parse (const String& text)
{
    if (! isWithinBounds (text))
        return {};

    return parseXML (text);
}

std::unique_ptr<XmlElement> BoundedXmlReader::parse (const File& file)
{
    MemoryBlock bytes;

    if (! readSmallFile (file, bytes))
        return {};

    // As the framework reads a file as text: a byte-order mark picks UTF-16,
    // anything else is taken as UTF-8.
    return parse (String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

std::unique_ptr<XmlElement> BoundedXmlReader::parseStrictly (const String& text)
{
    if (! text.trimEnd().endsWithChar ('>') || ! isWithinBounds (text))
        return {};

    XmlDocument document (text);
    auto element = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move (element) : nullptr;
}

std::unique_ptr<XmlElement> BoundedXmlReader::parseUtf8Strictly (const char* bytes, std::size_t numBytes)
{
    if (bytes == nullptr)
        return {};

    if (numBytes >= 3 && CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    // The cheap tests first: an oversized or too deeply nested block is
    // refused before it is validated or copied.
    if (numBytes == 0 || ! isWithinBounds (bytes, numBytes)
        || ! CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return {};

    return parseStrictly (String::fromUTF8 (bytes, (int) numBytes));
}

std::unique_ptr<XmlElement> BoundedXmlReader::parseFileStrictly (const File& file)
{
    MemoryBlock bytes;

    if (! readSmallFile (file, bytes))
        return {};

    return parseUtf8Strictly (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

bool BoundedXmlReader::readSmallFile (const File& file, MemoryBlock& bytes)
{
    // Regular files only, and never more than the limit read whatever size the
    // file reports; a byte-order mark is not counted against the limit.
    return BoundedFileReader::read (file, maximumBytes + 3, bytes) == BoundedFileReader::Outcome::read;
}
} // namespace juce::velk
