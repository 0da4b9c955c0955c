#pragma once

#include "panels/EffectPanel.h"
#include "panels/UI_Chorus.h"
#include "panels/UI_Compressor.h"
#include "panels/UI_Delay.h"
#include "panels/UI_Flanger.h"
#include "panels/UI_Limiter.h"
#include "panels/UI_LoFi.h"
#include "panels/UI_Phaser.h"
#include "panels/UI_PitchShifter.h"
#include "panels/UI_Reverb.h"
#include "panels/UI_Saturation.h"
#include "panels/UI_StereoTools.h"
#include "panels/UI_Tremolo.h"
#include "panels/UI_Vibrato.h"
#include "panels/UI_Enhancer.h"
#include "panels/UI_Convolution.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/**
    One effect panel as the table-driven panel tests see it: how to build it, the
    parameter suffixes its controls are bound to, and the parameters its reset
    writes, in order. A new panel is one more row of panelCases().
*/
struct PanelCase
{
    std::string name;
    std::function<std::unique_ptr<EffectPanel> (KalvoraAudioProcessor&, bool attack)> create;
    /** The ID key of the effect ("CHORUS"). */
    std::string key;
    /** The parameter suffixes of the knobs in knob order, then of the switches
        and then of the choice boxes, each in the order the panel adds them. */
    std::vector<std::string> knobs, switches, choiceBoxes;
    /** The parameter suffixes the reset writes, in order. */
    std::vector<std::string> reset;
    /** Switches whose reset writes their own default instead of 0. */
    std::vector<std::string> switchesResetToDefault {};

    /** The full parameter ID of a suffix in a half. */
    std::string idOf (const std::string& suffix, bool attack) const
    {
        return (attack ? "ATT_" : "SUS_") + key + "_" + suffix;
    }
};

inline void PrintTo (const PanelCase& c, std::ostream* os)
{
    *os << c.name;
}

template <class Panel>
std::unique_ptr<EffectPanel> makePanel (KalvoraAudioProcessor& processor, bool attack)
{
    return std::make_unique<Panel> (processor, attack);
}

