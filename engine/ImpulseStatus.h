#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/**
    What one convolution plays, and what became of the last impulse file handed
    to it: the processor's answer to the editor (KalvoraAudioProcessor::getImpulseStatus).
*/
struct ImpulseStatus
{
    /** The file whose samples play now; empty while none was accepted. */
    juce::String playingPath;
    /** Its length in seconds as the loader read and kept it. */
    double playingSeconds = 0.0;
    /** The samples the loader accepted (at playingSampleRate), for display. */
    std::shared_ptr<const juce::AudioBuffer<float>> playingSamples;
    double playingSampleRate = 0.0;

    /** The file last refused and why, in words for the user; both empty when
        the last request finished was accepted. */
    juce::String refusedPath, refusalReason;

    /** While no file plays: the file a restored host state names that could not
        be used (missing, unreadable or refused), and why, in words for the user.
        The state goes on naming it, so a state saved again keeps the user's
        choice; both empty otherwise. */
    juce::String unplayablePath, unplayableReason;

    /** Counts the requests the loader has finished, accepted or refused. */
    juce::uint32 serial = 0;
    /** True while a request waits for the loader or is being read. */
    bool loading = false;
};
