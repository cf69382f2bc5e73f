#pragma once
// Physics2DSettings (class 19): the game's 2D physics settings ("globalgame-
// managers", slot 16): gravity, default material, iteration counts, the
// Box2D tuning values (variables in our Box2D), the query and callback flags
// and the 32 x 32 layer collision matrix. It writes gravity into the world
// and the tuning values into Box2D. PhysicsMaterial2D (class 62): friction
// and bounciness for colliders. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class PhysicsMaterial2D : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject, ClassID(PhysicsMaterial2D), "PhysicsMaterial2D")
public:
    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    // Clamped to [0, 100000]; fixtures read them when they are made.
    void SetFriction(float value);
    void SetBounciness(float value);

private:
    float m_Friction;
    float m_Bounciness;
};

class Physics2DSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager, ClassID(Physics2DSettings), "Physics2DSettings")
public:
    static constexpr int kLayerCount = 32;

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    // Class set-up: the old field name, the empty-world check after unloads
    // and the world itself. Clean-up destroys the world.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    void ApplyGravity();
    void ApplyBox2DTuning() const;

    const PPtr<PhysicsMaterial2D>& GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(const PPtr<PhysicsMaterial2D>& material) { m_DefaultMaterial = material; }

    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetVelocityIterations(int value) { m_VelocityIterations = value < 1 ? 1 : value; }
    void SetPositionIterations(int value) { m_PositionIterations = value < 1 ? 1 : value; }

    // The tuning values, each clamped to its range and then applied.
    enum TuningValue
    {
        kVelocityThreshold,
        kMaxLinearCorrection,
        kMaxAngularCorrection,
        kMaxTranslationSpeed,
        kMaxRotationSpeed,
        kMinPenetrationForPenalty,
        kBaumgarteScale,
        kBaumgarteTimeOfImpactScale,
        kTimeToSleep,
        kLinearSleepTolerance,
        kAngularSleepTolerance,
        kTuningValueCount
    };
    float GetTuningValue(TuningValue which) const { return m_Tuning[which]; }
    void SetTuningValue(TuningValue which, float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    // Layers outside 0 to 31 are logged and refused (the getter says false).
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // The filter's read: layers already known to be in range.
    bool LayersCollide(uint32_t layer1, uint32_t layer2) const
    {
        return ((m_LayerCollisionMatrix[layer1 & 31] >> (layer2 & 31)) & 1u) != 0;
    }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

private:
    void SetDefaults();

    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int m_VelocityIterations;
    int m_PositionIterations;
    float m_Tuning[kTuningValueCount];
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// Null before the global managers are loaded.
Physics2DSettings* GetPhysics2DSettingsPtr();
Physics2DSettings& GetPhysics2DSettings();
// The friction and bounciness that colliders without a material get.
void GetDefaultMaterialValues2D(float& friction, float& bounciness);
