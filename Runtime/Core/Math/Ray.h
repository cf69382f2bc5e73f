#pragma once
// A ray by origin and direction (not necessarily of unit length). Plain
// value type, any thread.

#include "Runtime/Core/Math/Vector3f.h"

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};
