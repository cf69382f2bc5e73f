/*
 * Keeps an avatar's constant, a block of skeleton and human data inside m_Allocator, together with
 * the map from path hashes to paths. Loading and SetAsset replace the constant as a whole, and it
 * is released by freeing all blocks at once, so pointers into it do not survive a change. The
 * objects registered in m_Users are told of a new constant by kDidModifyAvatar. Queries go from a
 * human bone to a skeleton node and on to its axes, and give a neutral value when a step leads
 * nowhere.
 */
#include "Runtime/Animator/Avatar.h"

#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Animator/StoredConstantTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

using namespace animator;

// Swapped files are read, never written, by the player.
void Avatar::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void Avatar::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void Avatar::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void Avatar::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(Avatar)
QUELT_IMPLEMENT_REDIRECT_SAFE(Avatar)
QUELT_IMPLEMENT_REDIRECT_REMAP(Avatar)

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(AnimationBlobAllocator::kDefaultBlockSize), m_Avatar(nullptr),
      m_AvatarSize(0), m_Users(this)
{
}

Avatar::~Avatar()
{
    // No message goes out from here; MainThreadCleanup sends it while the constant still exists.
    m_Users.Clear();
    m_TOS.clear();
    ClearAvatar();
}

void Avatar::InitializeClass()
{
    RegisterAvatarConstantRenames();
    // The animator's constant name tables, built at start-up before any
    // evaluation job reads them (until the animator class takes this over).
    HumanTrait::InitializeNameLists();
    InitializeGenericCurveTables();
}

void Avatar::MainThreadCleanup()
{
    // Sent before the base class cleans up, so a user that reacts can still query the avatar.
    m_Users.SendMessage(kDidModifyAvatar);
    NamedObject::MainThreadCleanup();
}

// Just the presence of the variable counts, so an empty value or 0 switches the logging on too.
bool Avatar::LogsNodeCountOnAwake()
{
    return std::getenv("QUELT_TEST_LOG_AVATARS") != nullptr;
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    if (LogsNodeCountOnAwake())
        LogString(Format("Avatar '%s' has %u nodes", GetName(), GetNodeCount()).c_str());
    // Comes last, when the data is in place. An avatar that was rejected while loading is
    // announced as well, as an empty one.
    m_Users.SendMessage(kDidModifyAvatar);
}

// Counts the nodes of the avatar skeleton, not of the human one, and gives 0 for an empty avatar.
uint32_t Avatar::GetNodeCount() const
{
    if (m_Avatar == nullptr || m_Avatar->m_AvatarSkeleton.IsNull())
        return 0;
    return m_Avatar->m_AvatarSkeleton->m_Count;
}

// The constant is built inside the blob memory and is never deleted by itself; it goes when the
// blocks are freed. Null means that the allocation failed.
AvatarConstant* Avatar::NewAvatarConstant()
{
    void* memory = m_Allocator.Allocate(sizeof(AvatarConstant), 16);
    return memory != nullptr ? new (memory) AvatarConstant() : nullptr;
}

// Invalidates every pointer into the constant, such as those from GetBoneAxes, so pointer and size
// are reset along with the blocks. The path map is left alone, and a caller that wants it empty
// clears it as well.
void Avatar::ClearAvatar()
{
    m_Allocator.FreeAllBlocks();
    m_Avatar = nullptr;
    m_AvatarSize = 0;
}

// A null constant leaves the avatar empty but still takes over the paths.
void Avatar::SetAsset(const AvatarConstant* constant, const TOSMap& tos)
{
    // Written out before the old blocks go: the given constant may be this
    // avatar's own.
    BlobWrite::container blob(kMemDynamicArray);
    if (constant != nullptr)
        WriteBlockBlob(*constant, blob);
    ClearAvatar();
    if (constant != nullptr)
    {
        void* memory = m_Allocator.Allocate(blob.size(), 16);
        if (memory != nullptr)
        {
            // A plain copy is enough because the written blob is one block that does not depend on
            // its address, with the AvatarConstant at its start.
            std::memcpy(memory, blob.data(), blob.size());
            m_Avatar = static_cast<AvatarConstant*>(memory);
            m_AvatarSize = uint32_t(blob.size());
        }
        else
            ErrorStringObject(Format("Could not allocate %llu bytes for the avatar '%s'; it is left empty.",
                                     (unsigned long long)blob.size(), GetName())
                                  .c_str(),
                              GetInstanceID());
    }
    // The caller may pass this avatar's own map, which ClearAvatar has not touched, so there is
    // nothing to copy then.
    if (&tos != &m_TOS)
        m_TOS = tos;
    // Sent even when the allocation failed, since the old constant is gone either way.
    m_Users.SendMessage(kDidModifyAvatar);
}

