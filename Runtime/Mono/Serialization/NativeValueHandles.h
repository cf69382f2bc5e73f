#pragma once
// The managed classes whose objects own one native value: RectOffset (four
// ints), AnimationCurve, Gradient and GUIStyle. Each object's first field
// ("m_Ptr") holds the value's address, set by the constructor's Init call
// and freed by the finaliser's Cleanup call. Any thread that is attached to
// the runtime.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class Gradient;
class GUIStyle;
struct RectOffset;
template <typename T> class AnimationCurveTpl;

namespace Scripting
{
// The first instance field follows the runtime's two-pointer header.
const size_t kNativeHandlePtrOffset = 2 * sizeof(void*);

inline void* GetNativeHandlePtr(ScriptingObjectPtr object)
{
    return object ? *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(object) + kNativeHandlePtrOffset)
                  : nullptr;
}
inline void SetNativeHandlePtr(ScriptingObjectPtr object, void* pointer)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kNativeHandlePtrOffset) = pointer;
}
} // namespace Scripting

// The managed GUIStyle class of the engine assembly, or null.
ScriptingClassPtr GetEngineGUIStyleClass();

// The style records that managed styles own, from their Init (or a copy's)
// to their Cleanup, so that a pointer a script passes back can be checked
// before it is used. Any thread (finalisers run on the runtime's own).
void AddLiveGUIStyleRecord(const GUIStyle* style);
void RemoveLiveGUIStyleRecord(const GUIStyle* style);
bool IsLiveGUIStyleRecord(const void* style);

// Init and Cleanup of the four classes, and RectOffset's accessors;
// registered from the generated tables.
namespace NativeValueICalls
{
void RectOffset_Init(ScriptingObjectPtr self);
void RectOffset_Cleanup(ScriptingObjectPtr self);
int RectOffset_get_left(ScriptingObjectPtr self);
int RectOffset_get_right(ScriptingObjectPtr self);
int RectOffset_get_top(ScriptingObjectPtr self);
int RectOffset_get_bottom(ScriptingObjectPtr self);
void RectOffset_set_left(ScriptingObjectPtr self, int value);
void RectOffset_set_right(ScriptingObjectPtr self, int value);
void RectOffset_set_top(ScriptingObjectPtr self, int value);
void RectOffset_set_bottom(ScriptingObjectPtr self, int value);
void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurve_Cleanup(ScriptingObjectPtr self);
void Gradient_Init(ScriptingObjectPtr self);
void Gradient_Cleanup(ScriptingObjectPtr self);
void GUIStyle_Init(ScriptingObjectPtr self);
void GUIStyle_Cleanup(ScriptingObjectPtr self);
} // namespace NativeValueICalls
// Whether each of the four classes has "m_Ptr" as its first field; logs
// the ones that do not.
bool CheckNativeValueHandleLayouts();
