#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

/** Google Benchmark's main inside a JUCE GUI initialiser, so that benchmarks of
    components and editors can build them (no display is needed). */
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