// emplace keeps an entry that is already there: adding a path twice changes nothing, and of two
// paths with the same hash the first stays.
uint32_t Avatar::AddPathToTOS(TOSMap& tos, const QueltStr& path)
{
    const uint32_t id = ComputeCRC32(path.data(), path.size());
    tos.emplace(id, path);
    return id;
}

// Rebuilds the table from human skeleton nodes to avatar skeleton nodes when its length does not
// fit, for example 0 entries for 25 nodes. A table of the right length is kept as it is.
void Avatar::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || m_Avatar->m_Human->m_Skeleton.IsNull())
        return;
    const Skeleton& humanSkeleton = *m_Avatar->m_Human->m_Skeleton;
    if (humanSkeleton.m_Count == 0 || m_Avatar->m_HumanSkeletonIndexCount == humanSkeleton.m_Count)
        return;
    // Grows the array with the avatar's own allocator, so that it lives exactly as long as the
    // rest of the constant.
    OffsetPtrArrayRef<int32_t, uint32_t> indices(m_Avatar->m_HumanSkeletonIndexArray,
                                                 m_Avatar->m_HumanSkeletonIndexCount, &m_Allocator);
    indices.Resize(humanSkeleton.m_Count);
    if (indices.Failed())
        return;
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < humanSkeleton.m_Count; ++i)
    {
        const uint32_t id = humanSkeleton.m_ID.IsNull() ? 0 : humanSkeleton.m_ID[i];
        // Nodes are matched by ID, not by position, and -1 marks a human node that the avatar
        // skeleton lacks.
        indices[i] = avatarSkeleton != nullptr ? FindSkeletonNode(*avatarSkeleton, id) : -1;
    }
}

// The constant is validated just when the read itself succeeded. On any problem the paths are
// dropped with the constant, so that no half-loaded avatar remains; no constant at all after a
// good read is not an error.
void Avatar::AcceptReadConstant(bool readFailed)
{
    QueltStr problem = readFailed ? QueltStr("its data is truncated or corrupted") : QueltStr();
    if (problem.empty() && m_Avatar != nullptr)
        problem = ValidateAvatarConstant(*m_Avatar);
    if (problem.empty())
        return;
    ErrorStringObject(
        Format("The avatar '%s' can not be used: %s. It is left empty.", GetName(), problem.c_str()).c_str(),
        GetInstanceID());
    ClearAvatar();
    m_TOS.clear();
}

template <class TransferFunction> void Avatar::TransferConstant(TransferFunction& transfer)
{
    if constexpr (kIsStoredConstantRead<TransferFunction>)
    {
        // The block is reserved before the constant is created, so a failed reservation ends in
        // null and the error below, not in a partly built constant.
        ReadStoredConstant(
            transfer, m_Avatar, m_AvatarSize, kBoundByStoredBytes, "m_Avatar",
            [this](size_t reservation)
            { return m_Allocator.ReserveBlock(reservation) ? NewAvatarConstant() : nullptr; },
            [this]
            {
                ErrorStringObject(Format("Could not allocate the constant of the avatar '%s'.", GetName()).c_str(),
                                  GetInstanceID());
            });
    }
    else if constexpr (kIsStoredConstantWrite<TransferFunction>)
        WriteStoredConstant(transfer, m_Avatar, "m_Avatar", [this] { return NewAvatarConstant(); });
    else
    {
        // The type tree and the remapper walk a default constant.
        AvatarConstant description;
        transfer.Transfer(description, "m_Avatar");
    }
}

