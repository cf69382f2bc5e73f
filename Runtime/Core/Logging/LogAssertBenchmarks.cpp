// A log line through DebugStringToFile against the same line written with
// fprintf and fflush, both into a file.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

static void BM_DebugStringToFileVsFprintf(benchmark::State& state)
{
    const int previousType = GetStackTraceLogType();
    // None avoids a trace capture. The warning flag still brings the file name, so the entry has
    // the same form as the fprintf line below.
    SetStackTraceLogType(kStackTraceLogNone);
    // Text still buffered must go out before the descriptor is switched, or it would land in the
    // temporary file.
    fflush(stdout);
    FILE* file = tmpfile();
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);

    typedef std::chrono::steady_clock Clock;
    Clock::duration engine{};
    Clock::duration peer{};
    const char* message = "Shader 'Custom/Water' failed to compile for this platform";
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        DebugStringToFile(message, 0, "Runtime/Shaders/Shader.cpp", 412, kLogModeWarning);
        const Clock::time_point t1 = Clock::now();
        fprintf(stdout, "%s\n \n(Filename: %s Line: %i)\n\n", message, "Runtime/Shaders/Shader.cpp", 412);
        fflush(stdout);
        const Clock::time_point t2 = Clock::now();
        engine += t1 - t0;
        peer += t2 - t1;
    }

    // The same in reverse: what the loop buffered belongs in the temporary file, so it is flushed
    // before standard output is restored.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(file);
    SetStackTraceLogType(previousType);
    // Engine time over fprintf time, so 2.0 means twice as slow; a peer time of zero gives 0
    // instead of a division by zero.
    state.counters["ratio"] = peer.count() > 0 ? double(engine.count()) / double(peer.count()) : 0.0;
    bench::ReportPeer(state, "fprintf + fflush", bench::kNoAim);
}
BENCHMARK(BM_DebugStringToFileVsFprintf);
