/*
 * Wraps the Mono function table, gMono, for the engine: it converts strings, builds arrays, looks
 * up classes, methods and fields, and invokes managed code. A lookup goes from an assembly name to
 * a loaded image, then to a class, then up the parent chain to a method, and MakeScriptingMethod
 * turns the raw method into a handle with its instance flag. Invocations ask the stack guard for
 * room first and report failure through an exception slot. Apart from the thunk switch, nothing is
 * kept here between calls, so a repeated lookup walks the runtime's metadata again.
 */
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingStackGuard.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/ManagedFrameLookup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include <cstring>

namespace
{
// A managed string: the object header, a 32-bit length, the UTF-16 units.
const size_t kStringLengthOffset = 2 * sizeof(void*);
// With 8-byte pointers the length sits at byte 16 and the units start at byte 20.
const size_t kStringCharsOffset = kStringLengthOffset + sizeof(int32_t);
// The longest string, in UTF-16 units, that is converted through a buffer on the stack.
const size_t kFastStringUnits = 256;
} // namespace

namespace Scripting
{
// Reads the object's memory directly, so the string must not be null. The result counts UTF-16
// units, so a character outside the basic plane counts as 2.
int32_t GetStringLength(ScriptingStringPtr string)
{
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kStringLengthOffset, sizeof(length));
    return length;
}

// Points into the managed object without copying; the pointer is good no longer than the string
// itself.
const char16_t* GetStringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + kStringCharsOffset);
}

// Null text, or a string Mono could not make, becomes an empty managed string, so callers need not
// tell the cases apart.
ScriptingStringPtr NewManagedString(const char* utf8)
{
    ScriptingStringPtr string = utf8 ? gMono.mono_string_new_wrapper(utf8) : nullptr;
    return string ? string : gMono.mono_string_new_wrapper("");
}

// The length is in bytes, and the text needs no terminating zero. Null text gives an empty string
// whatever the length.
ScriptingStringPtr NewManagedStringFromBuffer(const char* utf8, size_t length)
{
    ScriptingStringPtr string =
        utf8 ? gMono.mono_string_new_len(gMono.mono_domain_get(), utf8, unsigned(length)) : nullptr;
    return string ? string : gMono.mono_string_new_wrapper("");
}

// Takes no length, so the text has to end with a zero unit.
ScriptingStringPtr NewManagedStringFromUTF16(const char16_t* text)
{
    ScriptingStringPtr string =
        text ? gMono.mono_string_from_utf16(reinterpret_cast<mono_unichar2*>(const_cast<char16_t*>(text))) : nullptr;
    return string ? string : gMono.mono_string_new_wrapper("");
}

// Goes through a C string, so the managed copy ends at the first embedded zero;
// NewManagedStringFromBuffer takes a length instead.
ScriptingStringPtr NewManagedStringFromEngineString(const QueltStr& text)
{
    return NewManagedString(text.c_str());
}

ScriptingStringPtr NewEmptyManagedStringOut(ScriptingStringPtr* out)
{
    *out = gMono.mono_string_new_wrapper("");
    return *out;
}
} // namespace Scripting

// True for a count of 0, since no unit breaks the rule.
bool IsAsciiUTF16(const char16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (units[i] >= 0x80)
            return false;
    return true;
}

// Checks and copies in one pass. On false the units before the first non-ASCII one have already
// been written, so the caller must discard the destination. It needs room for count bytes and gets
// no terminating zero.
bool CopyAsciiUTF16ToUTF8(char* destination, const char16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        destination[i] = char(units[i]);
    }
    return true;
}

// Null and the empty managed string both give an empty result. Short ASCII text takes the fast
// path; everything else goes through the general conversion.
QueltStr scripting_cpp_string_for(ScriptingStringPtr string)
{
    if (!string)
        return QueltStr();
    const size_t length = size_t(Scripting::GetStringLength(string));
    const char16_t* units = Scripting::GetStringChars(string);
    // An ASCII unit becomes one byte and no terminator is stored, so 256 units fill the buffer
    // exactly.
    if (length <= kFastStringUnits)
    {
        char buffer[kFastStringUnits];
        // One unit of 0x80 or above drops the partial buffer, and the conversion below starts
        // again from the first unit.
        if (CopyAsciiUTF16ToUTF8(buffer, units, length))
            return QueltStr(buffer, length);
    }
    // Converted at full length, so that embedded zeros survive as they do
    // in the fast path.
    QueltStr text;
    ConvertUTF16StringToUTF8(units, length, text);
    return text;
}

