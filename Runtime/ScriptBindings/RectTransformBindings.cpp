/*
 * Forwards managed layout reads and writes to the native rect transform found through the self
 * wrapper. Vectors and the rectangle cross by address: a getter fills the caller's storage and a
 * setter reads the value before it forwards it. The rectangle has a getter and no setter, so it
 * changes through the other values.
 */
#include "Runtime/ScriptBindings/RectTransformBindings.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/Transform/RectTransform.h"

using ScriptBindings::Self;

namespace RectTransformICalls
{
void INTERNAL_get_rect(ScriptingObjectPtr self, RectT<float>* out)
{
    *out = Self<RectTransform>(self).GetRect();
}
void INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Self<RectTransform>(self).GetAnchorMin();
}
// Here and in the other vector setters, value has to point at a real vector, as it is dereferenced
// straight away.
void INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RectTransform>(self).SetAnchorMin(*value);
}
void INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Self<RectTransform>(self).GetAnchorMax();
}
void INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RectTransform>(self).SetAnchorMax(*value);
}
void INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Self<RectTransform>(self).GetAnchoredPosition();
}
void INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RectTransform>(self).SetAnchoredPosition(*value);
}
void INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Self<RectTransform>(self).GetSizeDelta();
}
void INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RectTransform>(self).SetSizeDelta(*value);
}
void INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Self<RectTransform>(self).GetPivot();
}
void INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RectTransform>(self).SetPivot(*value);
}
ScriptingObjectPtr get_drivenByObject(ScriptingObjectPtr self)
{
    // Called for its check alone; the returned reference is dropped.
    Self<RectTransform>(self);
    return nullptr;
}
// The second argument is unnamed because it is not used: whatever is passed, get_drivenByObject
// still answers null.
void set_drivenByObject(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    Self<RectTransform>(self);
}
int get_drivenProperties(ScriptingObjectPtr self)
{
    Self<RectTransform>(self);
    return 0;
}
// The value is dropped, so a later get_drivenProperties still answers 0.
void set_drivenProperties(ScriptingObjectPtr self, int)
{
    Self<RectTransform>(self);
}
} // namespace RectTransformICalls
