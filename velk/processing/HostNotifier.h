#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace juce::velk
{
/**
    Tells a processor's host of its changes, always from the message thread.

    The framework's plug-in formats keep what they last told their host in
    plain fields (the VST3 controller's last latency, the VST2 wrapper's change
    updater) that every call of AudioProcessor::setLatencySamples or
    updateHostDisplay writes: two threads telling the host at once race on
    them. A processor that sends every notice through one HostNotifier tells
    its host from the message thread alone, whatever thread restores,
    prepares or plays.

    - Any thread but the audio thread asks with requestNotification. On the
      message thread (or a thread that holds the message manager's lock, or
      any thread while no message manager exists) the host is told at once;
      elsewhere a message is posted and the message thread tells it.
    - A thread whose caller reads the latency as soon as it returns (a host
      state restore or a prepare, which batch hosts follow with a read of the
      format's latency at once) asks with requestNotificationAndWait, which
      also waits, for at most maximumWaitMilliseconds, until the message
      thread has told the host. A plug-in's message thread is the framework's
      own when the host runs none, so the wait is short there.
    - The audio thread, which must not post messages (posting locks and may
      allocate), only marks with markLatencyMayHaveChanged. A watcher thread,
      started by startWatching, looks at the mark every pollMilliseconds and
      turns it into a request. The framework's shared Timer thread is never
      used: the framework stops that one with a time-out at shutdown and kills
      it by force when it is late, which aborts the host.

    When told, the host hears the latency latencyToReport gives (through
    setLatencySamples, only when it changed) and then the change details that
    were asked for (through updateHostDisplay), each at most once per delivery
    however many requests it covers.

    The owner calls stop() before anything latencyToReport reads is destroyed.
*/
class HostNotifier : private AsyncUpdater
{
public:
    using ChangeDetails = AudioProcessorListener::ChangeDetails;

    /** processor: the one whose host is told. latencyToReport: the latency in
        samples the host should be told now; called on the message thread,
        must not lock anything a requesting thread holds. */
    HostNotifier (AudioProcessor& processor, std::function<int()> latencyToReport);
    /** Stops (see stop). */
    ~HostNotifier() override;

    //==============================================================================
    /** Asks for the host to be told the latency (when it changed) and the
        given details. On the message thread the host is told before this
        returns. Any thread but the audio thread: may lock and allocate. */
    void requestNotification (const ChangeDetails& details = {});

    /** As requestNotification; off the message thread it then waits until the
        message thread has told the host, for at most maximumWaitMilliseconds
        (a message thread that never comes round is told later). Returns true
        once the host was told (always on the message thread), false after the
        wait's end or once stopped. Any thread but the audio thread. */
    bool requestNotificationAndWait (const ChangeDetails& details = {});

    /** Marks that the latency may have changed; the watcher turns the mark
        into a request within pollMilliseconds. Any thread, the audio thread
        included: lock-free and allocation-free. */
    void markLatencyMayHaveChanged() noexcept { latencyMark.store (true); }

    /** Starts the watcher thread once; later calls do nothing. Any thread but
        the audio thread. */
    void startWatching();
    /** True once startWatching has started the watcher (and stop has not yet
        ended it). */
    bool isWatching() const;

    /** Stops the watcher (waiting for it, never killing it) and every
        delivery: once this returns the host is told nothing more from here
        and no telling is in progress on another thread, and waiting threads
        return. Any thread but the audio thread; safe to call again. */
    void stop();

    /** The latency last told to the host through this object, or the one the
        processor had when it was made. Any thread; lock-free. */
    int getToldLatency() const noexcept { return toldLatency.load(); }

    /** How often the watcher looks at the audio thread's mark. */
    static constexpr int pollMilliseconds = 10;
    /** The longest requestNotificationAndWait waits for the message thread. */
    static constexpr int maximumWaitMilliseconds = 2000;

private:
    class Watcher;

    void handleAsyncUpdate() override { deliver(); }
    /** Tells the host what the requests so far ask for. Message thread (or a
        thread holding its lock, or any while there is no message manager). */
    void deliver();
    static bool isMessageThreadOrLocked();

    AudioProcessor& processor;
    std::function<int()> latencyToReport;

    // Change details asked for and not yet delivered, as ChangeDetails' four flags.
    std::atomic<int> pendingDetails { 0 };
    std::atomic<bool> latencyMark { false };
    std::atomic<int> toldLatency { 0 };

    // Requests are numbered; a delivery covers every request numbered before it
    // began. Waiters wait under waitLock for deliveredRequest to reach theirs.
    std::atomic<uint64> lastRequest { 0 };
    uint64 deliveredRequest = 0;
    std::mutex waitLock;
    std::condition_variable delivered;

    // Held while the host is told, and by stop(): a delivery never overlaps the
    // owner's destruction. Recursive: a host may prepare the plug-in again from
    // inside the notice, which asks for another one on this thread.
    std::recursive_mutex deliveryLock;
    std::atomic<bool> stopped { false };

    std::unique_ptr<Watcher> watcher;
    mutable std::mutex watcherLock;

    JUCE_DECLARE_NON_COPYABLE (HostNotifier)
};
} // namespace juce::velk
