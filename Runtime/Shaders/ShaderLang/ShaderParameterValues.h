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

class ShaderPropertySheet;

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

// Either sheet may be null.
float GetFloatValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                const ShaderPropertySheet* second, const BuiltinShaderParamValues& builtins,
                                ShaderParamSource& outSource);
const Vector4f& GetVectorValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                           const ShaderPropertySheet* second, const BuiltinShaderParamValues& builtins,
                                           ShaderParamSource& outSource);
const Matrix4x4f& GetMatrixValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                             const ShaderPropertySheet* second,
                                             const BuiltinShaderParamValues& builtins, ShaderParamSource& outSource);
// A stored 0 counts as no buffer; there are no built-in buffers.
ComputeBufferID GetBufferValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                           const ShaderPropertySheet* second, ShaderParamSource& outSource);
// The texture entry for a parameter of that dimension (kTexDimAny takes
// any): a sheet's texture when it holds one that fits, else the built-in
// entry its default texture names, else the dimension's default. Null for a
// parameter without a name and for a built-in entry that does not fit.
const BuiltinTexEntry* GetTextureValueForParameter(FastPropertyName name, int dimension,
                                                   const ShaderPropertySheet* first,
                                                   const ShaderPropertySheet* second,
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