inline std::vector<PanelCase> panelCases()
{
    using S = std::vector<std::string>;

    return {
        { "Chorus", makePanel<UI_Chorus>, "CHORUS", S { "DEPTH", "SPEED", "STEREO", "MIX", "OUTPUT" },
          S { "WAVEFORM" }, S {}, S { "DEPTH", "SPEED", "STEREO", "MIX", "OUTPUT", "WAVEFORM" } },
        { "Flanger", makePanel<UI_Flanger>, "FLANGER", S { "DEPTH", "SPEED", "PHASE", "FEEDBACK", "MIX", "OUTPUT" },
          S { "WAVEFORM" }, S {}, S { "DEPTH", "SPEED", "PHASE", "FEEDBACK", "MIX", "OUTPUT", "WAVEFORM" } },
        { "Phaser", makePanel<UI_Phaser>, "PHASER", S { "NOTCHES", "SPEED", "STEREO", "FEEDBACK", "MIX", "OUTPUT" },
          S { "WAVEFORM" }, S {}, S { "NOTCHES", "SPEED", "STEREO", "FEEDBACK", "MIX", "OUTPUT", "WAVEFORM" } },
        { "Tremolo", makePanel<UI_Tremolo>, "TREMOLO", S { "DEPTH", "SPEED", "PHASE", "MIX", "OUTPUT" },
          S { "X10", "WAVEFORM" }, S {}, S { "DEPTH", "SPEED", "PHASE", "MIX", "OUTPUT", "WAVEFORM", "X10" } },
        { "Vibrato", makePanel<UI_Vibrato>, "VIBRATO", S { "DEPTH", "SPEED", "PHASE", "MIX", "OUTPUT" },
          S { "X10", "WAVEFORM" }, S {}, S { "DEPTH", "SPEED", "PHASE", "MIX", "OUTPUT", "WAVEFORM", "X10" } },
        { "Limiter", makePanel<UI_Limiter>, "LIMITER", S { "GAIN", "CEILING", "OUTPUT" }, S { "LOOKAHEAD" }, S {},
          S { "GAIN", "CEILING", "OUTPUT" } },
        { "LoFi", makePanel<UI_LoFi>, "LOFI", S { "BITS", "RATE", "MIX", "OUTPUT" }, S {}, S {},
          S { "BITS", "RATE", "MIX", "OUTPUT" } },
        { "PitchShifter", makePanel<UI_PitchShifter>, "PITCHSHIFTER", S { "SEMITONES", "CENTS", "MIX", "OUT" }, S {},
          S {}, S { "SEMITONES", "CENTS", "MIX", "OUT" } },
        { "Reverb", makePanel<UI_Reverb>, "REVERB",
          S { "PREDELAY", "TIME", "CLARITY", "DISTANCE", "LOWCUT", "MIX", "OUT" }, S {}, S {},
          S { "PREDELAY", "TIME", "CLARITY", "DISTANCE", "LOWCUT", "MIX", "OUT" } },
        { "Saturation", makePanel<UI_Saturation>, "SATURATION",
          S { "DRIVE", "CHARACTER", "DYNAMIC", "HIGHCUT", "MIX", "OUT" }, S {}, S { "TYPE" },
          S { "DRIVE", "CHARACTER", "DYNAMIC", "HIGHCUT", "MIX", "OUT", "TYPE" } },
        { "StereoTools", makePanel<UI_StereoTools>, "STEREOTOOLS", S { "PAN", "MID", "SIDE", "OUTPUT" },
          S { "LEFT_PHASE", "RIGHT_PHASE" }, S {}, S { "PAN", "MID", "SIDE", "OUTPUT", "LEFT_PHASE", "RIGHT_PHASE" } },
        { "Compressor", makePanel<UI_Compressor>, "COMPRESSOR",
          S { "ATTACK", "RELEASE", "THRESHOLD", "RATIO", "OUTPUT", "MIX" }, S { "AUTO_GAIN" }, S {},
          S { "ATTACK", "RELEASE", "THRESHOLD", "RATIO", "OUTPUT", "MIX", "AUTO_GAIN" }, S { "AUTO_GAIN" } },
        // The last two knobs are the linked twins of the left times. The reset's
        // writes of SYNCED and LINKED (with a gesture, when they were off) are
        // covered in UI_DelayTest: here both start on.
        { "Delay", makePanel<UI_Delay>, "DELAY",
          S { "TIMEFREEL", "TIMEFREER", "TIMESYNCL", "TIMESYNCR", "FEEDBACK", "PONG", "LC", "HC", "MIX", "OUTPUT",
              "TIMESYNCL", "TIMEFREEL" },
          S { "SYNCED", "LINKED" }, S {},
          S { "TIMEFREEL", "TIMEFREER", "TIMESYNCL", "TIMESYNCR", "FEEDBACK", "PONG", "LC", "HC", "MIX", "OUTPUT" } },
        { "Enhancer", makePanel<UI_Enhancer>, "ENHANCER",
          S { "DRIVE", "LOW_FREQUENCY", "LOW_GAIN", "HIGH_FREQUENCY", "HIGH_GAIN", "MIX", "OUTPUT" }, S { "DEEMPHASIS" },
          S {}, S { "LOW_FREQUENCY", "LOW_GAIN", "HIGH_FREQUENCY", "HIGH_GAIN", "DRIVE", "MIX", "OUTPUT", "DEEMPHASIS" } },
        { "Convolution", makePanel<UI_Convolution>, "CONVOLUTION", S { "PREDELAY", "LC", "HC", "MIX", "OUTPUT" }, S {},
          S {}, S { "PREDELAY", "LC", "HC", "MIX", "OUTPUT" } },
    };
}
