/*
 * Holds the currently installed asset and texture services and the default implementations used
 * when none are installed. Callers go through the two getters, which dereference a pointer that
 * the setters never leave null. The defaults report nothing found or do nothing.
 */
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"

namespace ShaderLang
{
namespace
{
ShaderAssetServices g_DefaultAssetServices;
RenderTextureServices g_DefaultTextureServices;
// Starts at the default and is only replaced by a non-null pointer, so the getter needs no check.
ShaderAssetServices* g_AssetServices = &g_DefaultAssetServices;
RenderTextureServices* g_TextureServices = &g_DefaultTextureServices;
} // namespace

RuntimeShader* ShaderAssetServices::FindShader(const QueltStr&, ShaderDependencyList*, bool, ShaderErrorList*,
                                               bool& outFound)
{
    // Written even on failure, so the caller never reads a stale flag beside the null result.
    outFound = false;
    return nullptr;
}
bool ShaderAssetServices::GetSubProgramData(const Shader*, int, const uint8_t*& outBegin, const uint8_t*& outEnd)
{
    // Both ends are cleared, which leaves an empty range rather than the caller's old pointers.
    outBegin = outEnd = nullptr;
    return false;
}
QueltStr ShaderAssetServices::GetShaderName(const Shader* asset)
{
    return asset == nullptr ? "<unknown shader>" : "";
}
int ShaderAssetServices::GetInstanceID(const Shader*)
{
    return 0;
}
bool ShaderAssetServices::IsPersistent(const Shader*)
{
    return false;
}
const RuntimeShader* ShaderAssetServices::GetErrorShader()
{
    return nullptr;
}
void ShaderAssetServices::AddPendingRevalidation(const void*) {}
void ShaderAssetServices::AddPendingSetToDefault(const void*) {}

bool RenderTextureServices::GetCurrentCamera(GrabCamera&)
{
    return false;
}
RenderTexture* RenderTextureServices::GetTempBuffer(int, int, int, int, uint32_t, int, int)
{
    return nullptr;
}
void RenderTextureServices::ReleaseTempBuffer(RenderTexture*) {}
void RenderTextureServices::SetName(RenderTexture*, const char*) {}
void RenderTextureServices::GrabPixels(RenderTexture*, int, int, int, int) {}
void RenderTextureServices::CorrectVerticalTexelSize(RenderTexture*, bool) {}
void RenderTextureServices::SetFilterMode(RenderTexture*, int) {}
void RenderTextureServices::SetGlobalProperty(RenderTexture*, int, ShaderPassContext&) {}

// Only the pointer is stored, so the installed object must outlive its use here. The returned
// pointer is never null: the first call returns the default's address, and passing that back later
// reinstates it.
ShaderAssetServices* SetShaderAssetServices(ShaderAssetServices* services)
{
    ShaderAssetServices* previous = g_AssetServices;
    g_AssetServices = services != nullptr ? services : &g_DefaultAssetServices;
    return previous;
}
ShaderAssetServices& GetShaderAssetServices()
{
    return *g_AssetServices;
}
// Works as the asset setter does, on its own pointer, so either service can be swapped without
// touching the other.
RenderTextureServices* SetRenderTextureServices(RenderTextureServices* services)
{
    RenderTextureServices* previous = g_TextureServices;
    g_TextureServices = services != nullptr ? services : &g_DefaultTextureServices;
    return previous;
}
RenderTextureServices& GetRenderTextureServices()
{
    return *g_TextureServices;
}
} // namespace ShaderLang
