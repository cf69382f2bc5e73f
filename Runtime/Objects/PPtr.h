#pragma once
// PPtr<T>: a persistent reference by instance ID. Resolving finds the live
// object, or loads a positive (file) ID through the persistent manager; a
// destroyed runtime object resolves to null, never to freed memory. Main
// thread (it may load).

#include <cstdint>
#include <type_traits>
#include <vector>

class Object;

class PPtrBase
{
public:
    // ID 0: null; else the live object; else, for a positive ID, the
    // persistent manager's read.
    static Object* Dereference(int instanceID);
    // Dereference for a field of the class classID: an object of another
    // class reads as null, with one error per object and class.
    static Object* DereferenceOfClass(int instanceID, int classID);

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

protected:
    int32_t m_InstanceID = 0;
};

// Whether references of PPtr<T> are checked against T's class: every object
// class but the root; stand-ins that only name a stored type are not.
template <class T> constexpr bool kPPtrChecksClass = !std::is_same_v<T, Object> && requires
{
    T::GetClassIDStatic();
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

    T* Get() const
    {
        if constexpr (kPPtrChecksClass<T>)
            return static_cast<T*>(DereferenceOfClass(m_InstanceID, T::GetClassIDStatic()));
        else
            return static_cast<T*>(Dereference(m_InstanceID));
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }
};

// A reference read from a file whose target is of another class than its
// field's: it reads as null. position is where its stored bytes begin in
// the stream being read (-1 for a reader without one).
struct WrongClassReference
{
    int64_t position;
    int32_t fieldClassID;
    int32_t targetClassID;
};

// The class of the object an instance ID names: the live object's, else the
// one its file stores; -1 when neither knows it. Any thread.
int GetReferencedClassID(int instanceID);
// Whether an object of the class targetClassID may stand in a field of the
// class fieldClassID: the same class or a subclass, or a class unknown here
// (-1 or unregistered), which no read can produce anyway.
bool ClassMayStandFor(int targetClassID, int fieldClassID);

// Collects the wrong-class references of the objects read on this thread
// while it lives, so that the reader reports them with the file, object and
// field; scopes nest (a read that loads another object). Without a scope a
// wrong-class reference is reported at once, with what is known of it.
class WrongClassReferenceScope
{
public:
    WrongClassReferenceScope();
    ~WrongClassReferenceScope();
    WrongClassReferenceScope(const WrongClassReferenceScope&) = delete;
    WrongClassReferenceScope& operator=(const WrongClassReferenceScope&) = delete;

    const std::vector<WrongClassReference>& GetReferences() const { return m_References; }

private:
    friend void NoteWrongClassReference(const WrongClassReference& reference);
    WrongClassReferenceScope* m_Outer;
    std::vector<WrongClassReference> m_References;
};

void NoteWrongClassReference(const WrongClassReference& reference);