// Reads Mono's copy up to its first zero unit, so text after an embedded zero is lost here, unlike
// in scripting_cpp_string_for.
QueltWideStr scripting_cpp_wstring_for(ScriptingStringPtr string)
{
    if (!string)
        return QueltWideStr();
    mono_unichar2* copy = gMono.mono_string_to_utf16(string);
    if (!copy)
        return QueltWideStr();
    QueltWideStr text(reinterpret_cast<const char16_t*>(copy));
    // The copy was allocated by Mono and has to go back through its own g_free, after the text has
    // been taken from it.
    gMono.g_free(copy);
    return text;
}

QueltStr ICallString::AsUTF8() const
{
    QueltStr text = scripting_cpp_string_for(str);
    // The conversion keeps embedded zeros, but here the text ends at the first: five units "ab",
    // zero, "cd" give "ab".
    const size_t zero = text.find('\0');
    if (zero != QueltStr::npos)
        text.resize(zero);
    return text;
}

// A null array counts as empty, so a loop over the result needs no null check of its own.
int32_t mono_array_length_safe_wrapper(ScriptingArrayPtr array)
{
    return array ? int32_t(Scripting::GetArrayLength(array)) : 0;
}

namespace Scripting
{
// References written into managed memory go through the write barrier; with a plain store a
// generational collector could miss the reference and free the object.
void StoreObjectReference(void* slot, ScriptingObjectPtr value)
{
    gMono.mono_gc_wbarrier_generic_store(slot, value);
}

// The unnamed element size is ignored, because Mono derives it from the class.
ScriptingArrayPtr NewManagedArray(ScriptingClassPtr elementClass, int, size_t length)
{
    return gMono.mono_array_new(gMono.mono_domain_get(), elementClass, uintptr_t(length));
}

namespace
{
// Creates an array of any rank. Mono wants the array class here, not the element class, so that is
// derived first. The null last argument stands for lower bounds, so each dimension starts at 0.
ScriptingArrayPtr NewArrayOfRank(ScriptingClassPtr elementClass, int rank, const uintptr_t* lengths)
{
    return gMono.mono_array_new_full(gMono.mono_domain_get(), ArrayClassOf(elementClass, rank),
                                     const_cast<uintptr_t*>(lengths), nullptr);
}
} // namespace

// Mono 6 takes the lengths as pointer-sized values.
ScriptingArrayPtr NewManagedArray2D(ScriptingClassPtr elementClass, size_t length1, size_t length2)
{
    const uintptr_t lengths[2] = {length1, length2};
    return NewArrayOfRank(elementClass, 2, lengths);
}

ScriptingArrayPtr NewManagedArray3D(ScriptingClassPtr elementClass, size_t length1, size_t length2, size_t length3)
{
    const uintptr_t lengths[3] = {length1, length2, length3};
    return NewArrayOfRank(elementClass, 3, lengths);
}

ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass, int rank)
{
    return gMono.mono_array_class_get(elementClass, uint32_t(rank));
}

// Takes the class of the array; GetArrayElementSize takes the class of the element. Passing one
// where the other belongs gives a wrong size.
int GetArrayClassElementSize(ScriptingClassPtr arrayClass)
{
    return gMono.mono_array_element_size(arrayClass);
}

// For a reference type this is the size of a pointer, not of the object, as the array holds
// references.
int GetArrayElementSize(ScriptingClassPtr klass)
{
    return gMono.mono_class_array_element_size(klass);
}

// Stores pointers, so the element class has to be a reference type. A count of 0 gives an empty
// array, not null.
ScriptingArrayPtr NewManagedArrayFromObjects(const ScriptingObjectPtr* objects, size_t count,
                                             ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = NewManagedArray(elementClass, sizeof(void*), count);
    // Each element goes through the write barrier, as the new array is already managed memory.
    for (size_t i = 0; i < count; ++i)
        gMono.mono_gc_wbarrier_generic_store(GetObjectArrayElementPtr(array, i), objects[i]);
    return array;
}

