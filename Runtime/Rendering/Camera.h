#pragma once
// Camera: the behaviour that renders the scene from its transform, into the
// screen or into its target render texture. This holds what the object model
// reads of it: its target texture and its replacement shader; the render
// loops own the rest. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

// Their classes belong to the textures and shaders; until they are built
// the references resolve to the plain object.
class RenderTexture;
class Shader;

class Camera : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Camera, Behaviour, ClassIDType(20), "Camera")
public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Null while the camera renders to the screen; the texture is read from
    // its file when it is not loaded.
    Object* GetTargetTexture() const;
    void SetTargetTexture(int renderTextureInstanceID) { m_TargetTexture.SetInstanceID(renderTextureInstanceID); }
    int GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    // Null when none is set.
    Object* GetReplacementShader() const;
    void SetReplacementShader(int shaderInstanceID, const QueltStr& tag);
    const QueltStr& GetReplacementTag() const { return m_ReplacementTag; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    }

private:
    PPtr<Object> m_TargetTexture;
    // Not stored: set by scripts at run time.
    PPtr<Object> m_ReplacementShader;
    QueltStr m_ReplacementTag;
};
