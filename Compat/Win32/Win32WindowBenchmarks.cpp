// The stand-in's message queue beside GLib's GAsyncQueue; "ratio" is
// engine time / peer time. Aim: a million messages posted to a window and
// taken again (PostMessageW, PeekMessageW) cost at most 1.5 x the same
// number of pointers pushed and popped through a GAsyncQueue, on one thread
// and from a second thread to a waiting one (PostMessageW, GetMessageW
// beside g_async_queue_push and g_async_queue_pop).
#include "Compat/Win32/Win32Window.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdint>
#include <thread>

namespace
{
constexpr double kAim = 1.5;
constexpr int kMessages = 1000000;
constexpr UINT kCount = WM_USER + 1;

LRESULT QuietProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window of the benchmark's own class, gone with the object.
class BenchmarkWindow
{
public:
    BenchmarkWindow()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &QuietProcedure;
        windowClass.lpszClassName = u"QueueBenchmark";
        m_Atom = RegisterClassW(&windowClass);
        m_Window = CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    ~BenchmarkWindow()
    {
        DestroyWindow(m_Window);
        UnregisterClassW(MAKEINTATOM(m_Atom), nullptr);
        // The destruction's quit message, if the procedure posted one.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    HWND Get() const { return m_Window; }

private:
    ATOM m_Atom = 0;
    HWND m_Window = nullptr;
};

void BM_PostAndPeekOneThread(benchmark::State& state)
{
    BenchmarkWindow window;
    GAsyncQueue* queue = g_async_queue_new();
    uint64_t engineSum = 0;
    uint64_t peerSum = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int i = 1; i <= kMessages; ++i)
                PostMessageW(window.Get(), kCount, WPARAM(i), 0);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                engineSum += message.wParam;
        },
        [&]
        {
            for (int i = 1; i <= kMessages; ++i)
                g_async_queue_push(queue, GSIZE_TO_POINTER(gsize(i)));
            while (gpointer item = g_async_queue_try_pop(queue))
                peerSum += GPOINTER_TO_SIZE(item);
        });
    g_async_queue_unref(queue);
    if (engineSum != peerSum)
        state.SkipWithError("a queue lost messages");
    bench::ReportRatio(state, seconds, "GLib GAsyncQueue", kAim);
    state.counters["messages"] = double(kMessages);
}
BENCHMARK(BM_PostAndPeekOneThread)->Unit(benchmark::kMillisecond);

void BM_PostFromAnotherThreadToAWaitingOne(benchmark::State& state)
{
    BenchmarkWindow window;
    GAsyncQueue* queue = g_async_queue_new();
    uint64_t engineSum = 0;
    uint64_t peerSum = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            const HWND target = window.Get();
            std::thread producer(
                [target]
                {
                    for (int i = 1; i <= kMessages; ++i)
                        PostMessageW(target, kCount, WPARAM(i), 0);
                });
            MSG message;
            for (int taken = 0; taken < kMessages && GetMessageW(&message, nullptr, 0, 0) > 0; ++taken)
                engineSum += message.wParam;
            producer.join();
        },
        [&]
        {
            std::thread producer(
                [queue]
                {
                    for (int i = 1; i <= kMessages; ++i)
                        g_async_queue_push(queue, GSIZE_TO_POINTER(gsize(i)));
                });
            for (int taken = 0; taken < kMessages; ++taken)
                peerSum += GPOINTER_TO_SIZE(g_async_queue_pop(queue));
            producer.join();
        });
    g_async_queue_unref(queue);
    if (engineSum != peerSum)
        state.SkipWithError("a queue lost messages");
    bench::ReportRatio(state, seconds, "GLib GAsyncQueue", kAim);
    state.counters["messages"] = double(kMessages);
}
BENCHMARK(BM_PostFromAnotherThreadToAWaitingOne)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
