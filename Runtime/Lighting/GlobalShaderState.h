#pragma once
// Writes to the global shader state by name: the built-in vectors of the
// current device (nothing without a device) and the keywords of the shared
// pass context (made on first use). Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

class CachedShaderKeyword;
struct ShaderPassContext;

void SetBuiltinVectorByName(const char* name, const Vector4f& value);
// The value of a built-in vector; zero without a device or for an unknown name.
Vector4f GetBuiltinVectorByName(const char* name);
void SetBuiltinMatrixByName(const char* name, const Matrix4x4f& value);
// The value of a built-in matrix; identity without a device or for an
// unknown name.
Matrix4x4f GetBuiltinMatrixByName(const char* name);
void SetKeywordByName(ShaderPassContext& context, const char* keyword, bool enabled);
// The same for a name whose index is kept (set every frame).
void SetKeyword(ShaderPassContext& context, const CachedShaderKeyword& keyword, bool enabled);
bool IsKeywordEnabledByName(const ShaderPassContext& context, const char* keyword);