// The name is the metadata form of a list with one type parameter. The image check rules out a
// class of the same name in another assembly. A null class is not a list.
bool IsGenericList(ScriptingClassPtr klass)
{
    return klass && std::strcmp(gMono.mono_class_get_name(klass), "List`1") == 0 &&
           gMono.mono_class_get_image(klass) == gMono.mono_get_corlib();
}

// Depends on the order in which the core library's list declares its fields: the size is the
// second one. Gives null for any other class.
MonoClassField* GetListSizeField(ScriptingClassPtr klass)
{
    if (!IsGenericList(klass))
        return nullptr;
    void* iterator = nullptr;
    // Moves the iterator past the first field; its result is not needed.
    gMono.mono_class_get_fields(klass, &iterator);
    return gMono.mono_class_get_fields(klass, &iterator);
}

const char* GetClassName(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_name(klass);
}
const char* GetClassNamespace(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_namespace(klass);
}
MonoImage* GetClassImage(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_image(klass);
}
const char* GetClassImageName(ScriptingClassPtr klass)
{
    return gMono.mono_image_get_name(gMono.mono_class_get_image(klass));
}
ScriptingClassPtr GetParentClass(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_parent(klass);
}
ScriptingClassPtr GetNestingClass(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_nesting_type(klass);
}
// Counts implemented interfaces as bases too, and a class as its own subclass.
bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return gMono.mono_class_is_subclass_of(klass, base, true);
}
// Follows the parent chain alone, so asking for an interface that the class implements gives
// false.
bool IsSubclassOfNoInterfaces(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return gMono.mono_class_is_subclass_of(klass, base, false);
}
bool IsValueType(ScriptingClassPtr klass)
{
    return gMono.mono_class_is_valuetype(klass);
}
bool IsEnumClass(ScriptingClassPtr klass)
{
    return gMono.mono_class_is_enum(klass);
}
// True for an open definition such as List<T>; IsInflatedClass answers for a closed one such as
// List<int>.
bool IsGenericClass(ScriptingClassPtr klass)
{
    return gMono.mono_class_is_generic(klass);
}
bool IsInflatedClass(ScriptingClassPtr klass)
{
    return gMono.mono_class_is_inflated(klass);
}
bool IsAbstractClass(ScriptingClassPtr klass)
{
    return gMono.mono_quelt_class_is_abstract(klass);
}
bool IsInterfaceClass(ScriptingClassPtr klass)
{
    return gMono.mono_quelt_class_is_interface(klass);
}
// The size includes the object header, for value types too, so it is larger than the bare struct.
int GetInstanceSize(ScriptingClassPtr klass)
{
    return gMono.mono_class_instance_size(klass);
}
uint32_t GetClassFlags(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_flags(klass);
}
MonoType* GetEnumBaseType(ScriptingClassPtr klass)
{
    return gMono.mono_class_enum_basetype(klass);
}
MonoType* GetClassType(ScriptingClassPtr klass)
{
    return gMono.mono_class_get_type(klass);
}
ScriptingClassPtr ClassFromType(MonoType* type)
{
    return gMono.mono_class_from_mono_type(type);
}
ScriptingClassPtr GetTypeClass(MonoType* type)
{
    return gMono.mono_type_get_class(type);
}
int GetTypeCode(MonoType* type)
{
    return gMono.mono_type_get_type(type);
}
// Mono allocates the name for the caller, so it is copied and then freed. A missing name gives an
// empty string.
QueltStr GetTypeName(MonoType* type)
{
    char* name = gMono.mono_type_get_name(type);
    QueltStr text = name ? name : "";
    gMono.g_free(name);
    return text;
}
// A null class passes through as null, so the result of a failed lookup can be handed in directly.
ScriptingObjectPtr TypeObjectForClass(ScriptingClassPtr klass)
{
    MonoType* type = klass ? gMono.mono_class_get_type(klass) : nullptr;
    return type ? reinterpret_cast<ScriptingObjectPtr>(gMono.mono_type_get_object(gMono.mono_domain_get(), type))
                : nullptr;
}
// The object must be a runtime type object: its memory is read as one without a check. Null gives
// null.
ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr systemType)
{
    if (!systemType)
        return nullptr;
    // The type object's first field holds its type handle.
    MonoType* type;
    // The handle follows the two-pointer object header, at byte 16 with 8-byte pointers.
    std::memcpy(&type, reinterpret_cast<const char*>(systemType) + 2 * sizeof(void*), sizeof(type));
    return gMono.mono_class_from_mono_type(type);
}
ScriptingClassPtr ClassFromNameInImage(MonoImage* image, const char* nameSpace, const char* name)
{
    return gMono.mono_class_from_name(image, nameSpace, name);
}
ScriptingClassPtr GetObjectClass(ScriptingObjectPtr object)
{
    return gMono.mono_object_get_class(object);
}
// Allocates the object without running a constructor; RunDefaultConstructor does that as a
// separate step.
ScriptingObjectPtr NewManagedObject(ScriptingClassPtr klass)
{
    return gMono.mono_object_new(gMono.mono_domain_get(), klass);
}
MonoImage* GetCoreLibraryImage()
{
    return gMono.mono_get_corlib();
}
// The search goes on into the base classes, so the field may belong to a parent; GetFieldParent
// tells which.
MonoClassField* FindFieldByName(ScriptingClassPtr klass, const char* name)
{
    return gMono.mono_class_get_field_from_name(klass, name);
}
const char* GetFieldName(MonoClassField* field)
{
    return gMono.mono_field_get_name(field);
}
MonoType* GetFieldType(MonoClassField* field)
{
    return gMono.mono_field_get_type(field);
}
// Counted from the start of the object, header included. Inside a bare struct the real offset is
// therefore two pointers smaller.
int GetFieldOffset(MonoClassField* field)
{
    return int(gMono.mono_field_get_offset(field));
}
uint32_t GetFieldFlags(MonoClassField* field)
{
    return gMono.mono_field_get_flags(field);
}
ScriptingClassPtr GetFieldParent(MonoClassField* field)
{
    return gMono.mono_field_get_parent(field);
}
// Works for primitive fields as well: an int field gives the class of System.Int32.
ScriptingClassPtr GetFieldClass(MonoClassField* field)
{
    return gMono.mono_class_from_mono_type(gMono.mono_field_get_type(field));
}
const char* GetMethodName(const ScriptingMethodMono& method)
{
    return gMono.mono_method_get_name(method.method);
}
ScriptingClassPtr GetMethodClass(const ScriptingMethodMono& method)
{
    return gMono.mono_method_get_class(method.method);
}
// The instance is not counted, so an instance method without declared parameters gives 0.
int GetMethodParamCount(const ScriptingMethodMono& method)
{
    return int(gMono.mono_signature_get_param_count(gMono.mono_method_signature(method.method)));
}
MonoType* GetMethodReturnType(const ScriptingMethodMono& method)
{
    return gMono.mono_signature_get_return_type(gMono.mono_method_signature(method.method));
}
// Index 0 is the first declared parameter. A negative index, or one past the last parameter, gives
// null.
MonoType* GetMethodParamType(const ScriptingMethodMono& method, int index)
{
    if (index < 0)
        return nullptr;
    MonoMethodSignature* signature = gMono.mono_method_signature(method.method);
    void* iterator = nullptr;
    MonoType* type = nullptr;
    // Mono offers parameters through an iterator alone, so index 1 takes two steps. Running out on
    // the way ends the search.
    for (int i = 0; i <= index; ++i)
        if (!(type = gMono.mono_signature_get_params(signature, &iterator)))
            return nullptr;
    return type;
}

