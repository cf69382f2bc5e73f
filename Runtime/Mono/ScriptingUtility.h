#pragma once
// The engine's layer over the managed runtime: strings, arrays, class,
// method and field queries, lookups by name, invocation with the attachment
// check, internal calls, collection and liveness. Any thread attached to the
// runtime may call it; nothing here locks.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct ManagedFrameInfo;
class ScriptingArguments;

// Engine wide strings: UTF-16 units.
typedef std::u16string QueltWideStr;

// Managed strings, never null: a failed conversion gives an empty one.
namespace Scripting
{
ScriptingStringPtr NewManagedString(const char* utf8);
ScriptingStringPtr NewManagedStringFromBuffer(const char* utf8, size_t length);
ScriptingStringPtr NewManagedStringFromUTF16(const char16_t* text);
ScriptingStringPtr NewManagedStringFromEngineString(const QueltStr& text);
ScriptingStringPtr NewEmptyManagedStringOut(ScriptingStringPtr* out);

// A managed string's UTF-16 units and their count (layout reads).
int32_t GetStringLength(ScriptingStringPtr string);
const char16_t* GetStringChars(ScriptingStringPtr string);
} // namespace Scripting

// The whole string, embedded zeros included; empty for null.
QueltStr scripting_cpp_string_for(ScriptingStringPtr string);
QueltWideStr scripting_cpp_wstring_for(ScriptingStringPtr string);
bool IsAsciiUTF16(const char16_t* units, size_t count);
// Narrows while units are ASCII; false at the first that is not.
bool CopyAsciiUTF16ToUTF8(char* destination, const char16_t* units, size_t count);

// Arrays. A managed array has a 32-byte header, its length at byte 24.
int32_t mono_array_length_safe_wrapper(ScriptingArrayPtr array);
namespace Scripting
{
const size_t kArrayHeaderSize = 32;
inline int64_t GetArrayLength(ScriptingArrayPtr array)
{
    return int64_t(*reinterpret_cast<const uintptr_t*>(reinterpret_cast<const char*>(array) + 24));
}
inline int64_t GetArrayLengthSafe(ScriptingArrayPtr array)
{
    return array ? GetArrayLength(array) : 0;
}
inline void* GetArrayElementPtr(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kArrayHeaderSize + index * elementSize;
}
inline void* GetObjectArrayElementPtr(ScriptingArrayPtr array, size_t index)
{
    return GetArrayElementPtr(array, index, sizeof(void*));
}
inline ScriptingObjectPtr GetArrayElementObject(ScriptingArrayPtr array, size_t index)
{
    return *static_cast<ScriptingObjectPtr*>(GetObjectArrayElementPtr(array, index));
}
// Stores a reference into a slot of the managed heap (an array element or an
// object's field) through the collector's write barrier: a plain store can
// leave an old object pointing at a young one the collector never sees.
void StoreObjectReference(void* slot, ScriptingObjectPtr value);
inline void SetArrayElementObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr value)
{
    StoreObjectReference(GetObjectArrayElementPtr(array, index), value);
}
ScriptingArrayPtr NewManagedArray(ScriptingClassPtr elementClass, int elementSize, size_t length);
ScriptingArrayPtr NewManagedArray2D(ScriptingClassPtr elementClass, size_t length1, size_t length2);
ScriptingArrayPtr NewManagedArray3D(ScriptingClassPtr elementClass, size_t length1, size_t length2, size_t length3);
ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass, int rank);
int GetArrayClassElementSize(ScriptingClassPtr arrayClass);
int GetArrayElementSize(ScriptingClassPtr klass);
ScriptingArrayPtr NewManagedArrayFromObjects(const ScriptingObjectPtr* objects, size_t count,
                                             ScriptingClassPtr elementClass);
bool IsGenericList(ScriptingClassPtr klass);
MonoClassField* GetListSizeField(ScriptingClassPtr klass);

// Classes, types, fields and methods.
const char* GetClassName(ScriptingClassPtr klass);
const char* GetClassNamespace(ScriptingClassPtr klass);
MonoImage* GetClassImage(ScriptingClassPtr klass);
const char* GetClassImageName(ScriptingClassPtr klass);
ScriptingClassPtr GetParentClass(ScriptingClassPtr klass);
ScriptingClassPtr GetNestingClass(ScriptingClassPtr klass);
bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
bool IsSubclassOfNoInterfaces(ScriptingClassPtr klass, ScriptingClassPtr base);
bool IsValueType(ScriptingClassPtr klass);
bool IsEnumClass(ScriptingClassPtr klass);
bool IsGenericClass(ScriptingClassPtr klass);
bool IsInflatedClass(ScriptingClassPtr klass);
bool IsAbstractClass(ScriptingClassPtr klass);
bool IsInterfaceClass(ScriptingClassPtr klass);
int GetInstanceSize(ScriptingClassPtr klass);
uint32_t GetClassFlags(ScriptingClassPtr klass);
MonoType* GetEnumBaseType(ScriptingClassPtr klass);
MonoType* GetClassType(ScriptingClassPtr klass);
ScriptingClassPtr ClassFromType(MonoType* type);
ScriptingClassPtr GetTypeClass(MonoType* type);
int GetTypeCode(MonoType* type);
QueltStr GetTypeName(MonoType* type);
ScriptingObjectPtr TypeObjectForClass(ScriptingClassPtr klass);
ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr systemType);
ScriptingClassPtr ClassFromNameInImage(MonoImage* image, const char* nameSpace, const char* name);
ScriptingClassPtr GetObjectClass(ScriptingObjectPtr object);
ScriptingObjectPtr NewManagedObject(ScriptingClassPtr klass);
MonoImage* GetCoreLibraryImage();
MonoClassField* FindFieldByName(ScriptingClassPtr klass, const char* name);
const char* GetFieldName(MonoClassField* field);
MonoType* GetFieldType(MonoClassField* field);
int GetFieldOffset(MonoClassField* field);
uint32_t GetFieldFlags(MonoClassField* field);
ScriptingClassPtr GetFieldParent(MonoClassField* field);
ScriptingClassPtr GetFieldClass(MonoClassField* field);
inline bool IsPublicField(uint32_t flags)
{
    return (flags & 0xF) == 6;
}
const char* GetMethodName(const ScriptingMethodMono& method);
ScriptingClassPtr GetMethodClass(const ScriptingMethodMono& method);
int GetMethodParamCount(const ScriptingMethodMono& method);
MonoType* GetMethodReturnType(const ScriptingMethodMono& method);
MonoType* GetMethodParamType(const ScriptingMethodMono& method, int index);
bool MethodHasAttribute(const ScriptingMethodMono& method, ScriptingClassPtr attribute);
bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
bool FieldHasAttribute(ScriptingClassPtr klass, MonoClassField* field, ScriptingClassPtr attribute);

