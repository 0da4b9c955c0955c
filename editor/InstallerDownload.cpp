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
    // Waited for, never killed: the cancel wakes a transfer or a connection
    // attempt at once, and every other step is bounded (see the class).
    stopThread (-1);

    output.reset(); // deletes the temporary file when it is still there
}

bool InstallerDownload::start()
{
    if (targetLocation == juce::File() || targetLocation.isDirectory())
        return false;

    output = std::make_unique<juce::velk::ReplacingFileWriter> (targetLocation);

    if (! output->isOpen())
    {
        output.reset();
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
        output->discard();

    error = ! success;
    finished = true;

    if (listener != nullptr)
        listener->finished (this, success);
}

bool InstallerDownload::download()
{
    // Asked to stop before connecting: no connection is begun after the cancel.
    if (threadShouldExit() || ! stream.connect (nullptr))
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

    // Only a file holding every byte received may take the target's place.
    return output->getNumBytesWritten() == downloaded && output->commit();
}
