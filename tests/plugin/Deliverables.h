#pragma once

#include <ostream>

/** The two built plug-ins the end-to-end tests load, by format. */
struct Deliverable
{
    const char* label;
    const char* path;
};

inline const Deliverable deliverables[] = {
    { "VST3", KALVORA_VST3_BUNDLE },
    { "VST2", KALVORA_VST2_BINARY },
};

inline void PrintTo (const Deliverable& deliverable, std::ostream* stream) { *stream << deliverable.label; }
