#pragma once
// Runs the registered benchmarks with each one's repetitions interleaved with the others' in
// random order (Google Benchmark's random interleaving), so that a slow phase of a shared machine
// falls on both sides of a comparison, and then prints each program's median real time as a
// ratio of its reference's.
#include <string>
#include <vector>

namespace qv::bench {

struct Comparison {
    std::string program;  // the registered benchmark names
    std::string reference;
};

// Command-line flags given by the caller override the defaults set here (interleaving on, five
// repetitions, aggregates only). Returns the process's exit status.
int run_interleaved(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace qv::bench