namespace
{
// Takes ownership of the attribute record and frees it, so callers can pass Mono's result straight
// in and must not use it again. A null record means no attributes.
bool HasAttribute(MonoCustomAttrInfo* attributes, ScriptingClassPtr attribute)
{
    if (!attributes)
        return false;
    const bool has = gMono.mono_custom_attrs_has_attr(attributes, attribute);
    gMono.mono_custom_attrs_free(attributes);
    return has;
}
} // namespace

bool MethodHasAttribute(const ScriptingMethodMono& method, ScriptingClassPtr attribute)
{
    return HasAttribute(gMono.mono_custom_attrs_from_method(method.method), attribute);
}
bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute)
{
    return HasAttribute(gMono.mono_custom_attrs_from_class(klass), attribute);
}
bool FieldHasAttribute(ScriptingClassPtr klass, MonoClassField* field, ScriptingClassPtr attribute)
{
    return HasAttribute(gMono.mono_custom_attrs_from_field(klass, field), attribute);
}

// Searches the assemblies already loaded and loads none. The comparison is case-sensitive and
// ignores one ".dll" ending of the request; a null name is treated as empty.
MonoImage* FindLoadedAssemblyImage(const char* assemblyName)
{
    struct Search
    {
        std::string name;
        MonoImage* found;
    } search{assemblyName ? assemblyName : "", nullptr};
    // "ScriptingTests.dll" becomes "ScriptingTests", the form in which Mono names the image. A
    // name that is just ".dll" is left alone.
    if (search.name.size() > 4 && search.name.compare(search.name.size() - 4, 4, ".dll") == 0)
        search.name.resize(search.name.size() - 4);
    // Mono takes a plain function pointer, so the lambda captures nothing and gets the search
    // through the data pointer.
    gMono.mono_assembly_foreach(
        [](void* assembly, void* data)
        {
            Search& s = *static_cast<Search*>(data);
            MonoImage* image = gMono.mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
            // The walk can not be stopped early; testing found first keeps the first match.
            if (!s.found && image && s.name == gMono.mono_image_get_name(image))
                s.found = image;
        },
        &search);
    return search.found;
}