template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Has to come before the constant, because reading that one needs the stored size.
    TRANSFER(m_AvatarSize);
    void* userData = transfer.GetUserData();
    // Arrays inside the constant find their allocator through the user data and so land in the
    // avatar's blocks. The former value is put back afterwards for whoever set it.
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    TransferConstant(transfer);
    transfer.SetUserData(userData);
    TRANSFER(m_TOS);

    // Checked after the path map as well, so that data ending anywhere in the avatar rejects all
    // of it.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        AcceptReadConstant(transfer.IsCorrupted() || transfer.GetCachedReader().IsOutOfBounds());
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                       std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        AcceptReadConstant(transfer.GetCachedReader().IsOutOfBounds());
}

// Queries of the humanoid description.

bool Avatar::IsHuman() const
{
    // The other queries rely on this check before they follow m_Human and its skeleton.
    return m_Avatar != nullptr && !m_Avatar->m_Human.IsNull() && !m_Avatar->m_Human->m_Skeleton.IsNull() &&
           m_Avatar->m_Human->m_Skeleton->m_Count > 0;
}

bool Avatar::HasRootMotionBone() const
{
    return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

// Bones are numbered body first, then 15 for the left hand from 24 and 15 for the right from 39:
// bone 40 is entry 1 of the right hand. The offset 24 has to agree with kBodyBoneCount. The result
// is a node of the human skeleton, or -1.
int32_t Avatar::GetBoneIndex(int32_t b) const
{
    if (!IsHuman() || b < 0)
        return -1;
    const animator::Human& h = *m_Avatar->m_Human;
    if (b < animator::HumanTrait::kBodyBoneCount)
        return h.m_HumanBoneIndex[b];
    if (b < 39)
        return h.m_LeftHand.IsNull() ? -1 : h.m_LeftHand->m_HandBoneIndex[b - 24];
    if (b < 54)
        return h.m_RightHand.IsNull() ? -1 : h.m_RightHand->m_HandBoneIndex[b - 39];
    return -1;
}

// Checks the node and then the axes index against their counts, since either may be -1. The
// pointer leads into the live constant: SetMuscleMinMax writes through it, and ClearAvatar ends
// its life.
animator::Axes* Avatar::GetBoneAxes(int32_t humanBone) const
{
    const int32_t node = GetBoneIndex(humanBone);
    if (node < 0)
        return nullptr;
    const animator::Skeleton& s = *m_Avatar->m_Human->m_Skeleton;
    if (uint32_t(node) >= s.m_Count)
        return nullptr;
    const int32_t axes = s.m_Node[node].m_AxesId;
    return axes >= 0 && uint32_t(axes) < s.m_AxesCount ? &s.m_AxesArray[axes] : nullptr;
}

float Avatar::GetLeftFootAxisLength() const
{
    const animator::Axes* a = GetBoneAxes(animator::HumanTrait::kLeftFoot);
    return a ? a->m_Length : 0.0f;
}

float Avatar::GetRightFootAxisLength() const
{
    const animator::Axes* a = GetBoneAxes(animator::HumanTrait::kRightFoot);
    return a ? a->m_Length : 0.0f;
}

// Covers body bones alone, so fingers give false. The range is tested before b is used as an
// index.
bool Avatar::HasCollider(int32_t b) const
{
    return b >= 0 && b < animator::HumanTrait::kBodyBoneCount && IsHuman() &&
           m_Avatar->m_Human->m_ColliderIndex[b] != -1;
}

float Avatar::GetAxisLength(int32_t humanBone) const
{
    const animator::Axes* a = GetBoneAxes(humanBone);
    return a ? a->m_Length : 0.0f;
}

// Normalized on each call; a bone without axes gives the identity, which changes nothing when
// multiplied in.
animator::float4 Avatar::GetPreRotation(int32_t humanBone) const
{
    const animator::Axes* a = GetBoneAxes(humanBone);
    return a ? animator::NormalizeQuaternionFast(a->m_PreQ) : animator::QuatIdentity();
}

animator::float4 Avatar::GetPostRotation(int32_t humanBone) const
{
    const animator::Axes* a = GetBoneAxes(humanBone);
    return a ? animator::NormalizeQuaternionFast(a->m_PostQ) : animator::QuatIdentity();
}

// Signs of 1 mean no flip, the neutral answer for a bone without axes.
animator::float4 Avatar::GetLimitSign(int32_t humanBone) const
{
    const animator::Axes* a = GetBoneAxes(humanBone);
    return a ? animator::float4(a->m_Sgn.x, a->m_Sgn.y, a->m_Sgn.z, 0.0f) : animator::float4(1.0f, 1.0f, 1.0f, 0.0f);
}

animator::float4 Avatar::GetZYPostQ(int32_t humanBone, const animator::float4& p, const animator::float4& r) const
{
    using namespace animator;
    const Axes* a = GetBoneAxes(humanBone);
    if (!a)
        return QuatIdentity();
    // Rotation r as seen from p; when both are equal this is the identity.
    const float4 l = NormalizeQuaternionFast(QuatMul(QuatConj(p), r));
    float4 m = RotationToMuscle(*a, l);
    // Takes out the x component, so that what is turned back into a rotation holds y and z alone.
    m.x = 0.0f;
    const float4 s = MuscleToRotation(*a, m);
    // Puts the remaining rotation back on top of p and then applies the bone's post rotation.
    return NormalizeQuaternionFast(NormalizeQuaternionFast(QuatMul(QuatMul(p, s), a->m_PostQ)));
}

animator::float4 Avatar::GetZYRoll(int32_t humanBone, const animator::float4& uvw) const
{
    using namespace animator;
    const Axes* a = GetBoneAxes(humanBone);
    if (!a)
        return QuatIdentity();
    // Turns muscle values into angles by way of the bone's own limits.
    const float4 angles = LimitUnproject(float4(uvw.x, uvw.y, uvw.z, 0.0f), a->m_Limit);
    float4 t = TanHalfAngle4(angles);
    t = float4(FlipSign(t.x, a->m_Sgn.x), FlipSign(t.y, a->m_Sgn.y), FlipSign(t.z, a->m_Sgn.z), 0.0f);
    // The product of a swing (0, y, z, 1) and a roll (x, 0, 0, 1), written out with tangents of
    // half angles. For 90 degrees about x and z, t is (1, 0, 1) and the sum is (1, 1, 1, 1),
    // normalized to 0.5 in each component.
    const float4 q = NormalizeQuaternionFast(float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f));
    return NormalizeQuaternionFast(q);
}

