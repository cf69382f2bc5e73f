#pragma once
// The argument list of one managed call, in the form the runtime's invoke
// takes: an array of pointers, each to a scalar kept in the list itself or to
// a managed reference. Lives on its caller's stack; one thread at a time.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstring>

enum ScriptingArgumentType
{
    kArgumentBoolean = 0,
    kArgumentInt = 1,
    kArgumentFloat = 2,
    kArgumentString = 3,
    kArgumentObject = 4,
    kArgumentStruct = 5,
    kArgumentArray = 6,
    kArgumentEnum = 7,
    kArgumentInt64 = 8,
    kArgumentIntPtr = 9,
};

class ScriptingArguments
{
public:
    enum
    {
        kMaxArguments = 10
    };

    ScriptingArguments() = default;
    ScriptingArguments(const ScriptingArguments& other) { *this = other; }
    // Copies the values and repoints scalar entries at this list's slots.
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // An eleventh argument is dropped, never written beyond the list. Inline:
    // a call's arguments are stack stores beside the call itself.
    void AddBoolean(bool value)
    {
        const unsigned char byte = value ? 1 : 0;
        AddScalar(&byte, 1, kArgumentBoolean);
    }
    void AddInt(int32_t value) { AddScalar(&value, sizeof(value), kArgumentInt); }
    void AddFloat(float value) { AddScalar(&value, sizeof(value), kArgumentFloat); }
    void AddString(const char* utf8);
    void AddString(const QueltStr& utf8) { AddString(utf8.c_str()); }
    void AddObject(ScriptingObjectPtr object) { AddPointer(object, kArgumentObject); }
    void AddStruct(void* valueTypeData) { AddPointer(valueTypeData, kArgumentStruct); }
    void AddArray(ScriptingArrayPtr array) { AddPointer(array, kArgumentArray); }
    void AddEnum(int32_t value) { AddScalar(&value, sizeof(value), kArgumentEnum); }
    void AddInt64(int64_t value) { AddScalar(&value, sizeof(value), kArgumentInt64); }
    void AddIntPtr(void* pointer) { AddScalar(&pointer, sizeof(pointer), kArgumentIntPtr); }

    bool GetBooleanAt(int i) const;
    int32_t GetIntAt(int i) const;
    float GetFloatAt(int i) const;
    int64_t GetInt64At(int i) const;
    void* GetIntPtrAt(int i) const;
    ScriptingObjectPtr GetObjectAt(int i) const { return static_cast<ScriptingObjectPtr>(m_Arguments[i]); }
    ScriptingStringPtr GetStringAt(int i) const { return static_cast<ScriptingStringPtr>(m_Arguments[i]); }
    int GetTypeAt(int i) const { return m_ArgumentTypes[i]; }
    int GetCount() const { return m_ArgumentCount; }

    void** InMonoFormat() { return m_Arguments; }

    // Lowers the count to the method's parameter count, never raises it.
    void AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method);
    // The count must match; object arguments must derive from their
    // parameter's class. A null object argument passes.
    bool CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const;

private:
    bool Full() const { return m_ArgumentCount >= kMaxArguments; }
    void AddScalar(const void* value, size_t size, int type)
    {
        if (Full())
            return;
        std::memcpy(m_ArgumentValues[m_ArgumentCount], value, size);
        m_Arguments[m_ArgumentCount] = m_ArgumentValues[m_ArgumentCount];
        m_ArgumentTypes[m_ArgumentCount] = type;
        ++m_ArgumentCount;
    }
    void AddPointer(void* pointer, int type)
    {
        if (Full())
            return;
        m_Arguments[m_ArgumentCount] = pointer;
        m_ArgumentTypes[m_ArgumentCount] = type;
        ++m_ArgumentCount;
    }

    alignas(8) unsigned char m_ArgumentValues[kMaxArguments][8] = {};
    void* m_Arguments[kMaxArguments] = {};
    int32_t m_ArgumentTypes[kMaxArguments] = {};
    int32_t m_ArgumentCount = 0;
};
