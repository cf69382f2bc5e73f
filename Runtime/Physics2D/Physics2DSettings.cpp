/*
 * Keeps the 2D physics settings and the friction and bounciness material, and carries their stored
 * values into Box2D. Transfer fills the fields as they were stored, CheckConsistency brings them
 * into range, and AwakeFromLoad then applies gravity to the world and the tuning to Box2D. That
 * order matters because Transfer itself clamps nothing. The setters clamp or refuse bad values on
 * their own, and those for gravity and tuning apply them at once. The tuning ends in global
 * variables, so the settings object that applied last decides them. Class set-up and clean-up
 * create and destroy the physics world.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
const Vector2f kDefaultGravity(0.0f, -9.81f);

// One tuning value: its stored field name, its default and the range that ClampTuning holds it to.
struct TuningRow
{
    const char* name;
    float defaultValue;
    float minimum;
    float maximum;
};
// Indexed by Physics2DSettings::TuningValue, so the rows and the enum must keep the same order.
// Transfer walks the rows in this order too, which makes it part of the streamed layout. Each
// minimum lies above zero, so no tuning value can be clamped to 0.
const TuningRow kTuningRows[Physics2DSettings::kTuningValueCount] = {
    {"m_VelocityThreshold", 1.0f, 0.0001f, 1000000.0f},
    {"m_MaxLinearCorrection", 0.2f, 0.0001f, 1000000.0f},
    {"m_MaxAngularCorrection", 8.0f, 0.0001f, 1000000.0f},
    {"m_MaxTranslationSpeed", 100.0f, 0.0001f, 1000000.0f},
    {"m_MaxRotationSpeed", 360.0f, 0.0001f, 1000000.0f},
    {"m_MinPenetrationForPenalty", 0.01f, 0.0001f, 1.0f},
    {"m_BaumgarteScale", 0.2f, 0.0001f, 1000000.0f},
    {"m_BaumgarteTimeOfImpactScale", 0.75f, 0.0001f, 1000000.0f},
    {"m_TimeToSleep", 0.5f, 0.0001f, 1000000.0f},
    {"m_LinearSleepTolerance", 0.01f, 0.0001f, 1000000.0f},
    {"m_AngularSleepTolerance", 2.0f, 0.0001f, 1000000.0f},
};

// A NaN clamps to the lower end: nothing that is no number reaches Box2D.
float ClampTuning(int which, float value)
{
    const TuningRow& row = kTuningRows[which];
    // In the row of m_MinPenetrationForPenalty, 0 becomes 0.0001, 0.3 stays as it is, and both 5
    // and infinity become 1.
    if (!(value >= row.minimum))
        return row.minimum;
    return value > row.maximum ? row.maximum : value;
}

float ClampMaterialValue(float value)
{
    // The test is negated because a comparison with NaN is false: NaN and negative values both
    // give 0. Infinity passes here and is cut to 100000 below.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 100000.0f ? 100000.0f : value;
}

void CallRecreateEmptyWorld2D()
{
    RecreateEmptyWorld2D();
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(0.4f), m_Bounciness(0.0f)
{
}

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

// A read writes the fields past the setters, so their clamp is repeated here.
void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

template <class TransferFunction> void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction", 2048);
    transfer.Transfer(m_Bounciness, "bounciness", 2048);
}

void PhysicsMaterial2D::SetFriction(float value)
{
    m_Friction = ClampMaterialValue(value);
}

void PhysicsMaterial2D::SetBounciness(float value)
{
    m_Bounciness = ClampMaterialValue(value);
}

// The class ID is compared before the cast, so an object of another class in the slot gives null
// just as an empty slot does.
Physics2DSettings* GetPhysics2DSettingsPtr()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings);
    return object != nullptr && object->GetClassID() == ClassID(Physics2DSettings)
               ? static_cast<Physics2DSettings*>(object)
               : nullptr;
}

// Dereferences without a check: only for callers that know the settings are loaded. Others take
// the pointer and handle null.
Physics2DSettings& GetPhysics2DSettings()
{
    return *GetPhysics2DSettingsPtr();
}

void GetDefaultMaterialValues2D(float& friction, float& bounciness)
{
    // These values stay when there are no settings, no default material, or the reference leads to
    // an object of another class. They match what a new PhysicsMaterial2D starts with.
    friction = 0.4f;
    bounciness = 0.0f;
    if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
    {
        Object* object = PPtrBase::Dereference(settings->GetDefaultMaterial().GetInstanceID());
        if (object != nullptr && object->GetClassID() == ClassID(PhysicsMaterial2D))
        {
            friction = static_cast<PhysicsMaterial2D*>(object)->GetFriction();
            bounciness = static_cast<PhysicsMaterial2D*>(object)->GetBounciness();
        }
    }
}

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics)
{
    SetDefaults();
    // The matrix starts empty. While its length is not 32, GetIgnoreLayerCollision answers that
    // nothing is ignored.
    m_LayerCollisionMatrix.clear();
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::InitializeClass()
{
    // Lets data stored under the old field name reach m_ChangeStopsCallbacks, since Transfer asks
    // for the new name only.
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    CallbackArray& unload = GlobalCallbacks::Get().unloadSceneObjects;
    // A repeated set-up must not register the callback twice. CreatePhysicsWorld2D needs no such
    // test here, as it returns when the record exists.
    if (!unload.IsRegistered(&CallRecreateEmptyWorld2D))
        unload.Register(&CallRecreateEmptyWorld2D);
    CreatePhysicsWorld2D();
}

void Physics2DSettings::CleanupClass()
{
    GlobalCallbacks::Get().unloadSceneObjects.Unregister(&CallRecreateEmptyWorld2D);
    DestroyPhysicsWorld2D();
}

// Leaves the layer matrix alone, because the constructor wants it empty and Reset wants it full.
void Physics2DSettings::SetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    for (int i = 0; i < kTuningValueCount; ++i)
        m_Tuning[i] = kTuningRows[i].defaultValue;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    SetDefaults();
    // Only the tuning is applied here; the default gravity reaches the world through ApplyGravity,
    // which AwakeFromLoad calls.
    ApplyBox2DTuning();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0u);
    std::fill(m_LayerCollisionMatrix.begin(), m_LayerCollisionMatrix.end(), 0xFFFFFFFFu);
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    for (int i = 0; i < kTuningValueCount; ++i)
        m_Tuning[i] = ClampTuning(i, m_Tuning[i]);
    // Passing each count through its own setter raises zero and negative counts to 1.
    SetVelocityIterations(m_VelocityIterations);
    SetPositionIterations(m_PositionIterations);
    // Gravity is stored unclamped, but what is no number never reaches the world.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = kDefaultGravity;
    // A matrix of another length (a damaged file): every layer collides.
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
    {
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0u);
        std::fill(m_LayerCollisionMatrix.begin(), m_LayerCollisionMatrix.end(), 0xFFFFFFFFu);
    }
}

template <class TransferFunction> void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass only concerns object references, and the default material is the only one here.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        return;
    }
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    for (int i = 0; i < kTuningValueCount; ++i)
        transfer.Transfer(m_Tuning[i], kTuningRows[i].name);
    // Version 1 stored the two query flags under raycast names. Both branches read the same two
    // fields at the same place in the layout.
    if (transfer.IsOldVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The three flags take one byte each, so a byte of padding is needed before the matrix's
    // length.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    ApplyGravity();
    ApplyBox2DTuning();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    // Stored unclamped, but what is no number would reach every body.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
        return;
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Box2D does not move sleeping bodies, so without the wake-up they would hang where they rest
    // under the new gravity. Zero gravity pulls nothing, and a body with gravity scale 0 would not
    // feel the change, so those cases wake nobody.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
}

void Physics2DSettings::ApplyBox2DTuning() const
{
    b2_velocityThreshold = m_Tuning[kVelocityThreshold];
    b2_maxLinearCorrection = m_Tuning[kMaxLinearCorrection];
    // Angles are stored in degrees and Box2D works in radians: the default of 8 becomes about
    // 0.14.
    b2_maxAngularCorrection = m_Tuning[kMaxAngularCorrection] * kDegreesToRadians;
    b2_maxTranslation = m_Tuning[kMaxTranslationSpeed];
    // The squares are variables of their own and must be renewed together with their bases: a
    // translation of 100 gives 10000, and a rotation of 360 degrees gives about 6.28 and 39.5.
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    b2_maxRotation = m_Tuning[kMaxRotationSpeed] * kDegreesToRadians;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = m_Tuning[kBaumgarteScale];
    b2_toiBaumgarte = m_Tuning[kBaumgarteTimeOfImpactScale];
    b2_timeToSleep = m_Tuning[kTimeToSleep];
    b2_linearSleepTolerance = m_Tuning[kLinearSleepTolerance];
    b2_angularSleepTolerance = m_Tuning[kAngularSleepTolerance] * kDegreesToRadians;
    b2_polygonRadius = m_Tuning[kMinPenetrationForPenalty];
}

void Physics2DSettings::SetTuningValue(TuningValue which, float value)
{
    if (which < 0 || which >= kTuningValueCount)
        return;
    m_Tuning[which] = ClampTuning(which, value);
    ApplyBox2DTuning();
}

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        ErrorString(
            Format("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return;
    }
    // The rows are indexed below, so a matrix of another length is first brought to 32 words.
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    if (ignore)
    {
        // The matrix is kept symmetric, so both rows change. Ignoring layers 4 and 7 clears bit 7
        // of word 4 and bit 4 of word 7, and a lookup gives the same answer in either order. With
        // two equal layers both lines touch the same bit.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        ErrorString(
            Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
        return false;
    // A set bit means that the layers collide, so an ignored pair is one whose bit is clear.
    return ((m_LayerCollisionMatrix[layer1] >> layer2) & 1u) == 0;
}
