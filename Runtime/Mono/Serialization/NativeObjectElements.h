#pragma once
// The element steps shared by the array converters of the binary and the
// JSON transfers for managed classes that own a native value (curve,
// gradient, offset, style), the value reached through NativeOf.

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/EngineTypeConverters.h"
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"

#include <cstddef>
#include <cstdint>

// A null element is gathered as the default value; committed into a null
// slot, it gets a new object first.
template <class T, T* (*NativeOf)(ScriptingObjectPtr)> struct NativeObjectElements
{
    typedef T Native;
    static void Gather(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, Native& out)
    {
        if (ScriptingObjectPtr element = Scripting::GetArrayElementObject(array, index))
            if (const T* native = NativeOf(element))
                out = *native;
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr elementClass, uint32_t,
                       const Native& value)
    {
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(array, index);
        if (element == nullptr)
        {
            element = NewNativeValueObject(elementClass);
            if (element == nullptr)
                return;
            StoreManagedReference(Scripting::GetObjectArrayElementPtr(array, index), element);
        }
        if (T* native = NativeOf(element))
            *native = value;
    }
};
