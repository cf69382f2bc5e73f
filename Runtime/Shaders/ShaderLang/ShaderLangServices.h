#pragma once
// What the shader language runtime needs of the layers that own shader
// assets, render textures and cameras. Those layers install their services
// at start-up; until then every call gives the harmless answer (no shader,
// no camera, no texture). Main thread.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <vector>

class Shader;
class RenderTexture;
class ShaderErrorList;
struct ShaderPassContext;

namespace ShaderLang
{
class RuntimeShader;

// The instance IDs of the shaders a shader asset depends on.
typedef std::vector<int> ShaderDependencyList;

// Shader assets: lookups by name, their compiled records, the error shader
// and the lists of shaders to fix at the end of the frame.
class ShaderAssetServices
{
public:
    virtual ~ShaderAssetServices() {}

    // The runtime form of a shader found by name (null when it has none);
    // outFound says whether a shader of that name exists at all. The lookup
    // may add the shader to the dependency list.
    virtual RuntimeShader* FindShader(const QueltStr& name, ShaderDependencyList* dependencies, bool baked,
                                      ShaderErrorList* errors, bool& outFound);
    // Record `index` of the asset's unpacked sub-program blob; false when the
    // asset has no such record.
    virtual bool GetSubProgramData(const Shader* asset, int index, const uint8_t*& outBegin, const uint8_t*& outEnd);
    // The name messages print: the object name, else the parsed name.
    virtual QueltStr GetShaderName(const Shader* asset);
    virtual int GetInstanceID(const Shader* asset);
    // Loaded from a file.
    virtual bool IsPersistent(const Shader* asset);
    // The built-in error shader's runtime form; null before it is loaded.
    virtual const RuntimeShader* GetErrorShader();
    virtual void AddPendingRevalidation(const void* owner);
    virtual void AddPendingSetToDefault(const void* owner);
};

// The camera that is rendering, as grab passes see it.
struct GrabCamera
{
    // The camera's pixel rectangle and the rectangle being rendered into.
    Rectf cameraRect;
    Rectf renderRect;
    bool hdr = false;
    // The active render texture's size; 0 when rendering to the screen.
    int activeTargetWidth = 0;
    int activeTargetHeight = 0;
};

// Temporary render textures and the current camera.
class RenderTextureServices
{
public:
    virtual ~RenderTextureServices() {}

    // False when no camera renders.
    virtual bool GetCurrentCamera(GrabCamera& outCamera);
    // A pooled temporary render texture, or null.
    virtual RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int format, uint32_t flags,
                                         int readWrite, int samples);
    virtual void ReleaseTempBuffer(RenderTexture* texture);
    virtual void SetName(RenderTexture* texture, const char* name);
    // Copies that rectangle of the current target into the texture.
    virtual void GrabPixels(RenderTexture* texture, int x, int y, int width, int height);
    virtual void CorrectVerticalTexelSize(RenderTexture* texture, bool flipped);
    virtual void SetFilterMode(RenderTexture* texture, int mode);
    virtual void SetGlobalProperty(RenderTexture* texture, int nameIndex, ShaderPassContext& context);
};

// Installs a service (null restores the default) and returns the previous.
ShaderAssetServices* SetShaderAssetServices(ShaderAssetServices* services);
ShaderAssetServices& GetShaderAssetServices();
RenderTextureServices* SetRenderTextureServices(RenderTextureServices* services);
RenderTextureServices& GetRenderTextureServices();
} // namespace ShaderLang
