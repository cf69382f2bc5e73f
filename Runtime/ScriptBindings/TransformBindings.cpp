/*
 * Exposes Transform to scripts as free functions that take the scripting object as self. A typical
 * call resolves self to the native Transform, makes one call on it and passes the result through
 * WriteOut or, for object results, through WrapperFor. Vector, quaternion and matrix arguments
 * arrive as pointers that are dereferenced directly, so they must not be null. The functions with
 * logic of their own are LookAt, GetChild, DetachChildren and IsChildOf, which add a fallback, a
 * bounds check, a loop over children and a walk up the parents.
 */
#include "Runtime/ScriptBindings/TransformBindings.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/Transform/Transform.h"

using ScriptBindings::Self;
using ScriptBindings::WriteOut;

namespace TransformICalls
{
namespace
{
// The plain euler-angle property's order.
const math::RotationOrder kScriptEulerOrder = math::RotationOrder(4);
} // namespace

void INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetPosition());
}
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Transform>(self).SetPosition(*value);
}
void INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalPosition());
}
void INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Transform>(self).SetLocalPosition(*value);
}
void INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out)
{
    WriteOut(out, Self<Transform>(self).GetRotation());
}
void INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self<Transform>(self).SetRotationSafe(*value);
}
void INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalRotation());
}
void INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self<Transform>(self).SetLocalRotationSafe(*value);
}
void INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalScale());
}
void INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Transform>(self).SetLocalScale(*value);
}
void INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetWorldScaleLossy());
}
// Reads with the same fixed order that the setter below writes with; angles read in one order and
// written in another would describe a different rotation.
void INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalEulerAngles(kScriptEulerOrder));
}
void INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Transform>(self).SetLocalEulerAngles(*value, kScriptEulerOrder);
}
// The order is cast without a range check, so callers must pass a valid math::RotationOrder value,
// and the same one when writing the angles back.
void INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int order, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalEulerAngles(math::RotationOrder(order)));
}
void INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f* value, int order)
{
    Self<Transform>(self).SetLocalEulerAngles(*value, math::RotationOrder(order));
}
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    WriteOut(out, Self<Transform>(self).GetWorldToLocalMatrix());
}
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    WriteOut(out, Self<Transform>(self).GetLocalToWorldMatrix());
}
void INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).TransformDirection(*in));
}
void INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).InverseTransformDirection(*in));
}
void INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).TransformVector(*in));
}
void INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).InverseTransformVector(*in));
}
void INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).TransformPoint(*in));
}
void INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    WriteOut(out, Self<Transform>(self).InverseTransformPoint(*in));
}
void INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    Self<Transform>(self).RotateAroundSafe(*axis, angle);
}
void INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    Self<Transform>(self).RotateAroundLocalSafe(*axis, angle);
}

// Turns the transform so that its +Z axis points at worldPosition, with worldUp as the up hint. If
// no rotation can be built from the two vectors, it falls back to a plain turn from +Z to the view
// direction, which ignores worldUp.
void INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = Self<Transform>(self);
    Vector3f view = *worldPosition - transform.GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(view, *worldUp, rotation))
    {
        Self<Transform>(self).SetRotationSafe(rotation);
        return;
    }
    const float length = Magnitude(view);
    // A target at, or almost at, the transform's own position gives no direction, so the rotation
    // stays as it was. Written as a negated comparison, the test also catches a NaN length, which
    // length <= 1e-5f would let through.
    if (!(length > 1e-5f))
        return;
    // The from-to rotation works on unit directions: a view of (0, 5, 0) has length 5 and becomes
    // (0, 1, 0).
    view /= length;
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), view);
    MatrixToQuaternion(m, rotation);
    Self<Transform>(self).SetRotationSafe(rotation);
}

ScriptingObjectPtr get_parentInternal(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(Self<Transform>(self).GetParent());
}
// A parent that resolves to null detaches the transform. The world placement is kept, as in
// SetParent with worldPositionStays true, and a refusal by Transform::SetParent is not reported to
// the script.
void set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Self<Transform>(self).SetParent(ScriptBindings::ObjectArgument<Transform>(parent), Transform::kSetParentKeepWorld);
}
void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Self<Transform>(self).SetParent(ScriptBindings::ObjectArgument<Transform>(parent),
                                    worldPositionStays ? Transform::kSetParentKeepWorld
                                                       : Transform::kSetParentKeepLocal);
}
ScriptingObjectPtr get_root(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(&Self<Transform>(self).GetRoot());
}
int get_childCount(ScriptingObjectPtr self)
{
    return Self<Transform>(self).GetChildrenCount();
}
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int index)
{
    Transform& transform = Self<Transform>(self);
    // With three children, indexes 0 to 2 pass. GetChild below relies on the raise not returning
    // here.
    if (index < 0 || index >= transform.GetChildrenCount())
        Scripting::RaiseQueltException("Transform child out of bounds");
    return ScriptBindings::WrapperFor(&transform.GetChild(index));
}

// A child that SetParent refuses stays; the loop moves past it and ends
// when only refused children remain.
void DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = Self<Transform>(self);
    int kept = 0;
    // The count is read again on each pass because a successful detach shrinks the list. With
    // children A, B and C where B refuses, A leaves from index 0, B raises kept to 1, C leaves
    // from index 1, and the loop ends with one child.
    while (transform.GetChildrenCount() > kept)
    {
        Transform& child = transform.GetChild(kept);
        // A child counts as kept only if it is still parented here. If it has left despite the
        // false result, index kept already refers to another child, and advancing would skip that
        // one.
        if (!child.SetParent(nullptr, Transform::kSetParentKeepWorld) && child.GetParent() == &transform)
            ++kept;
    }
}

void SetAsFirstSibling(ScriptingObjectPtr self)
{
    Self<Transform>(self).SetSiblingIndexInternal(0, true);
}
void SetAsLastSibling(ScriptingObjectPtr self)
{
    // This is the largest int, so no child count can exceed it; landing last depends on
    // SetSiblingIndexInternal accepting an index past the end.
    Self<Transform>(self).SetSiblingIndexInternal(2147483647, true);
}
void SetSiblingIndex(ScriptingObjectPtr self, int index)
{
    Self<Transform>(self).SetSiblingIndexInternal(index, true);
}
int GetSiblingIndex(ScriptingObjectPtr self)
{
    return Self<Transform>(self).GetOrder();
}
ScriptingObjectPtr Find(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    Transform& transform = Self<Transform>(self);
    // The named string keeps the UTF-8 buffer alive while FindDescendantByPath reads it through
    // c_str().
    const QueltStr utf8 = ICallString(path).AsUTF8();
    Transform* found = transform.FindDescendantByPath(utf8.c_str(), false);
    return ScriptBindings::WrapperFor(found);
}

// The parent argument is checked before the self object.
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform* ancestor = ScriptBindings::ObjectArgument<Transform>(parent);
    if (ancestor == nullptr)
        Scripting::RaiseNullExceptionObject(parent);
    // The walk starts at self, so a transform counts as a child of itself. For a chain A > B > C,
    // asking C about A visits C, B and A and returns true; asking A about C runs out of parents
    // and returns false.
    for (Transform* t = &Self<Transform>(self); t != nullptr; t = t->GetParent())
    {
        if (t == ancestor)
            return true;
    }
    return false;
}
bool get_hasChanged(ScriptingObjectPtr self)
{
    return Self<Transform>(self).GetChangedFlag();
}
void set_hasChanged(ScriptingObjectPtr self, bool changed)
{
    Self<Transform>(self).SetChangedFlag(changed);
}
} // namespace TransformICalls
