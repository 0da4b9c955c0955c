#pragma once

#include <juce_core/juce_core.h>

/**
    Where a linearly interpolated read of a delay ring lands: the two samples it
    blends and the weight of the older one.

    The engines' rings read one sample further back than their delay, so a delay
    of W + f samples (W whole, 0 <= f < 1) blends the sample written W + 1 samples
    ago (newer) with the one written W + 2 samples ago (older), as
    newer + (older - newer) x f; a whole delay reads the newer sample exactly.

    The delay is split into its whole samples and its fraction before it meets the
    write index, and the indices are formed in integers: the fraction is the same
    wherever the write index stands in the ring. (A read position formed as
    write index - delay in single precision rounds the fraction to a step that
    grows with the index, up to 1/128 sample in a ring of two seconds.)
*/
struct RingTap
{
    int newer = 0;        ///< index of the sample written delay + 1 samples ago (whole part)
    int older = 0;        ///< the sample before it
    float fraction = 0.0f; ///< weight of the older sample, 0 <= fraction < 1

    /** The tap for a delay in samples behind writeIndex (0 .. length - 1) in a ring
        of length samples (at least 2). The delay is held inside [0, length - 2] (NaN
        counts as 0), so both indices stay inside the ring. */
    static RingTap behind (int writeIndex, int length, double delayInSamples) noexcept
    {
        const auto delay = delayInSamples > 0.0 ? juce::jmin (delayInSamples, (double) (length - 2)) : 0.0;
        const auto whole = (int) delay; // not negative, so the cast is the floor
        RingTap tap;
        tap.fraction = (float) (delay - (double) whole);
        tap.newer = writeIndex - whole - 1;

        if (tap.newer < 0)
            tap.newer += length;

        tap.older = tap.newer == 0 ? length - 1 : tap.newer - 1;
        return tap;
    }

    /** newer + (older - newer) x fraction, read from a ring. */
    template <typename Ring>
    float read (const Ring& ring) const noexcept
    {
        const auto a = ring[(size_t) newer];
        return a + (ring[(size_t) older] - a) * fraction;
    }
};
