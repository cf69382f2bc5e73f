#pragma once
// The entry points that the engine resolves from its managed runtime library
// and that Debian's Mono 6.8 does not export: the runtime build's own
// additions ("mono_quelt_", "quelt_mono_"), per-class user data, and the
// set-up, shut-down and loader calls that Mono 6.8 dropped. The stand-in
// library (libquelt_mono.so) exports them over the embedding interface and
// links libmonosgen-2.0, so a handle on it finds every other name as well.
// Also declared here: names Mono 6.8 exports without declaring them.

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define QUELT_MONO_API __attribute__((visibility("default")))

    // Room for one parsed assembly name (the runtime's record is 80 bytes).
    typedef struct
    {
        unsigned char bytes[96] __attribute__((aligned(8)));
    } QueltMonoAssemblyNameStorage;

    // Set-up and shut-down steps that Mono 6.8 folds into mono_jit_cleanup: no-ops.
    QUELT_MONO_API void mono_thread_suspend_all_other_threads(void);
    QUELT_MONO_API void mono_thread_pool_cleanup(void);
    QUELT_MONO_API void mono_threads_set_shutting_down(void);
    // Mono 6.8 has neither verifier nor CoreCLR security modes; the value is kept.
    QUELT_MONO_API void mono_verifier_set_mode(int mode);
    QUELT_MONO_API void mono_security_set_mode(int mode);
    QUELT_MONO_API void mono_set_commandline_arguments(int argc, const char* argv[], const char* baseDirectory);
    // 0 (legacy): an exception that ends a thread the runtime runs itself (a
    // script's thread, the finalizer, a threadpool worker) is handed to the
    // unhandled-exception handler and the process goes on. 1 (current, the
    // default): the runtime's hook runs and the process ends; once legacy is
    // set, the runtime keeps it.
    QUELT_MONO_API void mono_runtime_unhandled_exception_policy_set(int policy);
    QUELT_MONO_API void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(mono_bool ignore);
    QUELT_MONO_API void mono_thread_push_appdomain_ref(MonoDomain* domain);
    QUELT_MONO_API void mono_thread_pop_appdomain_ref(void);

    // The user-data word of a class lives in a side table: the offset is -1 (no
    // word inside the class) and reads go through mono_class_get_userdata, which
    // takes no lock. Writers may run on any thread.
    QUELT_MONO_API int mono_class_get_userdata_offset(void);
    QUELT_MONO_API void* mono_class_get_userdata(MonoClass* klass);
    QUELT_MONO_API void mono_class_set_userdata(MonoClass* klass, void* userdata);

    // Class and method tests read from metadata.
    QUELT_MONO_API mono_bool mono_class_is_generic(MonoClass* klass);
    QUELT_MONO_API mono_bool mono_class_is_inflated(MonoClass* klass);
    QUELT_MONO_API mono_bool quelt_mono_method_is_generic(MonoMethod* method);
    QUELT_MONO_API mono_bool quelt_mono_method_is_inflated(MonoMethod* method);
    QUELT_MONO_API mono_bool mono_quelt_class_is_interface(MonoClass* klass);
    QUELT_MONO_API mono_bool mono_quelt_class_is_abstract(MonoClass* klass);

    // Native library names that managed code loads are offered to the callback,
    // which answers the path to load (or the name itself).
    typedef const char* (*QueltMonoFindPluginCallback)(const char* name);
    QUELT_MONO_API void mono_set_find_plugin_callback(QueltMonoFindPluginCallback callback);

    // Parses "Name, Version=..., Culture=..., PublicKeyToken=..." into storage
    // (a QueltMonoAssemblyNameStorage); release its strings with
    // mono_assembly_name_free. False for an unparsable name.
    QUELT_MONO_API mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName* storage);

    QUELT_MONO_API mono_bool mono_gchandle_is_in_domain(uint32_t gchandle, MonoDomain* domain);

    QUELT_MONO_API void mono_quelt_socket_security_enabled_set(mono_bool enabled);
    QUELT_MONO_API void mono_quelt_set_embeddinghostname(const char* name);
    // Windows structured exceptions do not exist here: never handled (0).
    QUELT_MONO_API int mono_quelt_seh_handler(void* exceptionPointers);
    // Called on the thread the exception ended (see the policy above), which
    // is attached to the runtime.
    typedef void (*QueltMonoUnhandledExceptionHandler)(MonoObject* exception);
    QUELT_MONO_API void mono_quelt_set_unhandled_exception_handler(QueltMonoUnhandledExceptionHandler handler);

    // Mono 6.8 reports loader failures through its error records, not a
    // thread's last error: there is never one to prepare.
    QUELT_MONO_API void* mono_loader_get_last_error(void);
    QUELT_MONO_API MonoException* mono_loader_error_prepare_exception(void* error);

    // Liveness: reports every managed object of the filter class (or derived
    // from it) reachable from the static fields or from a root, in batches of at
    // most the maximum count. Objects visited stay pinned until the state ends.
    typedef struct QueltLivenessState QueltLivenessState;
    typedef void (*QueltLivenessRegisterCallback)(void** objects, int count, void* userdata);
    typedef void (*QueltLivenessWorldCallback)(void);
    QUELT_MONO_API QueltLivenessState* mono_quelt_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                                             QueltLivenessRegisterCallback callback,
                                                                             void* userdata,
                                                                             QueltLivenessWorldCallback onWorldStop,
                                                                             QueltLivenessWorldCallback onWorldStart);
    QUELT_MONO_API void mono_quelt_liveness_calculation_from_statics(QueltLivenessState* state);
    QUELT_MONO_API void mono_quelt_liveness_calculation_from_root(MonoObject* root, QueltLivenessState* state);
    QUELT_MONO_API void mono_quelt_liveness_calculation_end(QueltLivenessState* state);
    // The same in steps: begin is allocate + stop; end is finalize + start + free.
    QUELT_MONO_API QueltLivenessState* mono_quelt_liveness_allocate_struct(MonoClass* filter, uint32_t maxCount,
                                                                           QueltLivenessRegisterCallback callback,
                                                                           void* userdata,
                                                                           QueltLivenessWorldCallback onWorldStop,
                                                                           QueltLivenessWorldCallback onWorldStart);
    QUELT_MONO_API void mono_quelt_liveness_stop_gc_world(void);
    QUELT_MONO_API void mono_quelt_liveness_finalize(QueltLivenessState* state);
    QUELT_MONO_API void mono_quelt_liveness_start_gc_world(void);
    QUELT_MONO_API void mono_quelt_liveness_free_struct(QueltLivenessState* state);

    // Null on a thread that is not attached (Mono 6.8 asserts there).
    QUELT_MONO_API MonoThread* mono_thread_current(void);
    // The runtime's, noting that the embedder owns the thread's calls.
    QUELT_MONO_API MonoThread* mono_thread_attach(MonoDomain* domain);
    // The runtime's, with the profiler that the unhandled-exception policy
    // needs installed first.
    QUELT_MONO_API MonoDomain* mono_jit_init_version(const char* rootDomainName, const char* runtimeVersion);

    // Releases text the runtime returned.
    QUELT_MONO_API void g_free(void* memory);

    // Exported by Mono 6.8 without a declaration.
    char* mono_pmip(void* address);
    uint32_t mono_parse_default_optimizations(const char* options);
    void mono_set_defaults(int verboseLevel, uint32_t optimizations);
    int mono_gc_register_root(char* start, size_t size, void* descriptor, int source, void* key, const char* message);
    void mono_gc_deregister_root(char* address);

#ifdef __cplusplus
}
#endif
