#pragma once
// ImmediatePtr<T>: a link that holds the object itself, for targets that live
// as long as the holder (a game object's components, a transform's parent
// and children). Owns nothing. Same thread rules as the holder.

#include <cstdint>

template <class T> class ImmediatePtr
{
public:
    ImmediatePtr() = default;
    ImmediatePtr(T* object) : m_Target(object) {}

    ImmediatePtr& operator=(T* object)
    {
        m_Target = object;
        return *this;
    }

    T* Get() const { return m_Target; }
    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }
    T& operator*() const { return *m_Target; }
    int32_t GetInstanceID() const { return m_Target ? m_Target->GetInstanceID() : 0; }

    bool operator==(const ImmediatePtr& other) const { return m_Target == other.m_Target; }
    bool operator!=(const ImmediatePtr& other) const { return m_Target != other.m_Target; }

private:
    T* m_Target = nullptr;
};
