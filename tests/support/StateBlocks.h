#pragma once

#include <juce_core/juce_core.h>

/** A host state block as the processor writes one: the magic "VC2!", the byte
    count of the text, the text itself and a closing NUL. The text is taken as
    raw bytes, so a test can also wrap bytes that are not valid UTF-8. */
inline juce::MemoryBlock makeStateBlock (const void* text, size_t numBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) numBytes);
    out.write (text, numBytes);
    out.writeByte (0);
    return block;
}

inline juce::MemoryBlock makeStateBlock (const juce::String& xmlText)
{
    return makeStateBlock (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}
