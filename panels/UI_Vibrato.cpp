/*
 * Hands the half's vibrato parameters, with 60 and 80, to the shared panel.
 */
#include "UI_Vibrato.h"

UI_Vibrato::UI_Vibrato (KalvoraAudioProcessor& processorToEdit, bool attack)
    : TremoloVibratoPanel (processorToEdit, attack, processorToEdit.getChainParameters (halfOf (attack)).vibrato, 60.0f, 80.0f)
{
}

UI_Vibrato::~UI_Vibrato() = default;
