#include "InstallerDownload.h"

InstallerDownload::InstallerDownload (const juce::URL& address, const juce::File& target,
                                      juce::URL::DownloadTask::Listener* listenerToUse, int timeoutMs)
    : juce::Thread ("Installer download"),
      stream (address, false),
      listener (listenerToUse)
{
    targetLocation = target;
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
}

InstallerDownload::~InstallerDownload()
{
    // Cancelling wakes a read that waits on the network; the thread then sees
    // the exit flag and leaves without calling the listener.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (cancelLock);
        stream.cancel();
    }
    waitForThreadToExit (-1);

    output.reset();
    temporary.reset(); // deletes the temporary file when it is still there
}

bool InstallerDownload::start()
{
    if (targetLocation == juce::File() || targetLocation.isDirectory())
        return false;

    temporary = std::make_unique<juce::TemporaryFile> (targetLocation);
    output = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (! output->openedOk())
    {
        output.reset();
        temporary.reset();
        error = true;
        return false;
    }

    startThread();
    return true;
}

void InstallerDownload::run()
{
    const auto success = download();

    if (threadShouldExit())
        return;

    if (! success)
    {
        output.reset();
        temporary->deleteTemporaryFile();
    }

    error = ! success;
    finished = true;

    if (listener != nullptr)
        listener->finished (this, success);
}

bool InstallerDownload::download()
{
    if (! stream.connect (nullptr))
        return false;

    httpCode = stream.getStatusCode();
    if (httpCode < 200 || httpCode > 299)
        return false;

    contentLength = stream.getTotalLength();

    juce::HeapBlock<char> buffer (16384);

    while (! threadShouldExit())
    {
        const auto count = stream.read (buffer.get(), 16384);
        if (count <= 0)
            break;

        if (! output->write (buffer.get(), (size_t) count))
            return false;

        downloaded += count;

        if (listener != nullptr)
            listener->progress (this, downloaded, contentLength);
    }

    {
        const juce::ScopedLock sl (cancelLock);
        if (threadShouldExit() || stream.isError() || (contentLength >= 0 && downloaded != contentLength))
            return false;
    }

    output->flush();
    const auto written = output->getStatus().wasOk();
    output.reset();

    // The stream reports a write that fails outright, not one cut short (a disk
    // that fills up during the last flush): only a file holding every byte
    // received may take the target's place.
    if (! written || temporary->getFile().getSize() != downloaded)
        return false;

    return temporary->overwriteTargetFileWithTemporary();
}
