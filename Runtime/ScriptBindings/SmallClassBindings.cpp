/*
 * Turns script calls into work on native values and converts the results back: key arrays are
 * copied in or built for return, stored integer times and colour bytes become floats, and layer
 * names and IDs go through the tag manager. Gradient calls reach their value through the handle in
 * the managed object. Layer calls look the manager up afresh each time and have an answer ready
 * when it is absent. Spherical-harmonics calls change the caller's value in place.
 */
#include "Runtime/ScriptBindings/SmallClassBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ManagerContext.h"

#include <algorithm>

using ScriptBindings::Utf8;

namespace SmallClassICalls
{
namespace
{
// Raises a null exception when the handle is empty. The dereference at the end relies on that
// raise not returning, so callers can use the reference without a check of their own.
Gradient& GradientOf(ScriptingObjectPtr self)
{
    Gradient* gradient = static_cast<Gradient*>(Scripting::GetNativeHandlePtr(self));
    if (gradient == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *gradient;
}

void LogBindingError(const QueltStr& message)
{
    DebugStringToFile(message.c_str(), 0, "", 0, kLogModeError);
}

// At most eight keys, on the stack: a raise after reading leaks nothing.
template <class Key> struct KeyCopy
{
    Key keys[Gradient::kMaxKeys];
    int count = 0;
};

// A script's key array, copied; false (logged) for null or more than eight.
template <class Key>
bool ReadKeys(ScriptingArrayPtr array, const char* kind, const char* nullMessage, KeyCopy<Key>& out)
{
    // Null has to be ruled out first, because the length is read from the array next.
    if (array == nullptr)
    {
        LogBindingError(nullMessage);
        return false;
    }
    const int64_t length = Scripting::GetArrayLength(array);
    // Compared as 64 bits, before the narrowing to int, and before any copy, since out.keys has
    // room for kMaxKeys elements. Nine keys log "given 9" and leave out.count at 0.
    if (length > Gradient::kMaxKeys)
    {
        LogBindingError(Format("Max number of %s keys is %d (given %d)", kind, int(Gradient::kMaxKeys), int(length)));
        return false;
    }
    out.count = int(length);
    // The stride is the native sizeof(Key), so Key has to match the managed struct byte for byte.
    // An empty array copies nothing and still counts as success, with a count of 0.
    for (int i = 0; i < out.count; ++i)
        out.keys[i] = *static_cast<const Key*>(Scripting::GetArrayElementPtr(array, size_t(i), sizeof(Key)));
    return true;
}
const char kNullColorKeys[] = "SetKeys: Invalid input ColorKey array";
const char kNullAlphaKeys[] = "SetKeys: Invalid input AlphaKey array";

// Null without the manager; the calls then give their defaults.
const TagManager* Tags()
{
    return static_cast<const TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

ScriptingStringPtr NewString(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}
} // namespace

void Gradient_INTERNAL_CALL_Evaluate(ScriptingObjectPtr self, float time, ColorRGBAf* out)
{
    // Evaluation gives colour bytes, so results move in steps of 1/255: a byte of 128 comes out as
    // about 0.50196, not 0.5.
    const ColorRGBA32 c = GradientOf(self).Evaluate(time);
    *out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
ScriptingArrayPtr Gradient_get_colorKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = GradientOf(self);
    // Keeps the loop within kMaxKeys entries whatever count is stored.
    const int count = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().GradientColorKey, sizeof(GradientColorKey), size_t(count));
    // A null array ends the loop at once, and the null is returned to the caller.
    for (int i = 0; array != nullptr && i < count; ++i)
    {
        GradientColorKey& key =
            *static_cast<GradientColorKey*>(Scripting::GetArrayElementPtr(array, size_t(i), sizeof(GradientColorKey)));
        const ColorRGBA32& c = gradient.m_Keys[i];
        // Alpha is fixed at 1 because the alpha byte of m_Keys[i] belongs to alpha key i, which
        // has its own time and is read by Gradient_get_alphaKeys.
        key.color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        // Times are stored as integers with 65535 for time 1, so 32768 reads back as about
        // 0.500008.
        key.time = gradient.m_ColorTimes[i] / 65535.0f;
    }
    return array;
}
ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = GradientOf(self);
    const int count = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().GradientAlphaKey, sizeof(GradientAlphaKey), size_t(count));
    for (int i = 0; array != nullptr && i < count; ++i)
    {
        GradientAlphaKey& key =
            *static_cast<GradientAlphaKey*>(Scripting::GetArrayElementPtr(array, size_t(i), sizeof(GradientAlphaKey)));
        // Takes just the alpha byte of the shared entry; its colour bytes pair with m_ColorTimes
        // instead.
        key.alpha = gradient.m_Keys[i].a / 255.0f;
        key.time = gradient.m_AlphaTimes[i] / 65535.0f;
    }
    return array;
}
void Gradient_set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    KeyCopy<GradientColorKey> colors;
    // The keys are read before the gradient is looked up, so a bad array is logged and dropped
    // even when the handle is empty.
    if (!ReadKeys(keys, "color", kNullColorKeys, colors))
        return;
    GradientOf(self).SetColorKeys(colors.keys, colors.count);
}
void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    KeyCopy<GradientAlphaKey> alphas;
    if (!ReadKeys(keys, "alpha", kNullAlphaKeys, alphas))
        return;
    GradientOf(self).SetAlphaKeys(alphas.keys, alphas.count);
}
void Gradient_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys)
{
    KeyCopy<GradientColorKey> colors;
    KeyCopy<GradientAlphaKey> alphas;
    // Both arrays have to pass before the gradient is touched, so a bad alpha array leaves the
    // colour keys alone too. The test stops at the first failure: when both are bad, only the
    // colour message is logged.
    if (!ReadKeys(colorKeys, "color", kNullColorKeys, colors) || !ReadKeys(alphaKeys, "alpha", kNullAlphaKeys, alphas))
        return;
    GradientOf(self).SetKeys(colors.keys, colors.count, alphas.keys, alphas.count);
}