void Avatar::SetMuscleMinMax(int32_t muscle, float minDegrees, float maxDegrees)
{
    using namespace animator;
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    if (bone < 0)
        return;
    Axes* a = GetBoneAxes(bone);
    if (!a)
        return;
    int32_t axis = -1;
    // Finds which of the bone's three axes the muscle drives by asking the opposite way round; the
    // loop ends at the first hit.
    for (int32_t i = 0; i < 3 && axis < 0; ++i)
        if (HumanTrait::MuscleFromBone(bone, i) == muscle)
            axis = i;
    if (axis < 0)
        return;
    // Indexing from x relies on x, y and z lying next to each other as floats, so mins[1] is y.
    float* mins = &a->m_Limit.m_Min.x;
    float* maxs = &a->m_Limit.m_Max.x;
    // Limits are kept in radians: 90 degrees is stored as about 1.5708.
    mins[axis] = minDegrees * 0.017453292f;
    maxs[axis] = maxDegrees * 0.017453292f;
}

void Avatar::SetParameter(int32_t parameter, float value)
{
    if (!IsHuman())
        return;
    animator::Human& h = *m_Avatar->m_Human;
    // The position in this table is the parameter number, so 4 is m_ArmStretch and reordering
    // would change what callers set. Numbers outside 0 to 6 are ignored.
    float* fields[7] = {&h.m_ArmTwist,   &h.m_ForeArmTwist, &h.m_UpperLegTwist, &h.m_LegTwist,
                        &h.m_ArmStretch, &h.m_LegStretch,   &h.m_FeetSpacing};
    if (parameter >= 0 && parameter < 7)
        *fields[parameter] = value;
}
