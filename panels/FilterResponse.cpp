/*
 * Evaluates a digital filter's magnitude and phase at one frequency, from its numerator and
 * denominator coefficients.
 */
#include "FilterResponse.h"

#include <cmath>
#include <complex>

FilterResponse::FilterResponse() = default;

void FilterResponse::setUnity()
{
    numeratorCount = 1;
    denominatorCount = 1;
    numerator = { 1.0 };
    denominator = { 1.0 };
}

void FilterResponse::setCoefficients (float c0, float c1, float c2, float c3, float c4)
{
    numeratorCount = 3;
    denominatorCount = 3;
    numerator = { (double) c0, (double) c1, (double) c2 };
    // The leading 1 is the normalised first denominator term, so c3 and c4 belong to z^-1 and
    // z^-2.
    denominator = { 1.0, (double) c3, (double) c4 };
}

std::pair<double, double> FilterResponse::getResponse (double frequency) const noexcept
{
    using Complex = std::complex<double>;

    // Radians per sample: 11025 Hz at a rate of 44100 gives pi / 2. The rate must not be 0.
    const auto omega = frequency * 6.283185307179586 / sampleRate;
    const auto z = omega == 0.0 ? Complex (1.0, 0.0) : std::polar (1.0, omega);

    // Sum of c_i z^-i, with the powers of z^-1 built up term by term.
    const auto evaluate = [&z] (const juce::Array<double>& coefficients, int count)
    {
        Complex sum (0.0, 0.0);
        Complex power (1.0, 0.0);

        for (int i = 0; i < count; ++i)
        {
            // Coefficients past the array's end count as 0.
            const auto c = i < coefficients.size() ? coefficients.getUnchecked (i) : 0.0;
            sum += c * power;
            power /= z;
        }

        return sum;
    };

    const auto h = evaluate (numerator, numeratorCount) / evaluate (denominator, denominatorCount);
    // gain scales the magnitude only; the phase is in radians, from -pi to pi.
    return { std::abs (h) * gain, std::atan2 (h.imag(), h.real()) };
}
