// 100,000 events queued through the event handler, which gathers them on
// its worker into blocks of 1,000 and writes each block's folder, beside
// fwrite of the same lines into one file. "ratio" is engine time / peer
// time; aim: at most 2. Each block file was created, closed and opened
// again, and cut to its length even when new; the block's folder was looked
// up three times before it was made. Then a file was one open, cut only when
// it was longer, and a new folder one mkdir: ratio 2.45 to 2.87 against 2.61
// to 3.76 before (five interleaved rounds, taskset to two cores).
//
// Next the profile showed, per block, a look at the folder before its mkdir
// and a stat of each new file, and on the main thread (the queueing, which
// runs beside the worker) stores stalled behind the work list's: 48 bytes
// of item and the text per event. A new block's folder is now made without
// a look, its files in a folder made just now are created exclusively (new,
// empty and regular: no stat, no cut), so a block is seven calls (mkdir,
// and open, write, close for "e" and "s"); a work item is 16 bytes and an
// event without a key appends none. Ratio 1.66 to 2.20 (the five rounds'
// medians 1.80 to 2.00) against 1.90 to 2.61 (medians 1.96 to 2.34), five
// interleaved rounds of five on a loaded machine, whose load moves either
// by a fifth from round to round: the aim is met at the median, not in
// every repetition.
//
// What is left is the layout of the blocks, one folder with its event and
// session files per 1,000 events. The worker is the longer thread: about
// 12 ms a round against the peer's whole 7 ms, four fifths of it in the
// kernel, and of that two thirds the writes of the same bytes the peer
// writes (into new files' pages), the rest the folder's mkdir, the files'
// creation and their closes, which the peer's one file does not have.
// Neither side syncs: both leave the bytes in the page cache. The main
// thread's queueing (7 to 11 ms, mostly the events' and texts' copies)
// runs beside the worker and ends first.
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
