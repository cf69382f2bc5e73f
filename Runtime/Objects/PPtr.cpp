/*
 * Turns instance IDs into objects and judges whether an object's class fits the field that refers
 * to it. A lookup tries the live objects first and asks the persistent manager only for what is
 * not live. Class mismatches surface in two ways: a dereference logs its own error once per object
 * and field class, while a reference read from a file goes to the innermost scope of the current
 * thread, or to the log when there is none. In both cases the reference reads as null.
 */
#include "Runtime/Objects/PPtr.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace
{
// Head of this thread's chain of scopes, linked through m_Outer. Being per thread, it needs no
// lock, and a read on one thread cannot add to another thread's scope.
thread_local WrongClassReferenceScope* tInnermostScope = nullptr;

const char* ClassNameOf(int classID)
{
    const char* name = classID >= 0 ? Object::ClassIDToString(classID) : nullptr;
    // An unknown class becomes "Object", so callers get a non-empty name they can print and index.
    return name != nullptr && name[0] != '\0' ? name : "Object";
}

const char* ArticleOf(const char* name)
{
    // Tests the capital first letter: "Object" takes "an", "TestBaseObject" takes "a". The name
    // must not be empty, since strchr also matches the terminating zero.
    return std::strchr("AEIOU", name[0]) != nullptr ? "an" : "a";
}

// A wrong-class object is named once per field class: a script or an update
// that follows the reference every frame would flood the log.
bool FirstDereferenceOfWrongClass(int instanceID, int classID)
{
    static std::mutex mutex;
    static std::set<std::pair<int, int>> reported;
    std::lock_guard<std::mutex> lock(mutex);
    // Bounds the memory at 4096 pairs. After a clear, a pair reported earlier is logged once more.
    if (reported.size() >= 4096)
        reported.clear();
    return reported.insert({instanceID, classID}).second;
}
} // namespace

namespace
{
inline Object* Resolve(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    // Negative IDs end as null in there without reaching the persistent manager.
    return ReadObjectFromPersistentManager(instanceID);
}

// Kept out of line so that the common path (an object of the field's class)
// saves no registers for the report.
[[gnu::noinline, gnu::cold]] Object* CheckedOfOtherClass(Object* object, int instanceID, int actual, int classID)
{
    // The caller has already ruled out the same class and subclasses, so this lets through just
    // the classes that have no registration to judge by.
    if (ClassMayStandFor(actual, classID))
        return object;
    if (FirstDereferenceOfWrongClass(instanceID, classID))
        ErrorStringObject(Format("A reference to the %s '%s' (instance ID %d) is used as %s %s: it reads as null.",
                                 ClassNameOf(actual), object->GetName(), instanceID, ArticleOf(ClassNameOf(classID)),
                                 ClassNameOf(classID))
                              .c_str(),
                          instanceID);
    return nullptr;
}
} // namespace

Object* PPtrBase::Dereference(int instanceID)
{
    return Resolve(instanceID);
}

// PPtr<T>::Get casts the result statically to T, so a registered class that does not derive from
// the field's must be turned into null here.
Object* PPtrBase::DereferenceOfClass(int instanceID, int classID)
{
    Object* object = Resolve(instanceID);
    if (object == nullptr)
        return nullptr;
    const int actual = object->GetClassID();
    // The equality test comes first because it spares the common case the derived-from lookup.
    if (actual == classID || Object::IsDerivedFromClassID(actual, classID))
        return object;
    return CheckedOfOtherClass(object, instanceID, actual, classID);
}

int GetReferencedClassID(int instanceID)
{
    if (instanceID == 0)
        return -1;
    if (Object* object = Object::IDToPointerNoThreadCheck(instanceID))
        return object->GetClassID();
    // Asks for the stored class only, so the object need not be loaded to learn it.
    return instanceID > 0 ? GetPersistentManager().GetStoredClassID(instanceID) : -1;
}

bool ClassMayStandFor(int targetClassID, int fieldClassID)
{
    if (targetClassID < 0 || targetClassID == fieldClassID || Object::IsDerivedFromClassID(targetClassID, fieldClassID))
        return true;
    return Object::ClassIDToRTTI(targetClassID) == nullptr || Object::ClassIDToRTTI(fieldClassID) == nullptr;
}

// Scopes must end in the reverse order of their creation and on the same thread, because the
// destructor puts back the outer scope saved here.
WrongClassReferenceScope::WrongClassReferenceScope() : m_Outer(tInnermostScope)
{
    tInnermostScope = this;
}

WrongClassReferenceScope::~WrongClassReferenceScope()
{
    tInnermostScope = m_Outer;
}

void NoteWrongClassReference(const WrongClassReference& reference)
{
    if (tInnermostScope != nullptr)
    {
        // Only the innermost scope receives the reference; outer ones are not told.
        tInnermostScope->m_References.push_back(reference);
        return;
    }
    const char* target = ClassNameOf(reference.targetClassID);
    const char* field = ClassNameOf(reference.fieldClassID);
    ErrorString(Format("A stored reference names %s %s where %s %s belongs: it reads as null.", ArticleOf(target),
                       target, ArticleOf(field), field)
                    .c_str());
}

Object* ReadObjectFromPersistentManager(int instanceID)
{
    // Runtime (negative) IDs have no file to come from.
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentManager().ReadObject(instanceID);
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool lock)
{
    // Without the lock this is an ordinary dereference, which may load the object. With it, only
    // live and partially loaded objects are looked up.
    if (!lock)
        return PPtrBase::Dereference(instanceID);
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    if (object != nullptr)
        return object;
    return GetPersistentManager().FindPartiallyLoadedObject(instanceID);
}

Object* ResolveInstanceID(int instanceID, bool threadSafe)
{
    // The manager gets the ID as it is, zero and negative ones included.
    if (threadSafe)
        return GetPersistentManager().FindOrLoadObjectThreadSafe(instanceID);
    return PPtrBase::Dereference(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    return GetPersistentManager().IsStoredObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out)
{
    GetPersistentManager().InstanceIDToLocalIdentifier(instanceID, out);
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID)
{
    GetPersistentManager().LocalIdentifierToInstanceID(identifier, outInstanceID);
}
