#pragma once
// PhysicMaterial: a collider surface's friction and bounciness and how two
// materials combine them. Owns one kit material, made when the material is
// awakened and released before it is destroyed or when the kit scene is
// rebuilt. The combine modes are stored in the kit's encoding (0 average,
// 1 minimum, 2 multiply, 3 maximum); scripts use 0 average, 1 multiply,
// 2 minimum, 3 maximum. Main thread only.

#include "Runtime/Objects/NamedObject.h"

namespace PhysicsKit
{
class Material;
}

// Both directions: 1 and 2 swap, 3 stays, anything else is 0.
int ConvertCombineMode(int mode);

class PhysicMaterial : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, ClassID(PhysicMaterial), "PhysicMaterial")
public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    // Registers the old field name "bouncyness".
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    // Scripting values.
    int GetFrictionCombine() const { return ConvertCombineMode(m_FrictionCombine); }
    int GetBounceCombine() const { return ConvertCombineMode(m_BounceCombine); }
    // The stored (kit) values.
    int GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int GetStoredBounceCombine() const { return m_BounceCombine; }

    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    void SetFrictionCombine(int scriptingMode);
    void SetBounceCombine(int scriptingMode);

    // Onto the given kit material, or the own one when none is given.
    void ApplyToKitMaterial(PhysicsKit::Material* material = nullptr) const;
    void ApplyToDefaultKitMaterial() const;
    void ReleaseKitMaterial();
    PhysicsKit::Material* GetKitMaterial() const { return m_KitMaterial; }

    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int id) { m_OwnerInstanceID = id; }

private:
    bool IsResolvedDefault() const;

    int m_FrictionCombine;
    int m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    PhysicsKit::Material* m_KitMaterial;
    int m_OwnerInstanceID;
};

// The owner's own instance of the material (the material itself when it is
// the owner's already), made and awakened on first use.
PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, const Object& owner);
