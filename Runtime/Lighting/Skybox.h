#pragma once
// Skybox: the component with which a camera's game object overrides the
// scene's skybox material; and the drawing of a skybox material around a
// camera, as six cube faces (a six-pass shader without lighting passes) or
// as a tessellated sphere (once per eligible pass). The two vertex buffers
// are made on first use and kept until ReleaseSkyboxBuffers or until the
// device loses them. Main thread.

#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstddef>
#include <cstdint>

class Camera;
namespace Quelt
{
class Material;
}

class Skybox : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Skybox, Behaviour, ClassID(Skybox), "Skybox")

    Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The resolved material, or null.
    Quelt::Material* GetMaterial() const;
    void SetMaterial(Quelt::Material* material);

    // Draws the material around the camera; nothing for null.
    static void RenderSkybox(Quelt::Material* material, const Camera& camera);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", kSettingFieldFlag);
    }

private:
    PPtr<MaterialReference> m_CustomSkybox;
};

// The skybox a camera draws: its enabled Skybox component's material when
// that resolves, else the render settings' skybox; null for none.
Quelt::Material* GetCameraSkyboxMaterial(const Camera& camera);
// What the camera's render does between its command-buffer events 14 and
// 15: draws its skybox when its clear flags ask for one.
void RenderCameraSkybox(const Camera& camera);
// The camera's clears ask these for its skybox (render settings' class
// set-up and clean-up).
void InstallCameraSkyboxHooks();
void RemoveCameraSkyboxHooks();

// Writes the sun's colour and direction, no vertex lights and a zero probe.
void SetupSkyboxLighting();
// Face f (0 to 5) of the cube with pass f of the material's active subshader.
void DrawSkyboxSixSidedFace(Quelt::Material& material, int face);
// The sphere once for every always, vertex or forward-base pass.
void DrawSkyboxSphere(Quelt::Material& material);
void ReleaseSkyboxBuffers();

// The generated sphere: position and texture coordinate (the same unit
// vector), 1680 triangles.
struct SkyboxSphereVertex
{
    float position[3];
    uint32_t color;
    float texcoord[3];
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "sphere vertices are 28 bytes");
size_t GenerateSkyboxSphere(SkyboxSphereVertex* out, size_t capacity);
const size_t kSkyboxSphereVertexCount = 5040;
