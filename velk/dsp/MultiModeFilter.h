#pragma once

#include "LinearRamp.h"

#include <vector>

namespace juce::velk
{
/**
    A zero-delay-feedback state-variable filter whose low-pass, band-pass and
    high-pass outputs are blended by three smoothed weights per channel, which gives
    nine responses, each the bilinear transform of its analogue prototype
    (low + band s + high s^2) / (s^2 + k s + 1) with s prewarped by g:

    | mode | response              | g                  | k           | weights (low, band, high) |
    |------|-----------------------|--------------------|-------------|---------------------------|
    | 0    | low-pass              | tan w              | 1/q         | 1, 0, 0                   |
    | 1    | band-pass, unity peak | tan w              | 1/q         | 0, 1/q, 0                 |
    | 2    | high-pass             | tan w              | 1/q         | 0, 0, 1                   |
    | 3    | bell                  | tan w              | 1/(A q)     | 1, A^2 k, 1               |
    | 4    | low shelf             | tan w / sqrt A     | 1/q         | A^2, A k, 1               |
    | 5    | high shelf            | tan w x sqrt A     | 1/q         | 1, A k, A^2               |
    | 6    | notch                 | tan w              | 1/q         | 1, 0, 1                   |
    | 7    | all-pass              | tan w              | 1/q         | 1, -k, 1                  |
    | 8    | tilt                  | tan w x A          | 1/q         | 1/A^2, k, A^2             |
    | else | silence               | unchanged          | unchanged   | 0, 0, 0                   |

    with w = pi cutoff / sampleRate and A = sqrt (gain): the bell's peak, the low
    shelf's low end and the high shelf's high end reach gain; the tilt goes from
    1/gain to gain. In biquad mode the same structure reproduces any second-order
    digital filter given by its coefficients.

    Frequency and damping change at once; the three weights glide to new values over
    50 ms. With saturation the two integrator states are soft-clipped by tanh.

    Robustness: the cutoff is kept below 0.49 x sampleRate (at and above half the
    rate the filter would be unstable), the gain is kept within -100 .. +100 dB
    (a gain of 0 or below acts as -100 dB), and NaN settings are ignored.

    Audio thread only. prepare() allocates when the channel count changes; the
    setters recompute the coefficients (one tan() call) without allocating.
*/
class MultiModeFilter
{
public:
    MultiModeFilter();

    //==============================================================================
    /** Stores the rate (non-positive or non-finite rates keep the previous one),
        sizes the states and weight ramps for numChannels, computes the coefficients,
        clears the states and snaps the weights to their values (50 ms ramps from
        then on). The block size is not used. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Response 0..8 as listed above; other values silence the filter. */
    void setMode (int newMode) noexcept;
    /** Cutoff (or centre) frequency in Hz; used clamped to [0, 0.49 x sampleRate]. NaN is ignored. */
    void setCutoff (float newCutoff) noexcept;
    /** Quality factor, greater than 0; others are ignored. */
    void setQ (float newQ) noexcept;
    /** Linear gain of the bell, shelves and tilt; used within 10^-5 .. 10^5 (a gain of
        0 or below acts as 10^-5). NaN is ignored. */
    void setGain (float newGain) noexcept;
    /** Soft-clips both integrator states to (-1, 1) with tanh. */
    void setSaturate (bool shouldSaturate) noexcept;
    /** The digital filter (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) used in
        biquad mode. Non-finite coefficients are ignored. Filters with a pole on the
        real axis at or outside the unit circle (1 + a1 + a2 <= 0 or 1 - a1 + a2 <= 0,
        other than both below 0) cannot be represented and fall silent. */
    void setBiquadCoefficients (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept;
    /** Takes the response from the biquad coefficients instead of the mode. */
    void setBiquadMode (bool shouldUseBiquad) noexcept;

    /** Recomputes g, k and the normalisation, and gives every channel's three
        weight ramps their new targets (a ramp already heading there is left alone). */
    void update() noexcept;

    /** Filters one sample of a channel (below the prepared count); the channel's
        weight ramps advance one step. */
    float processSample (int channel, float x) noexcept;

    /** Filters every sample of every prepared channel of the block in place; the same
        result as processSample() on each, faster for channels whose weights rest. */
    void process (const dsp::AudioBlock<float>& block) noexcept;

    int getMode() const noexcept { return mode; }
    float getCutoff() const noexcept { return cutoff; }
    float getQ() const noexcept { return q; }
    float getGain() const noexcept { return gain; }

private:
    //==============================================================================
    void setTargets (float low, float band, float high) noexcept;
    bool weightsAtRest (size_t channel) const noexcept;

    float g = 0.0f, k = 0.0f, kPlusG = 0.0f, h = 1.0f;
    std::vector<float> s1, s2;
    std::vector<LinearRamp> mixLow, mixBand, mixHigh;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    double sampleRate = 44100.0;
    int mode = 0;
    float cutoff = 1000.0f;
    float q = 0.70710677f;
    float gain = 1.0f;
    bool saturate = false;
    bool biquadMode = false;
};
} // namespace juce::velk