// Null means either that the assembly is not loaded or that it has no such class; the caller can
// not tell which.
ScriptingClassPtr LookupClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoImage* image = FindLoadedAssemblyImage(assemblyName);
    return image ? gMono.mono_class_from_name(image, nameSpace, className) : nullptr;
}

ScriptingClassPtr FindClassOptional(const char* assemblyName, const char* nameSpace, const char* className)
{
    return LookupClass(assemblyName, nameSpace, className);
}

// Logs a missing class but still returns null, so the caller has to check the result all the same.
ScriptingClassPtr FindClassRequired(const char* assemblyName, const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = LookupClass(assemblyName, nameSpace, className);
    if (!klass)
        ErrorString(Format("Unable to find type [%s]%s.%s", assemblyName, nameSpace, className).c_str());
    return klass;
}

namespace
{
// Decides whether one method satisfies a search. The conditions add up: kInstanceOnly together
// with kStaticOnly matches nothing.
bool Qualifies(MonoMethod* method, const char* name, int parameterCount, int searchFlags)
{
    if (std::strcmp(gMono.mono_method_get_name(method), name) != 0)
        return false;
    // An open generic method can not be invoked until its type arguments are filled in, so it is
    // passed over.
    if (gMono.quelt_mono_method_is_generic(method) && !gMono.quelt_mono_method_is_inflated(method))
        return false;
    MonoMethodSignature* signature = gMono.mono_method_signature(method);
    if (!signature)
        return false;
    // A count of -1 accepts any number of parameters.
    if (parameterCount != -1 && int(gMono.mono_signature_get_param_count(signature)) != parameterCount)
        return false;
    const bool isInstance = gMono.mono_signature_is_instance(signature);
    if ((searchFlags & kInstanceOnly) && !isInstance)
        return false;
    if ((searchFlags & kStaticOnly) && isInstance)
        return false;
    if ((searchFlags & kParameterlessOnly) && gMono.mono_signature_get_param_count(signature) != 0)
        return false;
    return true;
}
} // namespace

// Climbs from the class to its parents, so an override or a hiding method is found before the base
// one. Among overloads in one class the first that Mono lists wins, so a caller who needs a
// certain one should give its parameter count.
ScriptingMethodMono FindMethodInClass(ScriptingClassPtr klass, const char* name, int parameterCount, int searchFlags)
{
    for (ScriptingClassPtr current = klass; current; current = gMono.mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = gMono.mono_class_get_methods(current, &iterator))
            if (Qualifies(method, name, parameterCount, searchFlags))
                return MakeScriptingMethod(method);
        // Tested after the class was searched, so the flag still covers klass itself.
        if (searchFlags & kThisClassOnly)
            break;
    }
    return ScriptingMethodMono();
}

ScriptingMethodMono FindMethodByName(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return FindMethodInClass(klass, name, parameterCount, 0);
}

ScriptingMethodMono FindMethod(ScriptingClassPtr klass, const char* name, int searchFlags)
{
    // A second search from the base class would find nothing new: the first
    // one already climbed.
    return FindMethodInClass(klass, name, -1, searchFlags);
}

