#pragma once
// Host-side view of the VST2 interface. JUCE's hosting code allocates speaker
// arrangements as a header plus eight fixed slots, while FST declares the slots
// as a flexible array; declaring the struct with eight slots keeps sizeof() the
// same on both sides, so prepareToPlay never writes past the allocation.
#define VstSpeakerArrangement VstSpeakerArrangementFlexible
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};
