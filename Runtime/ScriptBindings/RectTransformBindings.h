#pragma once
// The internal calls of "QueltEngine.RectTransform": the five layout values
// and the computed rectangle, after the self check. Nothing drives a rect
// transform in this player, so the driven-by calls only check the self.
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct Vector2f;
template <class T> class RectT;

namespace RectTransformICalls
{
void INTERNAL_get_rect(ScriptingObjectPtr self, RectT<float>* out);
void INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value);
void INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value);
void INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value);
void INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value);
void INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value);
ScriptingObjectPtr get_drivenByObject(ScriptingObjectPtr self);
void set_drivenByObject(ScriptingObjectPtr self, ScriptingObjectPtr value);
int get_drivenProperties(ScriptingObjectPtr self);
void set_drivenProperties(ScriptingObjectPtr self, int value);
} // namespace RectTransformICalls
