/*
 * Splits the obstacle's interface between the manager, which updates it and reads its state and
 * shape, and scripts, which read and change its settings. The two sides meet in the change flags
 * and the carve version: a setter that alters the shape or the carving marks a flag, and the next
 * UpdateState turns it into a new version. Transfer defines the saved layout and converts data
 * from two older ones.
 */
#pragma once
// NavMeshObstacle (class 208): a box or capsule agents must not walk through.
// It keeps its shape, detects movement of its transform against a snapshot
// and decides when it counts as still; the manager hands it to the crowd's
// avoidance while it moves or does not carve, else to the carving. Main
// thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cstdint>

class NavMeshObstacle : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour, ClassID(NavMeshObstacle), "NavMeshObstacle")
public:
    // These numbers are saved through m_Shape, so changing them would alter the meaning of
    // existing data.
    enum
    {
        kCapsule = 0,
        kBox = 1
    };
    // Bits that add up between updates until Snapshot clears them together.
    enum ChangeFlags
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 4,
        kSettingsChanged = 8
    };

    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void SmartReset() override { FitExtents(); }
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Bit 5: bodies on the game object tell it their velocity changes.
    uint32_t CalculateSupportedMessages() override { return 32; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    int& ManagerIndex() { return m_ManagerIndex; }
    // Takes the time since the last call, which counts toward m_TimeToStationary while the
    // obstacle is still.
    void UpdateState(float deltaTime);
    bool IsMoving() const { return m_Moving != 0; }
    bool GetCarving() const { return m_Carve; }
    Vector3f GetWorldCenter() const;
    Vector3f GetScaledExtents() const;
    void GetWorldAxes(Vector3f& x, Vector3f& y, Vector3f& z) const;
    // Compare it with the value last seen; a difference means the carved shape is out of date.
    int GetCarveVersion() const { return m_CarveVersion; }
    void FillCarveShape(struct CarveShape& shape) const;
    int GetChangeFlags() const { return m_ChangeFlags; }
    void OnTransformChanged(int mask);

    // Scripting.
    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& c);
    // Full size, twice the stored extents, so SetSize halves its input.
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    void SetSize(const Vector3f& s);
    const Vector3f& GetExtents() const { return m_Extents; }
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float r);
    float GetHeight() const { return 2.0f * m_Extents.y; }
    void SetHeight(float h);
    void SetCarving(bool v);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool v);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float v);
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float v);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& v) { m_Velocity = v; }
    void FitExtents();

private:
    bool HasMoved(float threshold) const;
    void Snapshot();

    // -1 while the obstacle is not registered with the manager.
    int m_ManagerIndex;
    int32_t m_Shape;
    Vector3f m_Center;
    // Local half sizes before scaling. For a capsule x and z hold the radius and y half the
    // height.
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    // The transform as of the last Snapshot, the reference for measuring movement.
    Vector3f m_SnapshotPosition;
    Quaternionf m_SnapshotRotation;
    Vector3f m_SnapshotScale;
    float m_SquaredSize;
    int m_ChangeFlags;
    // Nonzero from the first move past the threshold until the wait is over; stays 0 when carving
    // is not limited to still obstacles.
    int m_Moving;
    float m_StillTime;
    int m_CarveVersion;
};

// The order of these calls is the layout of the data, so a field added, removed or moved needs a
// new version and a conversion below.
template <class TransferFunction> void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Shape);
    TRANSFER(m_Extents);
    TRANSFER(m_MoveThreshold);
    TRANSFER(m_Carve);
    TRANSFER(m_CarveOnlyStationary);
    // Pads after the two bools so that the vector starts on an aligned position.
    transfer.Align();
    TRANSFER(m_Center);
    TRANSFER(m_TimeToStationary);
    // Only the reader that can match fields by name compiles the conversion; for other transfer
    // types the block does not exist.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(1))
        {
            // Version 1 knew only upright capsules. Radius 0.5 and height 2 give extents (0.5, 1,
            // 0.5), and the centre rises to y = 1 so that the base sits at the local origin.
            float radius = 0.5f, height = 2.0f;
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
            m_Shape = kCapsule;
            m_Extents = Vector3f(radius, height * 0.5f, radius);
            m_Center.y = height * 0.5f;
            // Overrides the default of true set by Reset, so older obstacles go on carving while
            // they move.
            m_CarveOnlyStationary = false;
        }
        else if (transfer.IsOldVersion(2))
        {
            // Version 2 stored one size for both shapes. For a box, (1, 2, 1) is halved to extents
            // (0.5, 1, 0.5) and the centre stays as read.
            Vector3f size(1, 2, 1);
            transfer.Transfer(size, "m_Size");
            if (m_Shape == kBox)
                m_Extents = size * 0.5f;
            else if (m_Shape == kCapsule)
            {
                m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
                m_Center.y = size.y * 0.5f;
            }
            m_CarveOnlyStationary = false;
        }
    }
}
