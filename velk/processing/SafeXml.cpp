/*
 * Refuses XML text with a processing instruction past its start, then hands the rest to the
 * framework's parser.
 */
#include "SafeXml.h"

namespace juce::velk
{
bool hasNoInnerProcessingInstruction (const String& text)
{
    const auto first = text.indexOf ("<?");

    if (first < 0)
        return true;

    const auto isLeading = text.substring (0, first).trim().isEmpty();
    // Searching from first + 2 skips the opening "<?" itself, so a lone XML declaration passes.
    return isLeading && text.indexOf (first + 2, "<?") < 0;
}

std::unique_ptr<XmlElement> parseXmlSafely (const String& text)
{
    if (! hasNoInnerProcessingInstruction (text))
        return {};

    return parseXML (text);
}

std::unique_ptr<XmlElement> parseXmlSafely (const File& file)
{
    if (! file.existsAsFile())
        return {};

    return parseXmlSafely (file.loadFileAsString());
}
} // namespace juce::velk