// Searches klass and its parents but not stopClass. With a chain A, B, C and C as the stop, A and
// B are searched. A null stopClass, or one outside the chain, lets the search run to the root.
ScriptingMethodMono FindMethodUpTo(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr current = klass; current && current != stopClass;
         current = gMono.mono_class_get_parent(current))
    {
        ScriptingMethodMono found = FindMethodInClass(current, name, -1, kThisClassOnly);
        if (found.IsValid())
            return found;
    }
    return ScriptingMethodMono();
}

// A missing class and a missing method both give an invalid handle. Overloads are not told apart.
ScriptingMethodMono FindMethodByClassName(const char* assemblyName, const char* nameSpace, const char* className,
                                          const char* methodName)
{
    ScriptingClassPtr klass = LookupClass(assemblyName, nameSpace, className);
    return klass ? FindMethodByName(klass, methodName, -1) : ScriptingMethodMono();
}

// The error is logged for a missing class as well as a missing method, and the invalid handle is
// still returned.
ScriptingMethodMono FindMethodRequired(const char* assemblyName, const char* nameSpace, const char* className,
                                       const char* methodName)
{
    ScriptingMethodMono method = FindMethodByClassName(assemblyName, nameSpace, className, methodName);
    if (!method.IsValid())
        ErrorString(
            Format("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace, className).c_str());
    return method;
}

// Resolves the method against the object's actual class, so an override in a derived class is the
// one returned.
ScriptingMethodMono GetVirtualMethodFor(ScriptingObjectPtr object, const ScriptingMethodMono& method)
{
    return MakeScriptingMethod(gMono.mono_object_get_virtual_method(object, method.method));
}

// Null gives an invalid handle, and so does a method whose signature can not be read. A valid
// handle made here therefore had a readable signature, which GetMethodParamCount and
// GetMethodReturnType need.
ScriptingMethodMono MakeScriptingMethod(MonoMethod* method)
{
    ScriptingMethodMono result;
    if (!method)
        return result;
    MonoMethodSignature* signature = gMono.mono_method_signature(method);
    if (!signature)
    {
        // A signature usually fails because a type it names did not load; the loader's error is
        // logged, as the invalid handle does not carry it.
        if (void* error = gMono.mono_loader_get_last_error())
            if (MonoException* exception = gMono.mono_loader_error_prepare_exception(error))
                LogException(exception, 0);
        return result;
    }
    result.method = method;
    result.isInstance = gMono.mono_signature_is_instance(signature);
    return result;
}

// Covers the methods of the class itself, not its parents'. Results are appended, so whatever the
// vector held stays, and methods without a readable signature are left out.
void GetAllMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodMono>& out)
{
    void* iterator = nullptr;
    while (MonoMethod* method = gMono.mono_class_get_methods(klass, &iterator))
    {
        ScriptingMethodMono made = MakeScriptingMethod(method);
        if (made.IsValid())
            out.push_back(made);
    }
}

// Appends the fields that the class itself declares, static ones included; a caller who wants
// inherited fields has to climb the parents.
void GetAllFields(ScriptingClassPtr klass, std::vector<MonoClassField*>& out)
{
    void* iterator = nullptr;
    while (MonoClassField* field = gMono.mono_class_get_fields(klass, &iterator))
        out.push_back(field);
}

// Climbs to the first class that is not generic, starting with klass itself. For Enemy : Pool<int>
// : Base, starting at Pool<int> gives Base, while starting at Enemy gives Enemy. It halts at
// stopClass even if that is generic, and gives null when the chain ends.
ScriptingClassPtr SkipGenericAncestors(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    while (klass && klass != stopClass && (IsGenericClass(klass) || IsInflatedClass(klass)))
        klass = gMono.mono_class_get_parent(klass);
    return klass;
}

void FormatUnsupportedEnumTypeMessage(QueltStr& out, MonoClassField* field)
{
    out = Format("Unsupported enum type '%s' used for field '%s' in class '%s'",
                 GetTypeName(gMono.mono_field_get_type(field)).c_str(), gMono.mono_field_get_name(field),
                 gMono.mono_class_get_name(gMono.mono_field_get_parent(field)));
}

// Checks the thread and the stack before invoking. On an unattached thread it logs, returns null
// and leaves the exception slot untouched, so the caller should clear the slot beforehand.
ScriptingObjectPtr InvokeMethodChecked(MonoMethod* method, void* target, void** arguments,
                                       ScriptingExceptionPtr* exception)
{
    if (!gMono.mono_thread_current())
    {
        DebugStringToFile("Thread is not attached to scripting runtime", 0, __FILE__, __LINE__, 0x40001);
        return nullptr;
    }
    // The assignment also clears the slot when there is room, so an old exception does not survive
    // into the call.
    if ((*exception = CheckStackRoomForManagedCall(method)))
        return nullptr;
    // A method without a result gives null too, so success has to be read from the exception slot
    // and not from the return value.
    return gMono.mono_runtime_invoke(method, target, arguments, reinterpret_cast<MonoObject**>(exception));
}

ScriptingObjectPtr InvokeMethodWithArguments(const ScriptingMethodMono& method, ScriptingObjectPtr target,
                                             ScriptingArguments& arguments, ScriptingExceptionPtr* exception)
{
    return InvokeMethodWithArgumentArray(method, target, arguments.InMonoFormat(), exception);
}

// Does not test whether the thread is attached, as InvokeMethodChecked does; that is up to the
// caller. The exception slot must not be null, since it is written before the call.
ScriptingObjectPtr InvokeMethodWithArgumentArray(const ScriptingMethodMono& method, ScriptingObjectPtr target,
                                                 void** arguments, ScriptingExceptionPtr* exception)
{
    // A call that the stack has no room for fails as though the method threw.
    if ((*exception = CheckStackRoomForManagedCall(method.method)))
        return nullptr;
    return gMono.mono_runtime_invoke(method.method, target, arguments, reinterpret_cast<MonoObject**>(exception));
}

// Gives a direct native entry, or null when the method does not fit or the runtime offers no
// getter; the caller then has to use an ordinary invocation. Static methods are refused because
// the entry's first argument is the instance.
ScriptingNoArgumentThunk MakeNoArgumentThunk(const ScriptingMethodMono& method)
{
    MethodThunkGetter getter = GetMethodThunkGetter();
    if (getter == nullptr || method.method == nullptr || !method.isInstance)
        return nullptr;
    // The entry returns what the method returns; only a method without
    // parameters and without result fits the entry's type on every ABI.
    MonoMethodSignature* signature = gMono.mono_method_signature(method.method);
    if (signature == nullptr || gMono.mono_signature_get_param_count(signature) != 0)
        return nullptr;
    MonoType* result = gMono.mono_signature_get_return_type(signature);
    if (result == nullptr || gMono.mono_type_get_type(result) != MONO_TYPE_VOID)
        return nullptr;
    return reinterpret_cast<ScriptingNoArgumentThunk>(getter(method.method));
}

// MakeNoArgumentThunk does not look at this switch; turning it off leaves thunks that were already
// made intact.
bool Detail::gNoArgumentThunksEnabled = true;

void SetNoArgumentThunksEnabled(bool enabled)
{
    Detail::gNoArgumentThunksEnabled = enabled;
}

// Looks for a parameterless constructor on the object's own class, as constructors are not
// inherited. Without one nothing runs and the exception slot is cleared, so the caller sees
// success.
void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    MonoClass* klass = gMono.mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = gMono.mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = gMono.mono_method_signature(method);
        if (!signature)
        {
            ErrorString(Format("Error looking up signature for method %s.%s", gMono.mono_class_get_name(klass),
                               gMono.mono_method_get_name(method))
                            .c_str());
            // One unreadable method does not end the search; the constructor may still follow.
            continue;
        }
        // The name ".ctor" means an instance constructor; a static one is called ".cctor" and does
        // not match.
        if (std::strcmp(gMono.mono_method_get_name(method), ".ctor") == 0 &&
            gMono.mono_signature_get_param_count(signature) == 0)
        {
            InvokeMethodChecked(method, object, nullptr, exception);
            // Returns at once, because falling out of the loop would clear the exception the
            // constructor has just raised.
            return;
        }
    }
    *exception = nullptr;
}

