#include "Runtime/Animator/Avatar.h"

#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Animator/Human/HumanTrait.h"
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
    m_Users.SendMessage(kDidModifyAvatar);
    NamedObject::MainThreadCleanup();
}

bool Avatar::LogsNodeCountOnAwake()
{
    return std::getenv("QUELT_TEST_LOG_AVATARS") != nullptr;
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    if (LogsNodeCountOnAwake())
        LogString(Format("Avatar '%s' has %u nodes", GetName(), GetNodeCount()).c_str());
    m_Users.SendMessage(kDidModifyAvatar);
}

uint32_t Avatar::GetNodeCount() const
{
    if (m_Avatar == nullptr || m_Avatar->m_AvatarSkeleton.IsNull())
        return 0;
    return m_Avatar->m_AvatarSkeleton->m_Count;
}

AvatarConstant* Avatar::NewAvatarConstant()
{
    void* memory = m_Allocator.Allocate(sizeof(AvatarConstant), 16);
    return memory != nullptr ? new (memory) AvatarConstant() : nullptr;
}

void Avatar::ClearAvatar()
{
    m_Allocator.FreeAllBlocks();
    m_Avatar = nullptr;
    m_AvatarSize = 0;
}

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
    if (&tos != &m_TOS)
        m_TOS = tos;
    m_Users.SendMessage(kDidModifyAvatar);
}

uint32_t Avatar::AddPathToTOS(TOSMap& tos, const QueltStr& path)
{
    const uint32_t id = ComputeCRC32(path.data(), path.size());
    tos.emplace(id, path);
    return id;
}

void Avatar::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || m_Avatar->m_Human->m_Skeleton.IsNull())
        return;
    const Skeleton& humanSkeleton = *m_Avatar->m_Human->m_Skeleton;
    if (humanSkeleton.m_Count == 0 || m_Avatar->m_HumanSkeletonIndexCount == humanSkeleton.m_Count)
        return;
    OffsetPtrArrayRef<int32_t, uint32_t> indices(m_Avatar->m_HumanSkeletonIndexArray,
                                                 m_Avatar->m_HumanSkeletonIndexCount, &m_Allocator);
    indices.Resize(humanSkeleton.m_Count);
    if (indices.Failed())
        return;
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < humanSkeleton.m_Count; ++i)
    {
        const uint32_t id = humanSkeleton.m_ID.IsNull() ? 0 : humanSkeleton.m_ID[i];
        indices[i] = avatarSkeleton != nullptr ? FindSkeletonNode(*avatarSkeleton, id) : -1;
    }
}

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
    constexpr bool kStreamedRead = std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                                   std::is_same_v<TransferFunction, StreamedBinaryRead<true>>;
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    constexpr bool kStreamedWrite = std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
                                    std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>;
    if constexpr (kStreamedRead || kSafeRead)
    {
        if (m_Avatar == nullptr)
        {
            // The stored size only sizes the first block; a file can not
            // ask for more than it holds.
            const uint64_t remaining = transfer.GetCachedReader().GetRemainingBytes();
            const size_t reserve = size_t(std::min<uint64_t>(m_AvatarSize, remaining));
            if (!m_Allocator.ReserveBlock(reserve) || (m_Avatar = NewAvatarConstant()) == nullptr)
            {
                ErrorStringObject(Format("Could not allocate the constant of the avatar '%s'.", GetName()).c_str(),
                                  GetInstanceID());
                transfer.MarkBlockUnreadable();
                return;
            }
        }
        transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    else if constexpr (kStreamedWrite)
    {
        if (m_Avatar == nullptr)
            m_Avatar = NewAvatarConstant();
        if (m_Avatar != nullptr)
            transfer.Transfer(*m_Avatar, "m_Avatar");
        else
        {
            AvatarConstant fallback;
            transfer.Transfer(fallback, "m_Avatar");
        }
    }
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
    TRANSFER(m_AvatarSize);
    void* userData = transfer.GetUserData();
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    TransferConstant(transfer);
    transfer.SetUserData(userData);
    TRANSFER(m_TOS);

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        AcceptReadConstant(transfer.IsCorrupted() || transfer.GetCachedReader().IsOutOfBounds());
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                       std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        AcceptReadConstant(transfer.GetCachedReader().IsOutOfBounds());
}
