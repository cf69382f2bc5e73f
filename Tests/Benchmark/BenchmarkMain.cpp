// The main of every benchmark executable.
#include "Tests/Support/ProcessSetUp.h"

#include <benchmark/benchmark.h>

// Runs the registered benchmarks that the command line selects.
int main(int argc, char** argv)
{
    InitializeProcessForTests();
    ::benchmark::Initialize(&argc, argv);
    // Initialize has taken its own flags out of argv, so a leftover argument ends the run with 1.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