// For callers that can not handle an exception: it is logged and goes no further. A null object is
// ignored.
void RunDefaultConstructorLogged(ScriptingObjectPtr object)
{
    if (!object)
        return;
    // Has to start as null, since InvokeMethodChecked does not write the slot on an unattached
    // thread.
    ScriptingExceptionPtr exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception)
        LogException(exception, 0);
}

MonoDomain* GetCurrentDomain()
{
    return gMono.mono_domain_get();
}
MonoThread* GetCurrentThread()
{
    return gMono.mono_thread_current();
}
// A native thread has to be attached before it runs managed code; until then GetCurrentThread
// gives null and InvokeMethodChecked refuses the call.
MonoThread* AttachThread(MonoDomain* domain)
{
    return gMono.mono_thread_attach(domain);
}
void DetachThread(MonoThread* thread)
{
    gMono.mono_thread_detach(thread);
}
// The name takes Mono's form "Namespace.Class::Method". The function's signature is not checked
// against the managed declaration, so the two have to agree.
void RegisterInternalCall(const char* name, const void* function)
{
    gMono.mono_add_internal_call(name, function);
}

int GetMaxGCGeneration()
{
    return gMono.mono_gc_max_generation();
}
// Passing GetMaxGCGeneration() collects every generation; a smaller number leaves the older ones
// alone.
void CollectGarbage(int generation)
{
    gMono.mono_gc_collect(generation);
}
// Opens a calculation whose state goes to the two functions below, from a root object or from the
// statics, and at last to LivenessCalculationEnd. The state must not be used after that.
QueltLivenessState* LivenessCalculationBegin(ScriptingClassPtr filter, uint32_t maxCount,
                                             void (*callback)(void** objects, int count, void* userdata),
                                             void* userdata, void (*onWorldStop)(), void (*onWorldStart)())
{
    return gMono.mono_quelt_liveness_calculation_begin(filter, maxCount, callback, userdata, onWorldStop, onWorldStart);
}
void LivenessCalculationFromRoot(ScriptingObjectPtr root, QueltLivenessState* state)
{
    gMono.mono_quelt_liveness_calculation_from_root(root, state);
}
void LivenessCalculationFromStatics(QueltLivenessState* state)
{
    gMono.mono_quelt_liveness_calculation_from_statics(state);
}
void LivenessCalculationEnd(QueltLivenessState* state)
{
    gMono.mono_quelt_liveness_calculation_end(state);
}

