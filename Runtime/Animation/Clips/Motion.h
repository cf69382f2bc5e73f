#pragma once
// Motion: the abstract base of what an animator can play (clips, blend
// trees). It links the motion with the objects that use it, which it tells
// of a change (kDidModifyMotion) and of its destruction (kDidDeleteMotion).
// Stored exactly as a NamedObject. Main thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Transform/UserList.h"

class Motion : public NamedObject
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Motion, NamedObject, ClassID(Motion), "Motion")
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Motion() override;

    void MainThreadCleanup() override;

    virtual float GetDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetEffectiveSpeed() = 0;
    virtual bool HasHumanCurves() const = 0;
    virtual bool HasLoopTime() = 0;
    virtual bool IsLegacy() const = 0;
    virtual void AddUser(UserList& other) { m_Users.AddUser(other); }

    UserList& GetUserList() { return m_Users; }

protected:
    UserList m_Users;
};
