#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce::velk
{
/** The framework's XML parser never returns from some malformed documents: a
    processing instruction ("<?...?>") followed by character data inside an
    element makes it step back and forth over the same text for ever. Nothing
    this plug-in reads (host states, preset files, the preferences file, the
    update information) holds a processing instruction other than the leading
    XML declaration, so text with any other is refused before it is parsed.

    True when the text has no "<?" other than one at its very start (after
    leading white space). */
bool hasNoInnerProcessingInstruction (const String& text);

/** Parses the text as the framework does, or gives nullptr for text that
    hasNoInnerProcessingInstruction refuses. */
std::unique_ptr<XmlElement> parseXmlSafely (const String& text);

/** Reads the whole file as text and parses it as above; nullptr when the file
    cannot be read. */
std::unique_ptr<XmlElement> parseXmlSafely (const File& file);
} // namespace juce::velk
