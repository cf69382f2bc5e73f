/*
 * Mirrors a component's colour, size, position and layer into a manager record found by handle.
 * AddToManager obtains the handle and RemoveFromManager gives it up; in between, setters, loads
 * and transform messages all go through UpdateHaloRecord, which rewrites the whole record.
 */
#include "Runtime/Lighting/Halo.h"

#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

QUELT_REGISTER_CORE_CLASS(Halo, &Halo::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Halo)
QUELT_REGISTER_CORE_CLASS(HaloLayer, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void Halo::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Halo), kTransformChanged, &Halo::TransformChangedHandler,
                                              kMessageParameterInt);
}

void Halo::TransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->UpdateHaloRecord();
}

void Halo::UpdateHaloRecord()
{
    // Handle 0 means no record, as the manager's handles start at 1.
    if (m_Handle == 0)
        return;
    const Transform* transform = QueryComponent<Transform>();
    const Quelt::GameObject* owner = GetGameObjectPtr();
    // Masking with 31 keeps the shift within 32 bits: layer 5 gives 32.
    GetHaloManager().UpdateHalo(m_Handle, transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0), m_Color,
                                m_Size, owner != nullptr ? 1u << (owner->GetLayer() & 31) : 1u);
}

void Halo::AddToManager()
{
    m_Handle = GetHaloManager().AddHalo();
    UpdateHaloRecord();
}

void Halo::RemoveFromManager()
{
    GetHaloManager().DeleteHalo(m_Handle);
    m_Handle = 0;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Transfer writes the fields without the setters, so loaded values must be pushed to the
    // record here.
    if ((int(mode) & 1) == 0 && m_Handle != 0)
        UpdateHaloRecord();
    EnsureHaloMaterial();
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}
