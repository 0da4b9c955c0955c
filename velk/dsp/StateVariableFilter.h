#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::velk
{
/**
    A second-order state-variable filter in zero-delay-feedback (topology-preserving)
    form, processed one sample at a time with one state pair per channel. Its
    responses are the bilinear transforms of the analogue prototypes with the cutoff
    prewarped: g = tan (pi cutoff / sampleRate), damping 1 / resonance.

    Modes: 0 low-pass, 1 band-pass (peak gain = resonance), 2 high-pass, 3 the sum
    lp + bp / resonance + hp (which returns the input), 4 notch; any other value
    behaves as the low-pass.

    The cutoff is kept below 0.49 x sampleRate inside the filter, so cutoffs at or
    above half the sample rate (22 kHz at 22.05 or 32 kHz) stay stable; the value
    set is kept and applies in full at a higher rate after the next prepare().

    Audio thread only. prepare() allocates when the channel count changes; the
    setters only recompute the coefficients (one tan() call) and never allocate.
*/
class StateVariableFilter
{
public:
    StateVariableFilter();

    //==============================================================================
    /** Stores the rate (non-positive or non-finite rates keep the previous one),
        sizes the states for numChannels, recomputes the coefficients and clears the
        states. The block size is not used. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Cutoff in Hz; used clamped to [0, 0.49 x sampleRate]. NaN is ignored. */
    void setCutoff (float newCutoff) noexcept;
    /** Resonance (Q), greater than 0; 0.70710677 is Butterworth. Others are ignored. */
    void setResonance (float newResonance) noexcept;
    /** Output mode 0..4 as listed above. */
    void setMode (int newMode) noexcept;

    /** Filters one sample of a channel (below the prepared count). */
    float processSample (int channel, float x) noexcept;

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }
    int getMode() const noexcept { return mode; }

private:
    //==============================================================================
    void updateCoefficients() noexcept;

    float g, h, r2, r2PlusG;
    std::vector<float> s1, s2;
    double sampleRate = 44100.0;
    int mode = 0;
    float cutoff = 1000.0f;
    float resonance = 0.70710677f;
};
} // namespace juce::velk
