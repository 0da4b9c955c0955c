#include "EditorPreferences.h"

#include "engine/PluginFolders.h"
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
    if (! file.existsAsFile())
        return false;

    const auto element = juce::velk::BoundedXmlReader::parse (file);

    if (element == nullptr)
        return false;

    element->setAttribute (sizeAttribute, (double) editorWidth / 960.0);
    element->setAttribute (openGLAttribute, useOpenGL ? "1" : "0");
    element->setAttribute (checkUpdateAttribute, element->getStringAttribute (checkUpdateAttribute));
    return element->writeTo (file);
}
