/*
 * Puts default flags ahead of the caller's, runs the registered benchmarks through a reporter that
 * keeps their medians, and then divides those medians pair by pair. The names in a comparison must
 * match the registered ones exactly, because they are the lookup keys.
 */
#include "bench/common/interleaved.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace qv::bench {
namespace {

// The console output, plus the median real time of each benchmark by its registered name.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // function_name leaves out suffixes such as "/real_time", so the key stays equal
                // to the name given at registration.
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int run_interleaved(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_enable_random_interleaving=true",
                              "--benchmark_repetitions=5",
                              "--benchmark_display_aggregates_only=true"};
    for (std::string& flag : defaults) args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    // Pushed after count is taken, so the terminating null is not counted as an argument.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians, program over reference:\n");
    for (const Comparison& c : comparisons) {
        auto program = reporter.medians.find(c.program);
        auto reference = reporter.medians.find(c.reference);
        // A benchmark that was filtered out or not registered has no median, and its pair is left
        // out.
        if (program == reporter.medians.end() || reference == reporter.medians.end()) continue;
        // Medians of 30 and 20 print 1.50x. Both sides must be registered with the same time unit.
        std::printf("  %5.2fx  %s\n         over %s\n", program->second / reference->second,
                    c.program.c_str(), c.reference.c_str());
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace qv::bench
