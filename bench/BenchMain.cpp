// Runs every registered benchmark, then prints one line per comparison: each run
// named ".../ours/..." against the runs whose names differ only in that part
// (".../FFTW/...", ".../JUCE/..."), as the ratio of their times (ours / theirs).
// A ratio below 1 means ours is faster. Runs that report a "realtime_factor"
// counter (seconds of audio per second of CPU) are then listed on one line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Passes each batch of runs on to the normal console output and keeps one result per run name
    // for the closing comparison and real-time lines. ReportRuns fills the two shared containers
    // while the benchmarks run, and both print methods only read them, so they have to be called
    // afterwards. Every name in the ordered list also has an entry in the map, which is why the
    // lookups with at() succeed.
    class SummaryReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // With repetitions the medians stand for the runs.
            for (const auto& run : runs)
            {
                const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
                // A run that ended in an error has no usable time, so its name drops out of the
                // comparisons.
                if (run.error_occurred || ! (median || run.run_type == Run::RT_Iteration))
                    continue;

                const auto name = run.run_name.str();
                // The first repetition is stored and later ones are skipped, but a median always
                // gets through: with three repetitions, run one is kept until the median
                // overwrites it.
                if (! median && results.count (name) != 0)
                    continue;

                Result result { run.GetAdjustedRealTime(), run.time_unit, {} };
                for (const auto& [counterName, counter] : run.counters)
                    result.counters[counterName] = counter.value;

                // This has to precede the assignment below, which creates the entry; a median
                // replacing a stored run is thus not listed twice.
                if (results.count (name) == 0)
                    order.push_back (name);
                results[name] = result;
            }
        }

        void printRealtimeFactors() const
        {
            std::string line;

            for (const auto& name : order)
            {
                const auto& counters = results.at (name).counters;
                const auto factor = counters.find ("realtime_factor");
                if (factor == counters.end())
                    continue;

                // Without an iterations suffix find gives npos, and substr then keeps the whole
                // name.
                const auto shortName = name.substr (0, name.find ("/iterations:"));
                char text[160];
                std::snprintf (text, sizeof (text), "%s%s %.1f", line.empty() ? "" : ", ", shortName.c_str(), factor->second);
                line += text;
            }

            if (! line.empty())
                std::printf ("\nReal-time factor (seconds of audio per CPU second, one core): %s\n", line.c_str());
        }

        void printSummary() const
        {
            const std::string marker = "/ours/";
            bool printedHeader = false;

            for (const auto& name : order)
            {
                const auto position = name.find (marker);
                if (position == std::string::npos)
                    continue;

                for (const auto& [otherName, other] : results)
                {
                    if (otherName == name || otherName.size() < position
                        || otherName.compare (0, position + 1, name, 0, position + 1) != 0)
                        continue;

                    const auto slash = otherName.find ('/', position + 1);
                    // For "Convolution/ours/10s/64" position is 11, so "Convolution/" has already
                    // matched; in "Convolution/JUCE/10s/64" the next slash is at 16, and both
                    // names continue with "/10s/64". The - 1 keeps the marker's closing slash in
                    // the comparison.
                    if (slash == std::string::npos
                        || otherName.substr (slash) != name.substr (position + marker.size() - 1))
                        continue;

                    if (! printedHeader)
                    {
                        std::printf ("\nSummary (ours / theirs; below 1 means ours is faster)\n");
                        printedHeader = true;
                    }

                    const auto& ours = results.at (name);
                    const auto theirName = otherName.substr (position + 1, slash - position - 1);
                    std::printf ("%-58s ours/%-5s time %6.3f", name.c_str(), theirName.c_str(), ours.time / other.time);

                    for (const auto* counter : { "p99_us", "worst_us", "memory_MB" })
                    {
                        const auto mine = ours.counters.find (counter);
                        const auto theirs = other.counters.find (counter);
                        // A counter that only one side reports, such as memory_MB in the
                        // convolution runs, is left out, as is a zero divisor.
                        if (mine != ours.counters.end() && theirs != other.counters.end() && theirs->second > 0.0)
                            std::printf ("  %s %6.3f", counter, mine->second / theirs->second);
                    }

                    std::printf ("\n");
                }
            }
        }

    private:
        struct Result
        {
            // Time per iteration in the run's own unit; printSummary divides two of these
            // directly, so compared runs need the same unit.
            double time;
            benchmark::TimeUnit unit;
            std::map<std::string, double> counters;
        };

        std::map<std::string, Result> results;
        std::vector<std::string> order;
    };
} // namespace

int main (int argc, char** argv)
{
    // Removes the flags it recognises from argv, so whatever is left counts as an error below.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    reporter.printRealtimeFactors();
    benchmark::Shutdown();
    return 0;
}
