// The unhandled-exception policy and handler over Mono 6.8, which exports
// neither. The legacy policy (0) is the runtime's own, switched on through
// its configuration; under it the runtime drops an exception that ends one
// of its own threads (a script's thread, a threadpool worker, the finalizer)
// without telling anyone. A profiler sees such an exception leave managed
// code: it is caught by the clause of a runtime-invoke wrapper, the
// runtime's own boundary, with no managed frame below it. The handler hears
// of it when the finalizer's call ends or when the thread stops. Threads that
// the embedder attached (mono_thread_attach below) and the main thread are
// left out: the embedder's own calls return their exceptions to it.
#include "Compat/Mono/QueltMonoExtensions.h"

#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/profiler.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <mono/metadata/exception.h>

struct _MonoProfiler
{
    int unused;
};

namespace
{
constexpr int kPolicyLegacy = 0;

std::atomic<int> gUnhandledPolicy{1};
std::atomic<QueltMonoUnhandledExceptionHandler> gUnhandledHandler{nullptr};
_MonoProfiler gProfiler;

// On this thread: the exception last thrown and caught by nothing yet, and
// the one that last left managed code through the runtime's boundary (GC
// handles, 0 for none); and whether the embedder attached the thread.
thread_local uint32_t tThrown = 0;
thread_local uint32_t tEscaped = 0;
thread_local bool tAttachedByEmbedder = false;

void Forget(uint32_t& handle)
{
    if (handle)
        mono_gchandle_free(handle);
    handle = 0;
}

void Remember(uint32_t& handle, MonoObject* exception)
{
    Forget(handle);
    handle = mono_gchandle_new(exception, 0);
}

bool IsRuntimeBoundary(MonoMethod* method)
{
    const char* name = method ? mono_method_get_name(method) : nullptr;
    return name && std::strncmp(name, "runtime_invoke_", 15) == 0;
}

struct BoundarySearch
{
    MonoMethod* boundary;
    bool found;
    bool managedBelow;
};

mono_bool VisitFrame(MonoMethod* method, int32_t, int32_t, mono_bool managed, void* data)
{
    BoundarySearch& search = *static_cast<BoundarySearch*>(data);
    if (search.found)
    {
        search.managedBelow = search.managedBelow || managed;
        return search.managedBelow;
    }
    search.found = method == search.boundary;
    return false;
}

void OnThrow(MonoProfiler*, MonoObject* exception)
{
    if (!tAttachedByEmbedder)
        Remember(tThrown, exception);
}

// A boundary with managed frames below it is a call made from managed code
// (reflection, a delegate's dynamic call): its exception goes on there as
// another one. Finally and fault clauses run while an exception passes.
void OnClause(MonoProfiler*, MonoMethod* method, uint32_t, MonoExceptionEnum type, MonoObject* exception)
{
    if (tAttachedByEmbedder)
        return;
    if (IsRuntimeBoundary(method))
    {
        BoundarySearch search = {method, false, false};
        mono_stack_walk(&VisitFrame, &search);
        if (!search.managedBelow)
            Remember(tEscaped, exception);
        Forget(tThrown);
    }
    else if (type == MONO_EXCEPTION_CLAUSE_NONE || type == MONO_EXCEPTION_CLAUSE_FILTER)
        Forget(tThrown);
}

void Report(uint32_t& handle)
{
    const uint32_t held = handle;
    handle = 0;
    MonoObject* exception = held ? mono_gchandle_get_target(held) : nullptr;
    if (exception && gUnhandledPolicy.load() == kPolicyLegacy)
    {
        if (QueltMonoUnhandledExceptionHandler handler = gUnhandledHandler.load())
            handler(exception);
        else
            mono_print_unhandled_exception(exception);
    }
    if (held)
        mono_gchandle_free(held);
}

void OnFinalizing(MonoProfiler*, MonoObject*)
{
    Forget(tThrown);
    Forget(tEscaped);
}

void OnFinalized(MonoProfiler*, MonoObject*)
{
    Forget(tThrown);
    Report(tEscaped);
}

// A thread that ends with an exception nothing caught: the runtime returns
// it to its own start code, which drops it.
void OnThreadStopped(MonoProfiler*, uintptr_t)
{
    MonoThread* current = mono_thread_current();
    if (tAttachedByEmbedder || (current && current == mono_thread_get_main()))
    {
        Forget(tThrown);
        Forget(tEscaped);
        return;
    }
    if (tEscaped)
        Forget(tThrown);
    Report(tEscaped ? tEscaped : tThrown);
}

void OnUnhandledException(MonoObject* exception, void* /*userData*/)
{
    if (QueltMonoUnhandledExceptionHandler handler = gUnhandledHandler.load())
        handler(exception);
    else
        mono_print_unhandled_exception(exception);
}

// Clause events can only be turned on before the runtime starts.
void InstallProfiler()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       mono_profiler_enable_clauses();
                       MonoProfilerHandle handle = mono_profiler_create(&gProfiler);
                       mono_profiler_set_exception_throw_callback(handle, &OnThrow);
                       mono_profiler_set_exception_clause_callback(handle, &OnClause);
                       mono_profiler_set_gc_finalizing_object_callback(handle, &OnFinalizing);
                       mono_profiler_set_gc_finalized_object_callback(handle, &OnFinalized);
                       mono_profiler_set_thread_stopped_callback(handle, &OnThreadStopped);
                   });
}
} // namespace

extern "C"
{
    void mono_runtime_unhandled_exception_policy_set(int policy)
    {
        gUnhandledPolicy = policy;
        // The runtime's configuration can only turn the legacy policy on; the
        // current one is its default.
        if (policy == kPolicyLegacy)
            mono_config_parse_memory("<configuration><legacyUnhandledExceptionPolicy enabled=\"true\"/>"
                                     "</configuration>");
    }

    void mono_quelt_set_unhandled_exception_handler(QueltMonoUnhandledExceptionHandler handler)
    {
        gUnhandledHandler = handler;
        // Under the current policy the runtime calls its hook, which ends the
        // process when it returns.
        mono_install_unhandled_exception_hook(OnUnhandledException, nullptr);
    }

    MonoDomain* mono_jit_init_version(const char* rootDomainName, const char* runtimeVersion)
    {
        typedef MonoDomain* (*JitInitVersion)(const char*, const char*);
        static const JitInitVersion runtimeJitInitVersion =
            reinterpret_cast<JitInitVersion>(dlsym(RTLD_NEXT, "mono_jit_init_version"));
        InstallProfiler();
        // Debian's Mono has only the 4.x profile and runs a request for the
        // 2.0 one on it after printing that 2.0 is unavailable: ask for the
        // profile it runs, so the log carries no false warning.
        if (runtimeVersion != nullptr && std::strcmp(runtimeVersion, "v2.0.50727") == 0)
            runtimeVersion = "v4.0.30319";
        return runtimeJitInitVersion ? runtimeJitInitVersion(rootDomainName, runtimeVersion) : nullptr;
    }

    MonoThread* mono_thread_attach(MonoDomain* domain)
    {
        typedef MonoThread* (*ThreadAttach)(MonoDomain*);
        static const ThreadAttach runtimeThreadAttach =
            reinterpret_cast<ThreadAttach>(dlsym(RTLD_NEXT, "mono_thread_attach"));
        tAttachedByEmbedder = true;
        return runtimeThreadAttach ? runtimeThreadAttach(domain) : nullptr;
    }
}
