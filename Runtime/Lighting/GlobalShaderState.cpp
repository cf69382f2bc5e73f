/*
 * Reads and writes built-in shader parameters by name in the current device's value tables, and
 * switches keywords in a pass context handed in by the caller. The parameter functions share one
 * pattern: prepare the name table, check for a device, turn the name into an index, then touch
 * that slot. The keyword functions reduce a name or a cached keyword to an index first.
 */
#include "Runtime/Lighting/GlobalShaderState.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

void SetBuiltinVectorByName(const char* name, const Vector4f& value)
{
    int index = -1;
    InitBuiltinParamNames();
    // The device test comes first, so GetGfxDevice is not reached without one. The lookup fills
    // index, and -1 is not used as a subscript because a failed lookup ends the condition.
    if (IsGfxDeviceCreated() && IsBuiltinVectorParam(name, index))
        GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
}

Vector4f GetBuiltinVectorByName(const char* name)
{
    int index = -1;
    InitBuiltinParamNames();
    if (IsGfxDeviceCreated() && IsBuiltinVectorParam(name, index))
        return GetGfxDevice().GetBuiltinParamValues().vectors[index];
    return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void SetBuiltinMatrixByName(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    InitBuiltinParamNames();
    if (IsGfxDeviceCreated() && IsBuiltinMatrixParam(name, index))
        GetGfxDevice().GetBuiltinParamValues().matrices[index] = value;
}

Matrix4x4f GetBuiltinMatrixByName(const char* name)
{
    int index = -1;
    InitBuiltinParamNames();
    if (IsGfxDeviceCreated() && IsBuiltinMatrixParam(name, index))
        return GetGfxDevice().GetBuiltinParamValues().matrices[index];
    return Matrix4x4f::identity;
}

namespace
{
void SetKeywordIndex(ShaderPassContext& context, int index, bool enabled)
{
    if (enabled)
        context.keywords.Enable(index);
    else
        context.keywords.Disable(index);
}
} // namespace

void SetKeywordByName(ShaderPassContext& context, const char* keyword, bool enabled)
{
    SetKeywordIndex(context, GetOrCreateShaderKeyword(keyword), enabled);
}

void SetKeyword(ShaderPassContext& context, const CachedShaderKeyword& keyword, bool enabled)
{
    SetKeywordIndex(context, keyword.Get(), enabled);
}

bool IsKeywordEnabledByName(const ShaderPassContext& context, const char* keyword)
{
    // Even this query goes through get-or-create, so the context is const but the keyword table
    // may gain a name.
    return context.keywords.IsEnabled(GetOrCreateShaderKeyword(keyword));
}
