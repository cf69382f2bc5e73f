#include "Runtime/Rendering/Camera.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(Camera, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Camera)

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Camera::~Camera() = default;

Object* Camera::GetTargetTexture() const
{
    return PPtrBase::Dereference(m_TargetTexture.GetInstanceID());
}

Object* Camera::GetReplacementShader() const
{
    return PPtrBase::Dereference(m_ReplacementShader.GetInstanceID());
}

void Camera::SetReplacementShader(int shaderInstanceID, const QueltStr& tag)
{
    m_ReplacementShader.SetInstanceID(shaderInstanceID);
    m_ReplacementTag = tag;
}
