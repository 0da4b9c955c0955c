#pragma once

#include <array>
#include <string>
#include <vector>

/**
    A stand-in for any effect engine that records every setter call, with its
    arguments widened to double, in call order. It has the setters of all sixteen
    engines, so one type serves every member of RecordingEngines.
*/
class RecordingEngine
{
public:
    struct Call
    {
        std::string name;
        std::vector<double> arguments;
    };

    std::vector<Call> calls;

    /** The names of the recorded calls, in order. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& call : calls)
            result.push_back (call.name);
        return result;
    }

    /** The arguments of the last call of that name; empty when there was none. */
    std::vector<double> last (const std::string& name) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name)
                return it->arguments;
        return {};
    }

    /** The arguments of the last call of that name whose first argument is first
        (a band setter for one band); empty when there was none. */
    std::vector<double> last (const std::string& name, double first) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name && ! it->arguments.empty() && it->arguments.front() == first)
                return it->arguments;
        return {};
    }

#define KALVORA_RECORD_1(setter) \
    void setter (double a) { calls.push_back ({ #setter, { a } }); }
#define KALVORA_RECORD_2(setter) \
    void setter (double a, double b) { calls.push_back ({ #setter, { a, b } }); }

    KALVORA_RECORD_1 (setDepth)
    KALVORA_RECORD_1 (setSpeed)
    KALVORA_RECORD_1 (setStereo)
    KALVORA_RECORD_1 (setWaveform)
    KALVORA_RECORD_1 (setMix)
    KALVORA_RECORD_1 (setOutputGain)
    KALVORA_RECORD_1 (setThreshold)
    KALVORA_RECORD_1 (setRatio)
    KALVORA_RECORD_1 (setAttack)
    KALVORA_RECORD_1 (setRelease)
    KALVORA_RECORD_1 (setMakeup)
    KALVORA_RECORD_1 (setAutoMakeup)
    KALVORA_RECORD_1 (setDetectorMode)
    KALVORA_RECORD_1 (setFullAutoMakeup)
    KALVORA_RECORD_1 (setLookahead)
    KALVORA_RECORD_1 (setPreDelay)
    KALVORA_RECORD_1 (setHighCut)
    KALVORA_RECORD_1 (setLowCut)
    KALVORA_RECORD_2 (setTimes)
    KALVORA_RECORD_1 (setPingPong)
    KALVORA_RECORD_1 (setFeedback)
    KALVORA_RECORD_1 (setLinked)
    KALVORA_RECORD_1 (setDrive)
    KALVORA_RECORD_1 (setLowGain)
    KALVORA_RECORD_1 (setHighGain)
    KALVORA_RECORD_1 (setLowFrequency)
    KALVORA_RECORD_1 (setHighFrequency)
    KALVORA_RECORD_1 (setDeEmphasis)
    KALVORA_RECORD_2 (setBandOn)
    KALVORA_RECORD_2 (setBandQ)
    KALVORA_RECORD_2 (setBandGain)
    KALVORA_RECORD_2 (setBandFrequency)
    KALVORA_RECORD_2 (setBandType)
    KALVORA_RECORD_1 (setInputGain)
    KALVORA_RECORD_1 (setCeiling)
    KALVORA_RECORD_1 (setBits)
    KALVORA_RECORD_1 (setRate)
    KALVORA_RECORD_1 (setPhase)
    KALVORA_RECORD_1 (setNotches)
    KALVORA_RECORD_1 (setX10)
    KALVORA_RECORD_1 (setSemitones)
    KALVORA_RECORD_1 (setCents)
    KALVORA_RECORD_1 (setDecayTime)
    KALVORA_RECORD_1 (setDamping)
    KALVORA_RECORD_1 (setWidth)
    KALVORA_RECORD_1 (setLateLevel)
    KALVORA_RECORD_1 (setEarlyLevel)
    KALVORA_RECORD_1 (setClarity)
    KALVORA_RECORD_1 (setModulation)
    KALVORA_RECORD_1 (setCharacter)
    KALVORA_RECORD_1 (setDynamic)
    KALVORA_RECORD_1 (setCurve)
    KALVORA_RECORD_2 (setPan)
    KALVORA_RECORD_1 (setMidGain)
    KALVORA_RECORD_1 (setSideGain)
    KALVORA_RECORD_1 (setInvertLeft)
    KALVORA_RECORD_1 (setInvertRight)

#undef KALVORA_RECORD_1
#undef KALVORA_RECORD_2
};

/** The processor's engine set with a recording engine in every place. */
struct RecordingEngines
{
    using Pair = std::array<RecordingEngine, 2>;

    Pair pitchShifter, lofi, stereoTools, tremolo, vibrato, delay, flanger, phaser, enhancer, convolution, compressor,
        saturation, reverb, eq, limiter, chorus;

    /** Every pair, in the processor's engine order. */
    std::array<Pair*, 16> all()
    {
        return { &pitchShifter, &lofi,       &stereoTools, &tremolo,    &vibrato, &delay, &flanger, &phaser,
                 &enhancer,     &convolution, &compressor,  &saturation, &reverb,  &eq,    &limiter, &chorus };
    }
};
