/*
 * Checks that XML with a processing instruction inside the document is turned away before parsing,
 * that ordinary documents still parse and that a missing file gives a null result.
 */
#include "velk/processing/SafeXml.h"

#include <gtest/gtest.h>

using namespace juce::velk;

// Each of these once kept the framework's parser busy for ever; the first two
// are inputs that the state fuzzer found.
TEST (SafeXml, InnerProcessingInstructionsAreRefusedBeforeParsing)
{
    // In the last text the leading declaration is legal, but it does not excuse the second
    // instruction inside the root.
    for (const auto* text : { "<K>alvora SENS=\",.<?xml version=\"1.0\" encoding=\"UTF-8\"?>EB=\"0wev\"/< />>",
                              "<Kal><?xml version=\"1.0\" encoding=\"UTF-8\"?>50av\"/>",
                              "<a>x<?p?>y</a>",
                              "<?xml version=\"1.0\"?><a><?p?>text</a>" })
    {
        EXPECT_FALSE (hasNoInnerProcessingInstruction (text)) << text;
        EXPECT_EQ (parseXmlSafely (juce::String (text)), nullptr) << text;
    }
}

TEST (SafeXml, DocumentsAsThePlugInWritesThemParse)
{
    // A declaration may come first, even after white space, and a document without one is accepted
    // too.
    for (const auto* text : { "<Kalvora GAIN=\"0.5\"/>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kalvora GAIN=\"0.5\"/>",
                              "  \n<?xml version=\"1.0\"?><A><B X=\"1 &lt; 2\"/></A>" })
    {
        EXPECT_TRUE (hasNoInnerProcessingInstruction (text)) << text;
        EXPECT_NE (parseXmlSafely (juce::String (text)), nullptr) << text;
    }
}

TEST (SafeXml, MissingFileGivesNothing)
{
    // The random part of the name keeps a leftover file from turning up under this path.
    EXPECT_EQ (parseXmlSafely (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("kalvora-no-such-" + juce::Uuid().toString() + ".xml")),
               nullptr);
}
