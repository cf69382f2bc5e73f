/*
 * Supplies embedding functions that the engine calls, built on Mono's public interface and
 * metadata tables. Questions about generics are answered in two steps: the type's kind or the
 * method's identity tells instances apart, then a search of the GenericParam table shows whether a
 * definition has parameters of its own. Native library lookups pass through a fallback handler
 * that asks the engine's callback for a path. Several other entry points merely store a setting,
 * do nothing or return a fixed result. The shared settings are atomics, except for the host name,
 * which has a mutex.
 */
#include "Compat/Mono/QueltMonoExtensions.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Values the engine sets that Mono 6.8 has no use for; kept so that a caller
// reads back what it set.
std::atomic<int> gVerifierMode{0};
std::atomic<int> gSecurityMode{0};
std::atomic<bool> gIgnoreVersionAndKey{false};
std::atomic<bool> gSocketSecurity{true};
// Guards gHostName, since a string cannot be replaced atomically.
std::mutex gHostNameLock;
std::string gHostName;

// Null until the engine sets it, and may be replaced at any time; FindPluginLoad loads it once per
// lookup and works with that copy.
std::atomic<QueltMonoFindPluginCallback> gFindPlugin{nullptr};

// Is the metadata row (a TypeDef or MethodDef token) the owner of a generic
// parameter? The GenericParam table is sorted by owner, so a binary search.
bool OwnsGenericParameters(MonoImage* image, uint32_t token)
{
    if (!image || !token)
        return false;
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
    if (!table)
        return false;
    const uint32_t tableKind = mono_metadata_token_table(token);
    uint32_t ownerTag;
    if (tableKind == MONO_TABLE_TYPEDEF)
        ownerTag = MONO_TYPEORMETHOD_TYPE;
    else if (tableKind == MONO_TABLE_METHOD)
        ownerTag = MONO_TYPEORMETHOD_METHOD;
    else
        return false;
    // The owner column packs the row number and a tag bit into one value: TypeDef row 5 is stored
    // as 10, method row 5 as 11. The search has to compare in this form because the table is
    // sorted by it.
    const uint32_t owner = (mono_metadata_token_index(token) << MONO_TYPEORMETHOD_BITS) | ownerTag;
    int low = 0;
    // An empty table gives -1, so the loop does not run and the answer is false.
    int high = mono_table_info_get_rows(table) - 1;
    while (low <= high)
    {
        const int middle = low + (high - low) / 2;
        const uint32_t value = mono_metadata_decode_row_col(table, middle, MONO_GENERICPARAM_OWNER);
        // A definition with several parameters has several rows with this owner; hitting any of
        // them is enough.
        if (value == owner)
            return true;
        if (value < owner)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

bool IsInflatedType(MonoClass* klass)
{
    return klass && mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST;
}

// Null means that this handler offers no library. Requests without a name and absolute paths are
// not passed to the callback, and a callback that returns the name unchanged counts as having no
// other path to offer.
void* FindPluginLoad(const char* name, int flags, char** /*errorOut*/, void* /*userData*/)
{
    QueltMonoFindPluginCallback callback = gFindPlugin.load();
    if (!callback || !name || name[0] == '/')
        return nullptr;
    const char* path = callback(name);
    if (!path || std::strcmp(path, name) == 0)
        return nullptr;
    // Symbols are bound lazily in both cases; the flag only decides whether later loaded libraries
    // can see them.
    return dlopen(path, (flags & MONO_DL_LOCAL) ? RTLD_LAZY | RTLD_LOCAL : RTLD_LAZY | RTLD_GLOBAL);
}

void* FindPluginSymbol(void* handle, const char* name, char** /*errorOut*/, void* /*userData*/)
{
    return dlsym(handle, name);
}

void* FindPluginClose(void* handle, void* /*userData*/)
{
    dlclose(handle);
    return nullptr;
}
} // namespace

extern "C"
{

    void mono_thread_suspend_all_other_threads(void) {}
    void mono_thread_pool_cleanup(void) {}
    void mono_threads_set_shutting_down(void) {}
    void mono_verifier_set_mode(int mode)
    {
        gVerifierMode = mode;
    }
    void mono_security_set_mode(int mode)
    {
        gSecurityMode = mode;
    }

    void mono_set_commandline_arguments(int argc, const char* argv[], const char* /*baseDirectory*/)
    {
        // The runtime keeps its own copies of the strings.
        mono_runtime_set_main_args(argc, const_cast<char**>(argv));
    }

    void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(mono_bool ignore)
    {
        gIgnoreVersionAndKey = ignore != 0;
    }

    void mono_thread_push_appdomain_ref(MonoDomain* /*domain*/) {}
    void mono_thread_pop_appdomain_ref(void) {}

    mono_bool mono_class_is_inflated(MonoClass* klass)
    {
        return IsInflatedType(klass);
    }

    mono_bool mono_class_is_generic(MonoClass* klass)
    {
        // Only the open definition: an inflated class shares its token.
        if (!klass || IsInflatedType(klass))
            return false;
        return OwnsGenericParameters(mono_class_get_image(klass), mono_class_get_type_token(klass));
    }

    // True if either the declaring class or the method itself is an instance. A method of
    // List<int> is settled by its class. For Swap<int>, the token leads back to Swap<T>, a
    // different pointer, so it is inflated, while Swap<T> compares equal to itself and is not.
    mono_bool quelt_mono_method_is_inflated(MonoMethod* method)
    {
        if (!method)
            return false;
        MonoClass* klass = mono_method_get_class(method);
        if (IsInflatedType(klass))
            return true;
        // A generic method's instance is a different record from the definition
        // that its token names.
        const uint32_t token = mono_method_get_token(method);
        // Without parameters of its own, a method in a class that is not inflated cannot be an
        // instance.
        if (!OwnsGenericParameters(mono_class_get_image(klass), token))
            return false;
        return mono_get_method(mono_class_get_image(klass), token, nullptr) != method;
    }

    // Asks about the method's own parameters only: a plain method of an open generic class yields
    // false, because the rows belong to the class.
    mono_bool quelt_mono_method_is_generic(MonoMethod* method)
    {
        if (!method || quelt_mono_method_is_inflated(method))
            return false;
        return OwnsGenericParameters(mono_class_get_image(mono_method_get_class(method)),
                                     mono_method_get_token(method));
    }

    mono_bool mono_quelt_class_is_interface(MonoClass* klass)
    {
        return klass && (mono_class_get_flags(klass) & 0x20) != 0; // TYPE_ATTRIBUTE_INTERFACE
    }

    // Interfaces pass this test as well, since metadata marks them abstract; callers that want
    // classes only must also check mono_quelt_class_is_interface.
    mono_bool mono_quelt_class_is_abstract(MonoClass* klass)
    {
        return klass && (mono_class_get_flags(klass) & 0x80) != 0; // TYPE_ATTRIBUTE_ABSTRACT
    }

    void mono_set_find_plugin_callback(QueltMonoFindPluginCallback callback)
    {
        static std::once_flag registered;
        // Stored before the handler is registered, so the first lookup already finds it. Later
        // calls just swap the pointer, and null turns the redirection off while the handler stays
        // registered.
        gFindPlugin = callback;
        std::call_once(registered,
                       [] { mono_dl_fallback_register(FindPluginLoad, FindPluginSymbol, FindPluginClose, nullptr); });
    }

    // On failure the caller's record is left untouched. On success it holds the only pointers to
    // the parsed strings.
    mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName* storage)
    {
        static_assert(sizeof(QueltMonoAssemblyNameStorage) >= 80, "room for the runtime's record");
        if (!name || !storage)
            return false;
        MonoAssemblyName* parsed = mono_assembly_name_new(name);
        if (!parsed)
            return false;
        // The strings move to the caller's record; only the record is freed.
        std::memcpy(storage, parsed, 80);
        // A plain free of the record, because a call that also released the strings would leave
        // the caller's copy dangling.
        mono_free(parsed);
        return true;
    }

    mono_bool mono_gchandle_is_in_domain(uint32_t gchandle, MonoDomain* domain)
    {
        MonoObject* target = mono_gchandle_get_target(gchandle);
        // An empty handle, or one whose target has been collected, counts as belonging to
        // whichever domain is asked about.
        return !target || mono_object_get_domain(target) == domain;
    }

    void mono_quelt_socket_security_enabled_set(mono_bool enabled)
    {
        gSocketSecurity = enabled != 0;
    }

    void mono_quelt_set_embeddinghostname(const char* name)
    {
        std::lock_guard<std::mutex> lock(gHostNameLock);
        gHostName = name ? name : "";
    }

    int mono_quelt_seh_handler(void* /*exceptionPointers*/)
    {
        return 0;
    }

    // Always null, as is the exception made from it below, so callers see no pending loader error.
    void* mono_loader_get_last_error(void)
    {
        return nullptr;
    }

    MonoException* mono_loader_error_prepare_exception(void* /*error*/)
    {
        return nullptr;
    }

    MonoThread* mono_thread_current(void)
    {
        // An attached thread always has a current domain.
        typedef MonoThread* (*ThreadCurrent)(void);
        // This function has the same name as the runtime's, so calling it directly would recurse.
        // RTLD_NEXT finds the next definition in the search order, and the static keeps the result
        // after the first call.
        static const ThreadCurrent runtimeThreadCurrent =
            reinterpret_cast<ThreadCurrent>(dlsym(RTLD_NEXT, "mono_thread_current"));
        if (!mono_domain_get() || !runtimeThreadCurrent)
            return nullptr;
        return runtimeThreadCurrent();
    }

    // Forwards to the runtime's own release function, so it must only be given memory that
    // mono_free accepts.
    void g_free(void* memory)
    {
        mono_free(memory);
    }
}
