#include "EditorPreferences.h"

#include "engine/PluginFolders.h"
#include "velk/files/ReplacingFileWriter.h"
#include "velk/processing/BoundedXmlReader.h"

#include <cmath>

juce::File getPreferencesFolder()
{
    return getPluginDataFolder().getChildFile ("./Preferences/");
}

juce::File EditorPreferences::getDefaultFile()
{
    return getPreferencesFolder().getChildFile ("kalvora_preferences.xml");
}

float EditorPreferences::checkedScale (double scaleRead) noexcept
{
    const auto scale = (float) scaleRead;

    if (! std::isfinite (scaleRead) || ! std::isfinite (scale) || scale < minimumScale || scale > maximumScale)
        return 1.0f;

    return scale;
}

EditorPreferences::Values EditorPreferences::read (const juce::File& file)
{
    Values values;

    if (! file.existsAsFile())
        return values;

    const auto element = juce::velk::BoundedXmlReader::parse (file);

    // The tag is compared exactly: XmlElement::hasTagName ignores case.
    if (element == nullptr || element->getTagName() != rootTag || ! element->hasAttribute (sizeAttribute))
        return values;

    values.scale = checkedScale (element->getDoubleAttribute (sizeAttribute, 1.0));
    values.shouldCheckUpdate = element->getIntAttribute (checkUpdateAttribute, 0) != 0;
    values.useOpenGL = element->getIntAttribute (openGLAttribute, 0) != 0;
    values.wasRead = true;
    return values;
}

bool EditorPreferences::write (const juce::File& file, int editorWidth, bool useOpenGL)
{
    return rewrite (file, [editorWidth, useOpenGL] (juce::XmlElement& element)
    {
        element.setAttribute (sizeAttribute, (double) editorWidth / 960.0);
        element.setAttribute (openGLAttribute, useOpenGL ? "1" : "0");
        element.setAttribute (checkUpdateAttribute, element.getStringAttribute (checkUpdateAttribute));
    });
}

bool EditorPreferences::writeUpdateOptOut (const juce::File& file)
{
    return rewrite (file, [] (juce::XmlElement& element)
    {
        element.setAttribute (sizeAttribute, element.getStringAttribute (sizeAttribute));
        element.setAttribute (checkUpdateAttribute, "0");
    });
}

bool EditorPreferences::rewrite (const juce::File& file, const std::function<void (juce::XmlElement&)>& change)
{
    if (! file.existsAsFile())
        return false;

    const auto element = juce::velk::BoundedXmlReader::parse (file);

    if (element == nullptr)
        return false;

    change (*element);

    // The framework's writer: default header, lines wrapped at 60, "\r\n".
    auto text = element->toString();

    // Wrapping and escaping make the text longer than the file it was read
    // from, and the attributes added here may take an element past the
    // reader's count: what the reader would refuse at every later opening
    // would never be rewritten again. What this plug-in reads is kept then,
    // the rest goes.
    if (juce::velk::BoundedXmlReader::parse (text) == nullptr)
    {
        juce::XmlElement known (element->getTagName());

        // Looked up by name: reaching an attribute by its index walks the list
        // from its start every time, which over a file of unknown attributes
        // costs as much as reading it several hundred thousand times.
        for (const auto* name : { sizeAttribute, openGLAttribute, checkUpdateAttribute })
            if (element->hasAttribute (name))
                known.setAttribute (name, element->getStringAttribute (name));

        text = known.toString();

        if (juce::velk::BoundedXmlReader::parse (text) == nullptr)
            return false;
    }

    return juce::velk::ReplacingFileWriter::replaceWithText (file, text);
}