// Lookups by name.
enum MethodSearchFlags
{
    kInstanceOnly = 1,
    kStaticOnly = 2,
    kParameterlessOnly = 4,
    kThisClassOnly = 8,
};
// The image of a loaded assembly, by its name with or without ".dll".
MonoImage* FindLoadedAssemblyImage(const char* assemblyName);
ScriptingClassPtr LookupClass(const char* assemblyName, const char* nameSpace, const char* className);
ScriptingClassPtr FindClassOptional(const char* assemblyName, const char* nameSpace, const char* className);
ScriptingClassPtr FindClassRequired(const char* assemblyName, const char* nameSpace, const char* className);
ScriptingMethodMono FindMethodInClass(ScriptingClassPtr klass, const char* name, int parameterCount, int searchFlags);
ScriptingMethodMono FindMethodByName(ScriptingClassPtr klass, const char* name, int parameterCount);
ScriptingMethodMono FindMethod(ScriptingClassPtr klass, const char* name, int searchFlags);
ScriptingMethodMono FindMethodUpTo(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingMethodMono FindMethodByClassName(const char* assemblyName, const char* nameSpace, const char* className,
                                          const char* methodName);
ScriptingMethodMono FindMethodRequired(const char* assemblyName, const char* nameSpace, const char* className,
                                       const char* methodName);
ScriptingMethodMono GetVirtualMethodFor(ScriptingObjectPtr object, const ScriptingMethodMono& method);
ScriptingMethodMono MakeScriptingMethod(MonoMethod* method);
void GetAllMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodMono>& out);
void GetAllFields(ScriptingClassPtr klass, std::vector<MonoClassField*>& out);
ScriptingClassPtr SkipGenericAncestors(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
void FormatUnsupportedEnumTypeMessage(QueltStr& out, MonoClassField* field);

// Invocation and threads.
ScriptingObjectPtr InvokeMethodChecked(MonoMethod* method, void* target, void** arguments,
                                       ScriptingExceptionPtr* exception);
ScriptingObjectPtr InvokeMethodWithArguments(const ScriptingMethodMono& method, ScriptingObjectPtr target,
                                             ScriptingArguments& arguments, ScriptingExceptionPtr* exception);
// The same with the runtime's argument array itself: null, or at least one
// entry per parameter.
ScriptingObjectPtr InvokeMethodWithArgumentArray(const ScriptingMethodMono& method, ScriptingObjectPtr target,
                                                 void** arguments, ScriptingExceptionPtr* exception);

// The method's native entry (ScriptingNoArgumentThunk; calls through it skip
// the runtime's invoke path), made by the runtime (once per method and domain; keep
// it), or null when the runtime offers none or the method does not qualify.
ScriptingNoArgumentThunk MakeNoArgumentThunk(const ScriptingMethodMono& method);
// InvokeWithoutArguments (ScriptingCallWithoutArguments.h) takes the thunks
// it is given while this is on (at start); off, every such call goes through
// mono_runtime_invoke. For tests and benchmarks that compare the two. Main
// thread.
void SetNoArgumentThunksEnabled(bool enabled);
namespace Detail
{
extern bool gNoArgumentThunksEnabled;
}
inline bool AreNoArgumentThunksEnabled()
{
    return Detail::gNoArgumentThunksEnabled;
}
void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
void RunDefaultConstructorLogged(ScriptingObjectPtr object);
MonoDomain* GetCurrentDomain();
MonoThread* GetCurrentThread();
MonoThread* AttachThread(MonoDomain* domain);
void DetachThread(MonoThread* thread);
void RegisterInternalCall(const char* name, const void* function);
// A class's table of internal calls: each managed name
// ("Namespace.Class::method") with its native entry.
struct InternalCallBinding
{
    const char* name;
    const void* function;
};
template <size_t N> void RegisterInternalCalls(const InternalCallBinding (&table)[N])
{
    for (const InternalCallBinding& binding : table)
        RegisterInternalCall(binding.name, binding.function);
}

// Collection, liveness and debugging.
int GetMaxGCGeneration();
void CollectGarbage(int generation);
QueltLivenessState* LivenessCalculationBegin(ScriptingClassPtr filter, uint32_t maxCount,
                                             void (*callback)(void** objects, int count, void* userdata),
                                             void* userdata, void (*onWorldStop)(), void (*onWorldStart)());
void LivenessCalculationFromRoot(ScriptingObjectPtr root, QueltLivenessState* state);
void LivenessCalculationFromStatics(QueltLivenessState* state);
void LivenessCalculationEnd(QueltLivenessState* state);
bool GetManagedFrameInfo(uint64_t address, ManagedFrameInfo& info);
} // namespace Scripting
