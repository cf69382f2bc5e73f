// The engine's managed calls and string conversion beside the runtime's own
// ways of doing the same; "ratio" is engine time / runtime time. Aim: the
// invoker costs at most 1.2 x a bare mono_runtime_invoke (its checks and
// argument list are stack work), and a 32-unit ASCII string converts in at
// most 0.5 x mono_string_to_utf8 plus mono_free.
// The invoker measured 1.12 (median of 5 runs, 1.11-1.13) pinned to two
// cores and 1.10 (1.10-1.18) unpinned, load average 12-19, against 1.28
// before the argument list's adds were inline and the typed calls reached
// the invoke without a virtual call or a call into another file. Nearly all
// of both sides is the runtime's invoke (its wrapper lookup,
// mono_conc_hashtable_lookup, the thread-state and TLS calls); the
// invoker's own part is building the call object and argument list on the
// stack and the stack check.
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
template <typename Engine, typename Peer>
void RunBeside(benchmark::State& state, const char* peerName, double aim, Engine engine, Peer peer)
{
    if (!EnsureTestScriptingRuntime())
    {
        state.SkipWithError("the managed runtime did not load");
        return;
    }
    const int kRepeats = 1000;
    auto engineRepeated = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
            engine();
    };
    auto peerRepeated = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
            peer();
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engineRepeated, peerRepeated), peerName, aim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRepeats);
}

void BM_InvokerVersusRuntimeInvoke(benchmark::State& state)
{
    ScriptingMethodMono method;
    if (EnsureTestScriptingRuntime())
        method = Scripting::FindMethodByName(TestClass("Calls"), "Empty", 2);
    RunBeside(
        state, "mono_runtime_invoke", 1.2,
        [&]
        {
            ScriptingMethodInvoker invoker(method);
            invoker.Arguments().AddInt(1);
            invoker.Arguments().AddInt(2);
            benchmark::DoNotOptimize(invoker.InvokeReturningObject());
        },
        [&]
        {
            int32_t a = 1, b = 2;
            void* arguments[2] = {&a, &b};
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(gMono.mono_runtime_invoke(method.method, nullptr, arguments, &exception));
        });
}

void BM_StringFor32AsciiVersusRuntimeUTF8(benchmark::State& state)
{
    MonoString* string = nullptr;
    uint32_t gcHandle = 0;
    if (EnsureTestScriptingRuntime())
    {
        string = Scripting::NewManagedString("QueltEngine.Transform::GetChild0");
        gcHandle = gMono.mono_gchandle_new(reinterpret_cast<MonoObject*>(string), true);
    }
    RunBeside(
        state, "mono_string_to_utf8 + mono_free", 0.5,
        [&] { benchmark::DoNotOptimize(scripting_cpp_string_for(string)); },
        [&]
        {
            char* text = gMono.mono_string_to_utf8(string);
            benchmark::DoNotOptimize(text);
            gMono.g_free(text);
        });
    if (gcHandle)
        gMono.mono_gchandle_free(gcHandle);
}
} // namespace

BENCHMARK(BM_InvokerVersusRuntimeInvoke);
BENCHMARK(BM_StringFor32AsciiVersusRuntimeUTF8);
