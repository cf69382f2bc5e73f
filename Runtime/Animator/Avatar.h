#pragma once
// Avatar: the asset that carries a character's skeleton and, for a
// humanoid, its human, as one relocatable AvatarConstant in memory the
// avatar owns (its blob allocator), beside the table of transform paths by
// their CRC-32 (m_TOS). Users (animators) are told with kDidModifyAvatar
// when it is loaded, replaced or cleaned up. A constant read from a file is
// checked before it is kept: a bad one leaves the avatar empty with an
// error. Main thread, except its read on the loading thread.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Transform/UserList.h"

#include <cstdint>
#include <map>

class Avatar : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Avatar, NamedObject, ClassID(Avatar), "Avatar")
public:
    typedef std::map<uint32_t, QueltStr> TOSMap;

    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    // Registers the old field names of the stored constant.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Rebuilds the human-to-avatar node mapping when its length is not the
    // human skeleton's node count.
    void CheckConsistency() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Replaces the constant by a whole copy of the given one (null: none)
    // and the path table, then tells the users.
    void SetAsset(const animator::AvatarConstant* constant, const TOSMap& tos);
    // The CRC-32 of the path, inserted with the path when the table lacks it.
    static uint32_t AddPathToTOS(TOSMap& tos, const QueltStr& path);

    const TOSMap& GetTOS() const { return m_TOS; }
    animator::AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    UserList& GetUserList() { return m_Users; }
    const AnimationBlobAllocator& GetBlobAllocator() const { return m_Allocator; }
    // The avatar skeleton's node count; 0 without a constant.
    uint32_t GetNodeCount() const;

    // Queries of the humanoid description; an avatar without data answers
    // "none" (false, -1, 0, the identity, 1 for the scale).
    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const;
    bool HasRootMotionBone() const;
    float GetHumanScale() const;
    float GetLeftFootAxisLength() const;
    float GetRightFootAxisLength() const;
    // Human bone 0 to 53 to its human skeleton node, or -1.
    int32_t GetBoneIndex(int32_t humanBone) const;
    bool HasCollider(int32_t bodyBone) const;
    float GetAxisLength(int32_t humanBone) const;
    animator::float4 GetPreRotation(int32_t humanBone) const;
    animator::float4 GetPostRotation(int32_t humanBone) const;
    animator::float4 GetLimitSign(int32_t humanBone) const;
    animator::float4 GetZYPostQ(int32_t humanBone, const animator::float4& parentRotation,
                                const animator::float4& rotation) const;
    animator::float4 GetZYRoll(int32_t humanBone, const animator::float4& uvw) const;
    // In place; degrees.
    void SetMuscleMinMax(int32_t muscle, float minDegrees, float maxDegrees);
    // 0 to 6: arm, forearm, upper-leg and leg twist, arm and leg stretch,
    // feet spacing; other values change nothing.
    void SetParameter(int32_t parameter, float value);

    // Testing: whether an avatar logs its node count when it is awakened
    // (set by the environment variable QUELT_TEST_LOG_AVATARS).
    static bool LogsNodeCountOnAwake();

private:
    // The axes of a human bone's node, or null.
    animator::Axes* GetBoneAxes(int32_t humanBone) const;
    // A fresh constant from the allocator (no sub-blocks, no root-motion
    // bone, identity root-motion transform); null when there is no room.
    animator::AvatarConstant* NewAvatarConstant();
    // Drops the constant and its memory.
    void ClearAvatar();
    // After a read: keeps the constant only when the read went through and
    // the constant checks out.
    void AcceptReadConstant(bool readFailed);
    template <class TransferFunction> void TransferConstant(TransferFunction& transfer);

    AnimationBlobAllocator m_Allocator;
    animator::AvatarConstant* m_Avatar;
    TOSMap m_TOS;
    uint32_t m_AvatarSize;
    UserList m_Users;
};
