#pragma once
// StaticObjectHolder<T>: owns one lazily created engine-wide object. Its
// accessor creates the object on first use (under the holder's label and
// alignment); the start-up registry's pass creates it too if nobody asked
// yet, and its clean-up destroys and frees it. For static storage only: the
// object pointer relies on zero-initialisation, so that an accessor called
// by an earlier static initialiser is not undone by this constructor. Not
// locked: main thread, or after the registry pass has created the object.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstring>
#include <new>

template <class T> class StaticObjectHolder
{
public:
    enum
    {
        kNameLength = 32
    };

    StaticObjectHolder(MemLabelIdentifier label, const char* areaName = "", const char* objectName = "", int order = 0)
        : m_Label(label), m_Alignment(16)
    {
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
        RegisterStaticInitCleanup(&InitializeCallback, &CleanupCallback, order, this);
    }
    StaticObjectHolder(const StaticObjectHolder&) = delete;
    StaticObjectHolder& operator=(const StaticObjectHolder&) = delete;

    T& Get()
    {
        if (m_Object == nullptr)
            m_Object = new (malloc_internal(sizeof(T), m_Alignment, m_Label, 0, __FILE__, __LINE__)) T();
        return *m_Object;
    }
    bool IsCreated() const { return m_Object != nullptr; }
    void Cleanup()
    {
        if (m_Object == nullptr)
            return;
        m_Object->~T();
        free_alloc_internal(m_Object, m_Label);
        m_Object = nullptr;
    }

    MemLabelIdentifier GetLabel() const { return m_Label; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    static void InitializeCallback(void* data) { static_cast<StaticObjectHolder*>(data)->Get(); }
    static void CleanupCallback(void* data) { static_cast<StaticObjectHolder*>(data)->Cleanup(); }
    static void CopyName(char (&out)[kNameLength], const char* name)
    {
        const char* text = name ? name : "";
        const size_t length = strnlen(text, kNameLength - 1);
        std::memcpy(out, text, length);
        out[length] = '\0';
    }

    T* m_Object;
    MemLabelIdentifier m_Label;
    int m_Alignment;
    char m_AreaName[kNameLength];
    char m_ObjectName[kNameLength];
};
