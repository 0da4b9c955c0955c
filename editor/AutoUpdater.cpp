#include "AutoUpdater.h"

#include "UpdateAddress.h"

AutoUpdater::AutoUpdater (const juce::String& address)
    : infoUrl (address)
{
}

AutoUpdater::~AutoUpdater() = default;

//==============================================================================
std::unique_ptr<juce::XmlElement> AutoUpdater::readInformation() const
{
    if (! UpdateAddress::isAllowed (infoUrl, infoUrl) || juce::Thread::currentThreadShouldExit())
        return nullptr;

    juce::WebInputStream stream (juce::URL (infoUrl), false);
    stream.withConnectionTimeout (informationTimeoutMs).withNumRedirectsToFollow (0);

    if (! stream.connect (nullptr))
        return nullptr;

    const auto status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return nullptr;

    juce::MemoryOutputStream text;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) informationDeadlineMs;

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit() || juce::Time::getMillisecondCounter() > deadline)
            return nullptr;

        // Small reads, so the checks above come round often even on a slow line.
        char buffer[256];
        const auto count = stream.read (buffer, (int) sizeof (buffer));
        if (count <= 0)
            break;

        text.write (buffer, (size_t) count);
        if (text.getDataSize() > (size_t) maxInformationBytes)
            return nullptr;
    }

    // A broken-off answer is no answer.
    if (stream.isError())
        return nullptr;

    return juce::parseXML (text.toUTF8());
}

juce::String AutoUpdater::fetchLatestVersion()
{
    const auto information = readInformation();
    if (information == nullptr)
        return "-1";

    const auto version = information->getStringAttribute ("VERSION");
    if (version.isEmpty())
        return "-1";

    const juce::ScopedLock sl (installerLock);
    installerAddress = information->getStringAttribute ("WINURL");
    return version;
}

bool AutoUpdater::isUpdate (const juce::String& latestVersion)
{
    return latestVersion != runningVersion && latestVersion != "-1";
}

juce::URL AutoUpdater::fetchInstallerUrl() const
{
    const juce::ScopedLock sl (installerLock);
    return UpdateAddress::isAllowed (installerAddress, infoUrl) ? juce::URL (installerAddress) : juce::URL();
}
