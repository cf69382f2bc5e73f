/*
 * Empties the motion's user list on main-thread cleanup, before the base's, and on destruction.
 */
#include "Runtime/Animation/Clips/Motion.h"

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}

Motion::~Motion()
{
    m_Users.Clear();
}

void Motion::MainThreadCleanup()
{
    m_Users.Clear();
    NamedObject::MainThreadCleanup();
}
