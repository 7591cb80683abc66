// The micro-benchmarks' entry point: the standard library becomes the process
// runtime's module list, as in the tarvo executable, before any benchmark runs.
#include <benchmark/benchmark.h>

#include "stdlib/registrar.hpp"

int main(int argc, char** argv) {
    tarvo::register_stdlib();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
