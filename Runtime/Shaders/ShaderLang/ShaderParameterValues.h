#pragma once
// How a GPU program parameter finds its value: a built-in name reads the
// device's built-in block, any other name the first property sheet (the
// material's or the renderer's), then the second (the global properties),
// else a default. Each lookup says where the value came from, so that
// recorded streams can be refreshed later. Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace ShaderLang
{
enum ShaderParamOrigin
{
    kParamFromFirstSheet = 0,
    kParamFromSecondSheet = 1,
    kParamFromBuiltin = 2,
    kParamWithoutName = 3,
    kParamFromDefault = 4,
};

// The origin, and the value's byte offset in its sheet or the built-in
// number (-1 for the defaults).
struct ShaderParamSource
{
    int origin;
    int offset;
};

// Either sheet may be null. The float, vector and matrix lookups are inline
// (below): every parameter of every draw comes here.

// A stored 0 counts as no buffer; there are no built-in buffers.
ComputeBufferID GetBufferValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                           const ShaderPropertySheet* second, ShaderParamSource& outSource);
// The texture entry for a parameter of that dimension (kTexDimAny takes
// any): a sheet's texture when it holds one that fits, else the built-in
// entry its default texture names, else the dimension's default. A built-in
// name takes its entry when GetBuiltinTextureEntry gives it, else the
// dimension's default too; a parameter without a name takes the default.
// Never null.
const BuiltinTexEntry* GetTextureValueForParameter(FastPropertyName name, int dimension,
                                                   const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                                   const BuiltinShaderParamValues& builtins,
                                                   ShaderParamSource& outSource);
// Built-in entry n when it holds a texture of the dimension (or any is
// asked for), else null.
const BuiltinTexEntry* GetBuiltinTextureEntry(const BuiltinShaderParamValues& builtins, int number, int dimension);
// Register, sampler and the entry's texture, or the default texture of the
// entry's dimension when it holds none.
GfxTextureBinding MakeTextureBinding(const BuiltinTexEntry& entry, int registerIndex, int samplerIndex);
} // namespace ShaderLang

// The default texture binding of each dimension, used where a texture
// property holds no texture. The texture layer installs the real ones once
// its built-in textures exist; until then each has no texture.
typedef const BuiltinTexEntry& (*DefaultTextureBindingFunction)(int dimension);
void SetDefaultTextureBindingFunction(DefaultTextureBindingFunction function);
const BuiltinTexEntry& DefaultTextureBindingFor(int dimension);

namespace ShaderLang
{
namespace Detail
{
// The stored value of a non-built-in name in the first sheet that holds it,
// else the default.
template <class T>
inline __attribute__((always_inline)) const T&
FindParameterValue(FastPropertyName name, ShaderPropertyType type, const ShaderPropertySheet* first,
                   const ShaderPropertySheet* second, const T& defaultValue, ShaderParamSource& outSource)
{
    if (first != nullptr)
    {
        const int offset = first->FindPropertyOffset(name, type);
        if (offset >= 0)
        {
            outSource = ShaderParamSource{kParamFromFirstSheet, offset};
            return first->GetValueAt<T>(offset);
        }
    }
    if (second != nullptr)
    {
        const int offset = second->FindPropertyOffset(name, type);
        if (offset >= 0)
        {
            outSource = ShaderParamSource{kParamFromSecondSheet, offset};
            return second->GetValueAt<T>(offset);
        }
    }
    outSource = ShaderParamSource{kParamFromDefault, -1};
    return defaultValue;
}

// A name without a value of this kind: no name, or a built-in of another
// kind (whose number could lie beyond this kind's table).
template <class T> const T& NoParameterValue(FastPropertyName name, const T& defaultValue, ShaderParamSource& outSource)
{
    outSource = name.IsValid() ? ShaderParamSource{kParamFromDefault, -1} : ShaderParamSource{kParamWithoutName, -1};
    return defaultValue;
}

inline const Vector4f& ZeroVector()
{
    static const Vector4f zero;
    return zero;
}
} // namespace Detail

inline __attribute__((always_inline)) const Vector4f&
GetVectorValueForParameter(FastPropertyName name, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                           const BuiltinShaderParamValues& builtins, ShaderParamSource& outSource)
{
    if (!name.IsBuiltin())
        return name.IsValid()
                   ? Detail::FindParameterValue(name, kShaderPropVector, first, second, Detail::ZeroVector(), outSource)
                   : Detail::NoParameterValue(name, Detail::ZeroVector(), outSource);
    if (name.Kind() != kPropertyNameBuiltinVector)
        return Detail::NoParameterValue(name, Detail::ZeroVector(), outSource);
    outSource = ShaderParamSource{kParamFromBuiltin, name.Number()};
    return builtins.vectors[name.Number()];
}

inline __attribute__((always_inline)) float
GetFloatValueForParameter(FastPropertyName name, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                          const BuiltinShaderParamValues& builtins, ShaderParamSource& outSource)
{
    static const float zero = 0.0f;
    if (!name.IsBuiltin())
        return name.IsValid() ? Detail::FindParameterValue(name, kShaderPropFloat, first, second, zero, outSource)
                              : Detail::NoParameterValue(name, zero, outSource);
    // The x of the built-in vector.
    return GetVectorValueForParameter(name, first, second, builtins, outSource).x;
}

inline const Matrix4x4f& GetMatrixValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                                    const ShaderPropertySheet* second,
                                                    const BuiltinShaderParamValues& builtins,
                                                    ShaderParamSource& outSource)
{
    if (!name.IsBuiltin())
        return name.IsValid()
                   ? Detail::FindParameterValue(name, kShaderPropMatrix, first, second, Matrix4x4f::identity, outSource)
                   : Detail::NoParameterValue(name, Matrix4x4f::identity, outSource);
    if (name.Kind() != kPropertyNameBuiltinMatrix)
        return Detail::NoParameterValue(name, Matrix4x4f::identity, outSource);
    outSource = ShaderParamSource{kParamFromBuiltin, name.Number()};
    return builtins.matrices[name.Number()];
}
} // namespace ShaderLang
