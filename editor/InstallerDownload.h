#pragma once

#include "velk/files/ReplacingFileWriter.h"

#include <juce_core/juce_core.h>

/**
    Downloads one installer into a file on a thread of its own, and says it
    succeeded only when it did.

    The body goes into a temporary file beside the target, which is moved over the
    target only when the answer was complete: a 2xx status, no transfer error,
    exactly the length the server gave (when it gave one), and every byte received
    in the file. Anything else (another status, a connection that breaks or
    stalls, a file that cannot be written or is cut short, as on a full disk)
    deletes the temporary file and leaves whatever file had the target's name
    untouched. The request follows no redirection and has a time-out for
    connecting and for stalls.

    The listener hears progress (bytes so far, total or -1 when the server gave
    none) and then finished (success) once, both on the download thread. Deleting
    the download cancels the request, waits for the thread and removes the
    temporary file; the listener hears nothing after that. The thread is never
    killed: the cancel ends a transfer or a connection attempt at once, writing
    a piece to the file waits for the disk only, and were the cancel missed, the
    network layer's time-out (rounded up to whole seconds) bounds any step.

    The DownloadTask fields (length, status, finished, error) are written on the
    download thread: read them only after the listener heard finished. Create,
    start and delete on one thread (the message thread, in the plug-in).
*/
class InstallerDownload : public juce::URL::DownloadTask, private juce::Thread
{
public:
    InstallerDownload (const juce::URL& address, const juce::File& target, juce::URL::DownloadTask::Listener* listener,
                       int timeoutMs = defaultTimeoutMs);
    ~InstallerDownload() override;

    /** Creates the temporary file and starts the thread; false (and nothing
        started) when the target's folder cannot take the file. Call once. */
    bool start();

    /** The connection and stall time-out, in milliseconds (the network layer
        rounds it up to whole seconds). */
    static constexpr int defaultTimeoutMs = 10000;

private:
    void run() override;
    bool download();

    juce::WebInputStream stream;
    // The network layer's cancel() clears the connection handle that its
    // isError() reads without a lock: the two never overlap under this one.
    juce::CriticalSection cancelLock;
    juce::URL::DownloadTask::Listener* const listener;
    std::unique_ptr<juce::velk::ReplacingFileWriter> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerDownload)
};
