#include "BoundedXmlReader.h"

#include "velk/files/BoundedFileReader.h"
#include "velk/files/StrictUtf8.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    /** A position in a document's UTF-8 text, with the moves both readers
        below make. A NUL byte counts as the end, as it does for the
        framework's strings. */
    class XmlTextCursor
    {
    protected:
        XmlTextCursor (const char* utf8, std::size_t numBytes) noexcept
            : text (utf8),
              end (numBytes)
        {
            if (const auto* nul = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
                end = (std::size_t) (nul - utf8);
        }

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
            (then the rest of the text is consumed). */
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

        const char* text;
        std::size_t end;
        std::size_t pos = 0;
    };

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
    class NestingScan : private XmlTextCursor
    {
    public:
        NestingScan (const char* utf8, std::size_t numBytes) noexcept : XmlTextCursor (utf8, numBytes) {}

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
    };

    /** Builds the framework's element tree from a document that NestingScan has
        accepted, in time and memory linear in the document's length.

        The framework's own parser appends every decoded reference and every run
        between two references to the attribute value it builds, and each append
        copies the whole value again: 700,000 "&amp;" in one value cost minutes.
        It also adds every child by walking its parent's list to the end. Here
        each value and text is decoded once into a buffer that grows
        geometrically, children are collected and linked in one step when their
        parent closes, and each distinct attribute name is pooled once.

        What it reads is the subset the framework's writer produces: elements,
        attributes in either quote, text, CDATA sections, comments, the leading
        declaration, the five predefined entities (in any case, as the framework
        reads them) and character references to real characters. Anything else
        is refused, as is a document whose elements would walk their attribute
        lists more than maximumAttributeSteps steps, an element with more than maximumAttributes attributes and a document with more
        than maximumNames distinct attribute names (both limits keep the
        framework's own costs per attribute, a walk over the element's list and
        a sorted insertion into its global name pool, within a constant).

        Text is kept as the framework keeps it: runs between elements that hold
        nothing but white space are dropped, a line end written as CR LF or CR
        reads as LF, comments inside text are skipped, and a CDATA section is a
        text element of its own. Attribute values are taken exactly as decoded.

        When lenient, a text that ends inside the root's start tag gives the root
        with the attributes read so far (a document cut short, as the framework
        reads it); any other early end gives nothing. */
    class LinearXmlBuilder : private XmlTextCursor
    {
    public:
        LinearXmlBuilder (const char* utf8, std::size_t numBytes, bool acceptCutShortRoot, int maximumDepth,
                          int maximumAttributes, int maximumNames)
            : XmlTextCursor (utf8, numBytes), lenient (acceptCutShortRoot), depthLimit (maximumDepth),
              attributeLimit (maximumAttributes), nameLimit (maximumNames)
        {
        }

        std::unique_ptr<XmlElement> build()
        {
            if (! skipProlog() || pos >= end || text[pos] != '<')
                return {};

            bool opened = false;
            auto root = readStartTag (opened, true);

            if (root == nullptr || ! opened)
                return root;

            frames.push_back ({std::move (root), {}});

            while (! frames.empty())
                if (! readContent())
                    return {};

            return std::move (finished);
        }

    private:
        struct Frame
        {
            std::unique_ptr<XmlElement> element;
            std::vector<std::unique_ptr<XmlElement>> children;
        };

        static bool isNameStart (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        }

        bool skipProlog() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (startsWith (pos, "<!--"))
                {
                    if (! skipPast (pos + 4, "-->"))
                        return false;
                }
                else if (startsWith (pos, "<?"))
                {
                    if (! skipPast (pos + 2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** At '<' followed by a name: the element with its attributes, or nullptr
            for anything malformed. opened tells whether content follows. */
        std::unique_ptr<XmlElement> readStartTag (bool& opened, bool isRoot)
        {
            const auto nameStart = ++pos;

            if (! isNameStart (charAt (pos)))
                return {};

            while (pos < end && isNameChar (text[pos]))
                ++pos;

            auto element = std::make_unique<XmlElement> (String::CharPointerType (text + nameStart),
                                                         String::CharPointerType (text + pos));
            ++elementSerial;
            int numAttributes = 0;

            for (;;)
            {
                const auto gapStart = pos;
                skipSpace();

                // Cut short inside the root's tag: what was read completely stays.
                if (pos >= end)
                    return lenient && isRoot ? std::move (element) : nullptr;

                if (text[pos] == '>')
                {
                    ++pos;
                    opened = true;
                    return element;
                }

                if (text[pos] == '/')
                {
                    if (charAt (pos + 1) != '>')
                        return pos + 1 >= end && lenient && isRoot ? std::move (element) : nullptr;

                    pos += 2;
                    opened = false;
                    return element;
                }

                if (pos == gapStart || ! isNameStart (text[pos]))
                    return {};

                const auto attributeStart = pos;

                while (pos < end && isNameChar (text[pos]))
                    ++pos;

                const std::string_view name (text + attributeStart, pos - attributeStart);
                skipSpace();

                if (pos >= end)
                    return lenient && isRoot ? std::move (element) : nullptr;

                if (text[pos] != '=')
                    return {};

                ++pos;
                skipSpace();

                if (pos >= end)
                    return lenient && isRoot ? std::move (element) : nullptr;

                const auto quote = text[pos];

                if ((quote != '"' && quote != '\'') || ! readValue (quote))
                    return {};

                const auto nameIndex = poolName (name);

                if (nameIndex < 0 || ++numAttributes > attributeLimit)
                    return {};

                attributeSteps += numAttributes - 1;

                if (attributeSteps > BoundedXmlReader::maximumAttributeSteps)
                    return {};

                // An attribute given again keeps its first value, as states
                // and presets have always been read.
                if (nameStamps[(size_t) nameIndex] == elementSerial)
                    continue;

                nameStamps[(size_t) nameIndex] = elementSerial;
                element->setAttribute (names[(size_t) nameIndex], String::fromUTF8 (buffer.data(), (int) buffer.size()));
            }
        }

        /** The index of the pooled name, -1 once the document has too many. */
        int poolName (std::string_view name)
        {
            if (const auto found = nameIndices.find (name); found != nameIndices.end())
                return found->second;

            if ((int) names.size() >= nameLimit)
                return -1;

            names.emplace_back (String::CharPointerType (name.data()),
                                String::CharPointerType (name.data() + name.size()));
            nameStamps.push_back (0);
            nameIndices.emplace (name, (int) names.size() - 1);
            return (int) names.size() - 1;
        }

        /** At the opening quote: decodes the value into buffer and moves past the
            closing quote. */
        bool readValue (char quote)
        {
            buffer.clear();
            ++pos;

            for (;;)
            {
                const auto runStart = pos;

                while (pos < end && text[pos] != quote && text[pos] != '&')
                    ++pos;

                buffer.append (text + runStart, pos - runStart);

                if (pos >= end)
                    return false;

                if (text[pos] == quote)
                {
                    ++pos;
                    return true;
                }

                if (! readReference())
                    return false;
            }
        }

        /** At '&': appends the character it stands for to buffer. */
        bool readReference()
        {
            static constexpr std::pair<const char*, char> predefined[] = {
                {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

            for (const auto& [name, character] : predefined)
            {
                const auto length = std::strlen (name);

                if (end - pos - 1 >= length && equalsIgnoringCase (text + pos + 1, name, length))
                {
                    buffer.push_back (character);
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
            std::uint64_t code = 0;

            for (; i < end && i - first <= 12; ++i)
            {
                const auto c = text[i];
                const auto digit = c >= '0' && c <= '9'          ? c - '0'
                                   : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : -1;
                if (digit < 0)
                    break;

                code = code * (hex ? 16u : 10u) + (std::uint64_t)digit;
            }

            // Only references to characters a string can hold: no NUL, no
            // surrogate halves, nothing past the last code point.
            if (i == first || i - first > (hex ? 8u : 12u) || charAt (i) != ';' || code == 0 || code > 0x10ffff ||
                (code >= 0xd800 && code <= 0xdfff))
                return false;

            char encoded[4];
            const auto numBytes = CharPointer_UTF8 (encoded).getBytesRequiredFor ((juce_wchar)code);
            CharPointer_UTF8 (encoded).write ((juce_wchar)code);
            buffer.append (encoded, numBytes);
            pos = i + 1;
            return true;
        }

        void addChild (std::unique_ptr<XmlElement> child) { frames.back().children.push_back (std::move (child)); }

        void flushText()
        {
            if (textHasContent)
                addChild (std::unique_ptr<XmlElement> (
                    XmlElement::createTextElement (String::fromUTF8 (buffer.data(), (int) buffer.size()))));

            buffer.clear();
            textHasContent = false;
        }

        /** The innermost open element's content, up to and including the next
            start or end tag, or the next CDATA section. */
        bool readContent()
        {
            buffer.clear();
            textHasContent = false;

            for (;;)
            {
                if (pos >= end)
                    return false;

                const auto c = text[pos];

                if (c == '&')
                {
                    if (! readReference())
                        return false;

                    textHasContent = textHasContent || ! isSpace (buffer.back());
                    continue;
                }

                if (c != '<')
                {
                    ++pos;

                    if (c == '\r')
                    {
                        if (charAt (pos) == '\n')
                            continue;

                        buffer.push_back ('\n');
                        continue;
                    }

                    buffer.push_back (c);
                    textHasContent = textHasContent || ! isSpace (c);
                    continue;
                }

                if (startsWith (pos, "<!--"))
                {
                    if (! skipPast (pos + 4, "-->"))
                        return false;

                    continue;
                }

                flushText();

                if (startsWith (pos, "<![CDATA["))
                {
                    const auto start = pos + 9;

                    if (! skipPast (start, "]]>"))
                        return false;

                    addChild (std::unique_ptr<XmlElement> (
                        XmlElement::createTextElement (String::fromUTF8 (text + start, (int) (pos - 3 - start)))));
                    return true;
                }

                if (charAt (pos + 1) == '/')
                {
                    // The framework closes the open element whatever the name says.
                    if (! skipPast (pos, ">"))
                        return false;

                    closeElement();
                    return true;
                }

                if (! isNameStart (charAt (pos + 1)) || (int) frames.size() >= depthLimit)
                    return false;

                bool opened = false;
                auto child = readStartTag (opened, false);

                if (child == nullptr)
                    return false;

                if (opened)
                    frames.push_back ({std::move (child), {}});
                else
                    addChild (std::move (child));

                return true;
            }
        }

        void closeElement()
        {
            auto frame = std::move (frames.back());
            frames.pop_back();

            // Prepending costs nothing, where appending walks the list.
            for (auto child = frame.children.rbegin(); child != frame.children.rend(); ++child)
                frame.element->prependChildElement (child->release());

            if (frames.empty())
                finished = std::move (frame.element);
            else
                addChild (std::move (frame.element));
        }

        const bool lenient;
        const int depthLimit, attributeLimit, nameLimit;
        std::int64_t attributeSteps = 0;

        std::vector<Frame> frames;
        std::unique_ptr<XmlElement> finished;
        std::string buffer;
        bool textHasContent = false;

        std::unordered_map<std::string_view, int> nameIndices;
        std::vector<Identifier> names;
        std::vector<std::uint32_t> nameStamps;
        std::uint32_t elementSerial = 0;
    };

    /** The bytes a framework string holds, up to its NUL. Not the string's own
        UTF-8 byte count, which decodes and re-encodes: bytes that are not
        well-formed would be measured by what they decode to, and the test of
        them cut short. */
    std::size_t rawLength (const String& text) noexcept { return std::strlen (text.toRawUTF8()); }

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
    return isWithinBounds (text.toRawUTF8(), rawLength (text));
}

bool BoundedXmlReader::hasNoInnerProcessingInstruction (const String& text)
{
    return hasNoProcessingInstructionAfterStart (text.toRawUTF8(), rawLength (text));
}

//==============================================================================
std::unique_ptr<XmlElement> BoundedXmlReader::build (const char* utf8, std::size_t numBytes, bool lenient)
{
    if (! isWithinBounds (utf8, numBytes))
        return {};

    return LinearXmlBuilder (utf8, numBytes, lenient, maximumDepth, maximumAttributesPerElement, maximumAttributeNames)
        .build();
}

std::unique_ptr<XmlElement> BoundedXmlReader::parse (const String& text)
{
    return build (text.toRawUTF8(), rawLength (text), true);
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
    return parseUtf8Strictly (text.toRawUTF8(), rawLength (text));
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

    // The text must end its last element: a NUL counts as the end, as it does
    // for the framework's strings, and trailing white space is allowed.
    if (const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (std::size_t) (nul - bytes);

    auto last = numBytes;

    while (last > 0 && isSpace (bytes[last - 1]))
        --last;

    // The cheap tests first: an oversized or too deeply nested block is
    // refused before it is validated.
    if (last == 0 || bytes[last - 1] != '>' || ! isWithinBounds (bytes, numBytes)
        || ! StrictUtf8::isValid (bytes, numBytes))
        return {};

    return build (bytes, numBytes, false);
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
