/*
 * Hands the half's tremolo parameters, with 80 and 60, to the shared panel.
 */
#include "UI_Tremolo.h"

UI_Tremolo::UI_Tremolo (KalvoraAudioProcessor& processorToEdit, bool attack)
    : TremoloVibratoPanel (processorToEdit, attack, processorToEdit.getChainParameters (halfOf (attack)).tremolo, 80.0f, 60.0f)
{
}

UI_Tremolo::~UI_Tremolo() = default;
