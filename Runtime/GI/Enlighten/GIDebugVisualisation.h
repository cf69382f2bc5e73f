#pragma once
// The GI debug view's state: which renderer (or terrain) of the scene's GI
// mapping is shown, the GI texture type, and the automatic cycle through
// the mapping's renderers that scripts start, pause and stop. One per
// process, made at start-up. Main thread (camera rendering and scripts).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Lighting/IEnlighten.h"

class EnlightenSceneMapping;
class Object;
class Texture2D;
namespace Quelt
{
class Material;
}

// The corner texture's size on a screen of sw x sh for a texture of tw x th
// (the frame goes one pixel round it at (4, 4)).
void ComputeGIDebugTextureRect(int screenWidth, int screenHeight, int textureWidth, int textureHeight, int& width,
                               int& height);

class GIDebugVisualisation : public IGIDebugVisualisation
{
public:
    struct Instance
    {
        int rendererID = 0;
        Hash128 systemHash;
    };

    GIDebugVisualisation() = default;
    // Destroys the texture and the materials it made.
    ~GIDebugVisualisation() override;
    GIDebugVisualisation(const GIDebugVisualisation&) = delete;
    GIDebugVisualisation& operator=(const GIDebugVisualisation&) = delete;

    void SetCycleMode(bool on) override;
    bool GetCycleMode() const override { return m_CycleMode; }
    void SetPaused(bool paused) override { m_Paused = paused; }
    bool GetPaused() const override { return m_Paused; }
    int GetTexType() const override { return m_TexType; }
    void SetTexType(int type) override { m_TexType = type; }
    void CycleSkipInstances(int count) override;
    void CycleSkipSystems(int count) override;
    void ClearGIDebugTexture() override;
    // RenderGIDebugVisualisation: while the world plays and the GI runtime
    // manager exists, steps the cycle, refreshes the texture when its key
    // changed and draws for the selected renderer or terrain.
    void Render() override;
    // The drawing alone, for the texture and object given (either null draws
    // nothing).
    void DrawForObject(Texture2D* texture, Object* object, int texType);

    // The mapping's renderers in order, a terrain once (at its first
    // system's first renderer), each with its system's input hash.
    static void BuildInstanceList(const EnlightenSceneMapping& mapping, dynamic_array<Instance>& out);
    // The automatic step of a rendered frame: when cycling, not paused and
    // past the next cycle time.
    void AdvanceCycle(double now);

    int GetSelectedRenderer() const { return m_Renderer; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    int GetIndex() const { return m_Index; }
    void SetCycleIntervalForTests(float seconds) { m_CycleInterval = seconds; }
    // The texture held, or null.
    Texture2D* GetTexture() const;
    // The frame (and outline), texture and UV-layout materials; made on
    // first use from their shaders, null while a shader is missing.
    Quelt::Material* GetFrameMaterial();
    Quelt::Material* GetTextureMaterial();
    Quelt::Material* GetUVLayoutMaterial();

private:
    void Select(const dynamic_array<Instance>& list, int index);
    bool CurrentInstances(dynamic_array<Instance>& out) const;
    Quelt::Material* GetMaterial(int& id, const char* shaderName);
    void DrawBoundsOutline(const Vector3f& centre, const Vector3f& extent);
    void DrawUVLayout(Object& object);

    int m_Renderer = 0;
    int m_TexType = 3;
    Hash128 m_SystemHash;
    Hash128 m_TextureHash;
    int m_TextureID = 0;
    int m_FilterMode = 0;
    bool m_CycleMode = false;
    bool m_Paused = false;
    int m_Index = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0.0;
    int m_FrameMaterialID = 0;
    int m_TextureMaterialID = 0;
    int m_UVLayoutMaterialID = 0;
};

bool HasGIDebugVisualisation();
GIDebugVisualisation* GetGIDebugVisualisation();
