// kalvora_resource_generator: writes the window background and the vector icons
// that the build embeds into the plug-in. Needs no display.
//
// usage: kalvora_resource_generator OUTPUT_FOLDER

#include "ResourceArt.h"
#include "velk/files/SafeRelativePath.h"

#include <iostream>

namespace
{
    // Reports its own failure on stderr, so callers only pass the result on.
    bool writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (file.replaceWithData (data.getData(), data.getSize()))
            return true;

        std::cerr << "cannot write " << file.getFullPathName() << '\n';
        return false;
    }

    // Encodes into memory first, so a failed encoding leaves a file already at that path
    // untouched.
    bool writePng (const juce::File& file, const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot encode " << file.getFileName() << '\n';
            return false;
        }

        return writeFile (file, stream.getMemoryBlock());
    }
} // namespace

int main (int argc, char** argv)
{
    // argc includes the program name, so 2 means exactly one argument. Wrong usage returns 2,
    // apart from the 1 for a failed folder or file.
    if (argc != 2)
    {
        std::cerr << "usage: kalvora_resource_generator OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder = juce::velk::SafeRelativePath::fromCommandLine (argv[1], juce::File::getCurrentWorkingDirectory());

    // Also succeeds when the folder already exists, so the tool can run again into the same place.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << '\n';
        return 1;
    }

    // The chain stops at the first failure and keeps what was written before it: if logo.path
    // fails, bg1.png stays and the three remaining icons are not attempted. The exit code is 0
    // only when all five files were written.
    const bool ok = writePng (folder.getChildFile ("bg1.png"), ResourceArt::drawBackground())
                 && writeFile (folder.getChildFile ("logo.path"), ResourceArt::serialise (ResourceArt::makeLogo()))
                 && writeFile (folder.getChildFile ("power.path"), ResourceArt::serialise (ResourceArt::makePowerIcon()))
                 && writeFile (folder.getChildFile ("menu.path"), ResourceArt::serialise (ResourceArt::makeMenuIcon()))
                 && writeFile (folder.getChildFile ("update.path"), ResourceArt::serialise (ResourceArt::makeUpdateIcon()));

    return ok ? 0 : 1;
}
