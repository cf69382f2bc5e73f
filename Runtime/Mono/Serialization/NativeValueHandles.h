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

// Registers Init and Cleanup of the four classes, and RectOffset's
// accessors, until generated bindings take them over.
void RegisterNativeValueHandleBindings();
// Whether each of the four classes has "m_Ptr" as its first field; logs
// the ones that do not.
bool CheckNativeValueHandleLayouts();
