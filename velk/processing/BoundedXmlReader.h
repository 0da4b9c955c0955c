#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#include <cstddef>
#include <memory>

namespace juce::velk
{
/** The one way this plug-in turns text into XML: host states, preset files,
    the settings file, the preferences file and the update information all come
    through here.

    The framework's parser descends one function call per nested element and
    holds the whole document in memory several times over, so a document
    nested a few tens of thousands of levels deep ends the host on a stack
    overflow, and a document of many megabytes takes seconds and hundreds of
    megabytes. Every document this plug-in writes is two levels deep and a few
    tens of kilobytes long; anything nested deeper than maximumDepth or longer
    than maximumBytes cannot be one of them and is refused after one cheap
    pass over the text, before the framework sees any of it.

    A further fault of the framework's parser is handled the same way: a
    processing instruction ("<?...?>") followed by character data inside an
    element makes it step back and forth over the same text for ever, so text
    with any processing instruction but the leading XML declaration is
    refused too.

    Within those bounds the framework's parser still costs time quadratic in
    the number of references in one attribute value (700,000 "&amp;" in a
    preferences file took minutes), so the tree is built here instead, in one
    pass whose time and memory grow linearly with the document: elements,
    attributes, text, CDATA, comments, the five predefined entities and
    character references, everything the framework's writer produces, read
    back exactly; an attribute given twice in one element keeps its first
    value. Any other construct, and counts of attributes past the limits
    below, are refused.

    All functions are static, may be called on any thread but the audio
    thread, and allocate. None throws; every refusal gives nullptr. */
class BoundedXmlReader
{
public:
    /** Deepest element nesting accepted (the root counts as 1). The plug-in's
        own documents are two levels deep; 64 leaves room for any document a
        future version might reasonably write, while a recursion 64 calls deep
        uses a few kilobytes of stack on any thread a host may call us on. */
    static constexpr int maximumDepth = 64;

    /** Longest document accepted, in bytes of UTF-8. A full state with long
        impulse paths is a few tens of kilobytes; 4 MB is a hundred times that
        and still parses in a few tens of milliseconds. */
    static constexpr std::size_t maximumBytes = 4 * 1024 * 1024;

    /** Most attributes one element may have. The plug-in's state element has
        334; an element with more is refused. */
    static constexpr int maximumAttributesPerElement = 512;

    /** Most steps the framework's elements may take over their attribute lists
        in one document: each element walks its whole list to add an attribute,
        so an element of n attributes costs n (n - 1) / 2 steps (a state, about
        56,000; 4 MB of elements of eight attributes, under two million). A
        document past this is refused, so that no mix of elements and
        attributes costs much more than a plain document of the largest size. */
    static constexpr std::int64_t maximumAttributeSteps = 32000000;

    /** Most distinct attribute names one document may use. Each new name goes
        into the framework's global, sorted name pool, whose insertion moves the
        names after it; the plug-in's documents use a few hundred. */
    static constexpr int maximumAttributeNames = 4096;

    //==============================================================================
    /** True when the UTF-8 text is no longer than maximumBytes, nests no deeper
        than maximumDepth, has no processing instruction other than one at its
        very start (after white space), and ends every comment, CDATA section,
        declaration, tag and quoted attribute value it opens. One linear pass;
        does not allocate. */
    static bool isWithinBounds (const char* utf8, std::size_t numBytes) noexcept;

    /** The same test for a framework string. */
    static bool isWithinBounds (const String& text) noexcept;

    /** True when the text has no "<?" other than one at its very start (after
        leading white space). */
    static bool hasNoInnerProcessingInstruction (const String& text);

    //==============================================================================
    /** Parses the text, accepting a document cut off inside its root's start
        tag as the framework does (the root with the attributes read whole), or
        gives nullptr for text that isWithinBounds or the builder refuses. */
    static std::unique_ptr<XmlElement> parse (const String& text);

    /** Reads the whole file as text and parses it as above; nullptr when the
        file is missing, is no regular file (a FIFO, a device, a folder, or a
        link to one), cannot be read or is longer than maximumBytes (then no
        more than maximumBytes of it is read, whatever size it reports). */
    static std::unique_ptr<XmlElement> parse (const File& file);

    //==============================================================================
    /** Parses a complete document only: nullptr unless the text ends its last
        element ("<Tag A=" is refused) and is well formed, or when
        isWithinBounds refuses it. */
    static std::unique_ptr<XmlElement> parseStrictly (const String& text);

    /** Parses UTF-8 bytes strictly as above. Bytes that are not well-formed
        UTF-8 (StrictUtf8: overlong forms, surrogates, code points past U+10FFFF
        and sequences cut short included) are refused whole: the framework's
        strings and file paths assume valid text (a broken sequence inside a
        preset path could make a file-path test recurse without end, and an
        overlong "/" reads as a separator). A leading byte-order mark is
        skipped. The length is checked before anything else, so an oversized
        block costs nothing. */
    static std::unique_ptr<XmlElement> parseUtf8Strictly (const char* bytes, std::size_t numBytes);

    /** Reads the file's bytes and parses them as parseUtf8Strictly does;
        nullptr when the file is missing, no regular file, unreadable or longer
        than maximumBytes (read no further than that, as parse() does). */
    static std::unique_ptr<XmlElement> parseFileStrictly (const File& file);

private:
    /** Checks the bounds, then builds the tree in one linear pass; lenient
        accepts a text that ends inside the root's start tag. */
    static std::unique_ptr<XmlElement> build (const char* utf8, std::size_t numBytes, bool lenient);

    /** The whole file, when it is a regular file of at most maximumBytes (plus a
        byte-order mark). */
    static bool readSmallFile (const File& file, MemoryBlock& bytes);
};
} // namespace juce::velk
