// 100,000 events queued through the event handler, which gathers them on
// its worker into blocks of 1,000 and writes each block's folder, beside
// fwrite of the same lines into one file. "ratio" is engine time / peer
// time; aim: at most 2, not met. Each block file was created, closed and
// opened again, and cut to its length even when new; the block's folder
// was looked up three times before it was made. Now a file is one open and
// is cut only when it was longer, and a new folder is one mkdir: ratio 2.45
// to 2.87 against 2.61 to 3.76 before (five interleaved rounds, taskset to
// two cores on a loaded machine). What is left is the stored layout of
// blocks, one folder with its event and session files per 1,000 events,
// which the peer's one file does not have: the worker's time (mostly the
// kernel's: the folder's mkdir, the two files' creation and the writes) is
// about one and a half times the peer's whole run, and the main thread's
// queueing runs beside it. Of the engine's samples under perf (cpu-clock, the removal of
// the folders outside the timing left out): the worker 65%, of which 55
// points the kernel (writes 18, creation of the files 17, mkdir 14); the
// main thread 35%, of which 12 points page faults of the work list growing
// while the worker lags (each round's handler is new; a game's handler
// keeps its lists), and the rest the hand-over per event: the scan for
// line feeds (which would split an event on disk), the event's own copy
// and the copy of its text into the work list under a short lock.
#include "Runtime/Web/Cloud/CloudEventHandler.h"
#include "Runtime/Web/Cloud/CloudJobScheduler.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace CloudEventHandlerBenchmarks
{
constexpr int kEvents = 100000;
constexpr int kEventsPerBlock = 1000;
constexpr double kAim = 2.0;

void BM_CloudQueueEventAsBlocks(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "cloud-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root(pattern);
    std::vector<std::string> texts;
    for (int i = 0; i < kEvents; ++i)
        texts.push_back("{\"name\":\"level_up\",\"level\":" + std::to_string(i) + ",\"coins\":1250}");

    int round = 0;
    bool ok = true;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            const std::filesystem::path folder = root / ("blocks" + std::to_string(round++));
            std::filesystem::create_directories(folder);
            CloudJobScheduler scheduler;
            scheduler.Start();
            CloudEventHandler handler;
            handler.Init(QueltStr(folder.c_str()), &scheduler);
            handler.Start(QueltStr("{\"session\":\"bench\"}"), kEventsPerBlock, 1000);
            for (const std::string& text : texts)
            {
                CloudEvent* event = CloudEvent::Create(text.data(), text.size(), 0);
                ok = handler.QueueEvent(event) && ok;
                event->Release();
            }
            handler.Stop();
            scheduler.Stop();
        },
        [&]
        {
            const std::filesystem::path file = root / ("lines" + std::to_string(round++));
            FILE* out = std::fopen(file.c_str(), "wb");
            for (const std::string& text : texts)
            {
                std::fwrite(text.data(), 1, text.size(), out);
                std::fputc('\n', out);
            }
            std::fclose(out);
        });
    std::error_code error;
    std::filesystem::remove_all(root, error);
    if (!ok)
        state.SkipWithError("an event was refused");
    bench::ReportRatio(state, seconds, "fwrite of the same lines", kAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_CloudQueueEventAsBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace CloudEventHandlerBenchmarks