void Gizmos_INTERNAL_get_color(ColorRGBAf* out)
{
    *out = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* out)
{
    out->SetIdentity();
}

ScriptingStringPtr LayerMask_LayerToName(int layer)
{
    const TagManager* tags = Tags();
    if (tags == nullptr)
        return NewString(QueltStr());
    // The cast turns -1 into 4294967295, so a negative layer is out of range at the top end, just
    // as 32 is.
    return NewString(tags->GetLayerName(uint32_t(layer)));
}
int LayerMask_NameToLayer(ScriptingStringPtr name)
{
    const TagManager* tags = Tags();
    // The fallback is -1 because 0 is the index of a real layer.
    return tags != nullptr ? tags->GetLayerForName(Utf8(name)) : -1;
}

ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = Tags();
    // Without the manager the script gets an empty array, not null.
    const size_t count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    ScriptingClassPtr intClass = Scripting::ClassFromNameInImage(Scripting::GetCoreLibraryImage(), "System", "Int32");
    ScriptingArrayPtr array = Scripting::NewManagedArray(intClass, sizeof(int32_t), count);
    // Unsigned IDs are written bit for bit into Int32 elements, so one above 0x7FFFFFFF looks
    // negative to the script. The uint32_t casts in the calls that take an ID turn it back.
    for (size_t i = 0; array != nullptr && i < count; ++i)
        *static_cast<uint32_t*>(Scripting::GetArrayElementPtr(array, i, sizeof(int32_t))) =
            tags->GetSortingLayerUniqueID(i);
    return array;
}
ScriptingStringPtr SortingLayer_IDToName(int id)
{
    const TagManager* tags = Tags();
    // ID 0 is the default layer and keeps its name without the manager, in step with
    // SortingLayer_IsValid, which then accepts 0 alone.
    if (tags == nullptr)
        return NewString(id == 0 ? QueltStr("Default") : QueltStr("<unknown layer>"));
    return NewString(tags->GetSortingLayerNameFromUniqueID(uint32_t(id)));
}
// The fallback 0 is also the default layer's ID, so the result alone cannot tell the two cases
// apart.
int SortingLayer_NameToID(ScriptingStringPtr name)
{
    const TagManager* tags = Tags();
    return tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(Utf8(name))) : 0;
}
// A layer's value is its position relative to the default layer and can be negative; it is not the
// ID.
int SortingLayer_GetLayerValueFromID(int id)
{
    const TagManager* tags = Tags();
    return tags != nullptr ? tags->GetSortingLayerIndexFromUniqueID(uint32_t(id)) : 0;
}
int SortingLayer_GetLayerValueFromName(ScriptingStringPtr name)
{
    const TagManager* tags = Tags();
    return tags != nullptr ? tags->GetSortingLayerIndexFromName(Utf8(name)) : 0;
}
bool SortingLayer_IsValid(int id)
{
    const TagManager* tags = Tags();
    return tags != nullptr ? tags->IsSortingLayerUniqueIDValid(uint32_t(id)) : id == 0;
}

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}
void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    // Adds to what the value already holds, so a caller who wants this light alone has to clear
    // first.
    sh->AddConstantTerm(*color);
}
void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                                                    SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
} // namespace SmallClassICalls
