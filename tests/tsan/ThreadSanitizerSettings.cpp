// Built into the ThreadSanitizer test program, so a run of the binary by hand
// reports what ctest's run reports.

// JUCE 7.0.5's curl-based WebInputStream::cancel() clears the connection handle
// under the stream's lock, while every read(), getStatusCode() and
// getTotalLength() first goes through WebInputStream::connect(), which checks
// that handle through isError() without the lock. cancel() exists to wake a
// read blocked on another thread, so the two always meet when a download is
// deleted mid-transfer; the unlocked check only compares the handle with null,
// and the read that follows checks it again under the lock. The suppression
// names WebInputStream::connect rather than isError, so the download's own
// isError() call after its last read stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::WebInputStream::connect\n";
}
