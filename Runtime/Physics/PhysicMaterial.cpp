/*
 * Keeps friction, bounciness and combine modes in fields and mirrors them into a kit material.
 * Loading and Reset change only the fields; AwakeFromLoad then makes the kit material if there is
 * none and pushes every field to it. Setters store first and forward the value only when a kit
 * material exists, so a material without one still works as plain data. When the material is the
 * manager's resolved default, its values also go to the shared default kit material.
 * GetInstantiatedPhysicMaterial builds an owner's copy through the same getters, setters and
 * awakening.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

namespace
{
// The argument order matters for NaN: the comparison in max is false, so it returns its first
// argument and the result is 0.
float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// A value from a file that is no number at all: the default and an error.
void RefuseNonFinite(float& value, float fallback, const char* field, const PhysicMaterial& material)
{
    if (std::isfinite(value))
        return;
    ErrorStringObject(Format("Physics material %s cannot have %s = %f", material.GetName(), field, value).c_str(),
                      material.GetInstanceID());
    value = fallback;
}
} // namespace

// For 0 to 3 the mapping is its own inverse, so setters and getters share it: script 1 is stored
// as 2, and reading 2 gives 1 again.
int ConvertCombineMode(int mode)
{
    switch (mode)
    {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_FrictionCombine(0), m_BounceCombine(0), m_DynamicFriction(0.6f),
      m_StaticFriction(0.6f), m_Bounciness(0.0f), m_KitMaterial(nullptr), m_OwnerInstanceID(0)
{
}

PhysicMaterial::~PhysicMaterial()
{
    // Does nothing if MainThreadCleanup already ran, because the release nulls the pointer.
    ReleaseKitMaterial();
}

void PhysicMaterial::InitializeClass()
{
    RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness");
}

// Leaves the kit material and the owner ID alone; an existing kit material keeps its old values
// until the next awakening.
void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
}

template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The order of these calls is the binary layout. The five values take four bytes each, so in a
    // written material dynamicFriction starts 20 bytes from the end and bounciness 12.
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 2048);
    transfer.Transfer(m_StaticFriction, "staticFriction", 2048);
    transfer.Transfer(m_Bounciness, "bounciness", 2048);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    if (transfer.IsReading())
    {
        // Values are taken as stored, except what is no number: NaN would
        // reach the solver through every contact of the material.
        RefuseNonFinite(m_DynamicFriction, 0.6f, "dynamicFriction", *this);
        RefuseNonFinite(m_StaticFriction, 0.6f, "staticFriction", *this);
        RefuseNonFinite(m_Bounciness, 0.0f, "bounciness", *this);
    }
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleaseKitMaterial();
    NamedObject::MainThreadCleanup();
}

bool PhysicMaterial::IsResolvedDefault() const
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetResolvedDefaultMaterial() == this;
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // A second awakening keeps the existing kit material and only refreshes its values, so
    // pointers to it stay valid.
    if (m_KitMaterial == nullptr)
    {
        if (PhysicsKit::Physics* physics = GetPhysicsSDK())
        {
            // Static friction comes first here, the reverse of the field order. Bounciness is
            // clamped because loading keeps finite values as stored, such as 1.5.
            m_KitMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
            if (m_KitMaterial == nullptr)
                ErrorStringObject("Could not create Material. Maybe you have too many materials in your scene. Only "
                                  "65535 are allowed.",
                                  GetInstanceID());
        }
    }
    // Needed for a newly made kit material too, since createMaterial does not receive the combine
    // modes.
    if (m_KitMaterial != nullptr)
        ApplyToKitMaterial();
    if (IsResolvedDefault())
        ApplyToDefaultKitMaterial();
}

void PhysicMaterial::ApplyToKitMaterial(PhysicsKit::Material* material) const
{
    if (material == nullptr)
        material = m_KitMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    material->setRestitution(Clamp01(m_Bounciness));
    // A plain cast is enough because the field already holds the kit's encoding, not the script's.
    material->setFrictionCombineMode(PhysicsKit::CombineMode(m_FrictionCombine));
    material->setRestitutionCombineMode(PhysicsKit::CombineMode(m_BounceCombine));
}

void PhysicMaterial::ApplyToDefaultKitMaterial() const
{
    if (PhysicsKit::Material* material = GetDefaultKitMaterial())
        ApplyToKitMaterial(material);
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial != nullptr)
    {
        m_KitMaterial->release();
        m_KitMaterial = nullptr;
    }
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // Only negative friction is corrected; values above 1 are kept.
    if (value < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have dynamicFriction = %f", GetName(), value).c_str());
        value = 0.0f;
    }
    // Unlike the bounciness and combine setters, the friction setters do not update the default
    // kit material.
    m_DynamicFriction = value;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have staticFriction = %f", GetName(), value).c_str());
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    if (value < 0.0f || value > 1.0f)
    {
        ErrorString(Format("Physics material %s cannot have bounciness = %f", GetName(), value).c_str());
        value = value < 0.0f ? 0.0f : 1.0f;
    }
    m_Bounciness = value;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setRestitution(value);
    // This pushes all five fields, so a friction value set earlier reaches the default kit
    // material here as well.
    if (IsResolvedDefault())
        ApplyToDefaultKitMaterial();
}

void PhysicMaterial::SetFrictionCombine(int scriptingMode)
{
    m_FrictionCombine = ConvertCombineMode(scriptingMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setFrictionCombineMode(PhysicsKit::CombineMode(m_FrictionCombine));
    if (IsResolvedDefault())
        ApplyToDefaultKitMaterial();
}

void PhysicMaterial::SetBounceCombine(int scriptingMode)
{
    m_BounceCombine = ConvertCombineMode(scriptingMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setRestitutionCombineMode(PhysicsKit::CombineMode(m_BounceCombine));
    if (IsResolvedDefault())
        ApplyToDefaultKitMaterial();
}

PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, const Object& owner)
{
    // An instance is recognised by its owner ID, so the caller has to keep the returned pointer
    // and pass it next time. Passing the source again makes another instance.
    if (material != nullptr && material->GetOwnerInstanceID() == owner.GetInstanceID())
        return material;
    Object* object = Object::Produce(ClassID(PhysicMaterial), 0, kMemBaseObject, kCreateObjectDefault);
    PhysicMaterial* instance = static_cast<PhysicMaterial*>(object);
    instance->Reset();
    if (material != nullptr)
    {
        instance->SetName(Format("%s (Instance)", material->GetName()).c_str());
        // The getter returns the script value and the setter converts it back: stored 2 is read as
        // 1 and stored as 2 again.
        instance->SetFrictionCombine(material->GetFrictionCombine());
        instance->SetBounceCombine(material->GetBounceCombine());
        instance->SetDynamicFriction(material->GetDynamicFriction());
        instance->SetStaticFriction(material->GetStaticFriction());
        instance->SetBounciness(material->GetBounciness());
    }
    else
        instance->SetName("Default (Instance)");
    instance->SetOwnerInstanceID(owner.GetInstanceID());
    // Until this point the new instance has no kit material, so the setters above only filled its
    // fields; awakening creates it with all of them.
    instance->AwakeFromLoad(kAwakeDefault);
    return instance;
}
