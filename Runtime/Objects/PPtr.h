#pragma once
// PPtr<T>: a persistent reference by instance ID. Resolving finds the live
// object, or loads a positive (file) ID through the persistent manager; a
// destroyed runtime object resolves to null, never to freed memory. Main
// thread (it may load).

#include <cstdint>

class Object;

class PPtrBase
{
public:
    // ID 0: null; else the live object; else, for a positive ID, the
    // persistent manager's read.
    static Object* Dereference(int instanceID);

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

protected:
    int32_t m_InstanceID = 0;
};

template <class T> class PPtr : public PPtrBase
{
public:
    PPtr() = default;
    explicit PPtr(int32_t instanceID) { m_InstanceID = instanceID; }
    PPtr(const T* object) { m_InstanceID = object ? object->GetInstanceID() : 0; }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object ? object->GetInstanceID() : 0;
        return *this;
    }

    T* Get() const { return static_cast<T*>(Dereference(m_InstanceID)); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }
};
