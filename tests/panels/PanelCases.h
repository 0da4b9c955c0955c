#pragma once

#include "panels/EffectPanel.h"
#include "panels/UI_Chorus.h"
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
        { "Convolution", makePanel<UI_Convolution>, "CONVOLUTION", S { "PREDELAY", "LC", "HC", "MIX", "OUTPUT" }, S {},
          S {}, S { "PREDELAY", "LC", "HC", "MIX", "OUTPUT" } },
    };
}
