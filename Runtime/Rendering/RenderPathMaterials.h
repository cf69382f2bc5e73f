#pragma once
// The built-in materials of the deferred paths (deferred shading, deferred
// reflections, legacy deferred lighting), made once from the graphics
// settings' shaders and kept for the life of the process. The graphics
// settings live in the player, above the rendering core, so the player
// installs the services that turn a setting into a material. Main thread.

namespace Quelt
{
class Material;
}

enum RenderPathMaterialType
{
    kRenderPathDeferredShading = 0,
    kRenderPathDeferredReflections = 1,
    kRenderPathLegacyDeferred = 2,
    kRenderPathMaterialTypeCount = 3,
};

struct RenderPathMaterialServices
{
    // Makes or updates the cached material of the type's shader (the
    // cache stays as it is when the shader is missing or has too few
    // passes).
    void (*setupMaterial)(int type, Quelt::Material*& cached, int requiredPasses) = nullptr;
    // The setting's mode (0 disabled); 1 without a reader.
    int (*shaderMode)(int type) = nullptr;
};
void SetRenderPathMaterialServices(const RenderPathMaterialServices& services);
const RenderPathMaterialServices& GetRenderPathMaterialServices();

// The type's material, made or brought up to date with its setting; null
// while the setting has no usable shader.
Quelt::Material* GetRenderPathMaterial(int type, int requiredPasses);
int GetRenderPathShaderMode(int type);
// Destroys the cached materials (shut-down and tests).
void ReleaseRenderPathMaterials();