// Resolves a native code address to the managed method it lies in. Each false return comes before
// the first write to info, so a failed lookup leaves it as it was. Code that the runtime did not
// compile has no record and gives false.
bool GetManagedFrameInfo(uint64_t address, ManagedFrameInfo& info)
{
    if (!IsScriptingRuntimeLoaded())
        return false;
    MonoDomain* domain = gMono.mono_domain_get();
    if (!domain)
        return false;
    MonoJitInfo* jitInfo = gMono.mono_jit_info_table_find(domain, reinterpret_cast<void*>(address));
    if (!jitInfo)
        return false;
    // The code table's record begins with its method.
    MonoMethod* method;
    // Copies the first pointer of the record, as the type is opaque here.
    std::memcpy(&method, jitInfo, sizeof(method));
    if (!method)
        return false;
    info.methodName = gMono.mono_method_get_name(method);
    // This name is allocated for the caller and freed below, unlike the short name above.
    char* fullName = gMono.mono_method_full_name(method, true);
    info.fullMethodName = fullName ? fullName : "";
    gMono.g_free(fullName);
    info.assemblyImageName = gMono.mono_image_get_name(gMono.mono_class_get_image(gMono.mono_method_get_class(method)));
    const uint64_t start = reinterpret_cast<uint64_t>(gMono.mono_jit_info_get_code_start(jitInfo));
    // Debug information is looked up by the offset into the method's code: address 0x1040 in code
    // that starts at 0x1000 gives 0x40. Without it the source file and line stay as the caller set
    // them, and the result is still true.
    if (MonoDebugSourceLocation* location =
            gMono.mono_debug_lookup_source_location(method, uint32_t(address - start), domain))
    {
        info.sourceFile = location->source_file ? location->source_file : "";
        info.lineNumber = int(location->row);
        // The location is freed only after its file name and row have been copied into info.
        gMono.mono_debug_free_source_location(location);
    }
    return true;
}
} // namespace Scripting
