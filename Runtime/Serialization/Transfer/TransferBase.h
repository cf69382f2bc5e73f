#pragma once
// TransferBase: what every transfer kind shares (instruction flags, user
// data, memory label) and the base answers of the kind queries. A transfer
// object serves one pass over one object on one thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

// Options for a whole pass.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    kReadWriteFromSerializedFile = 0x1,
    kSerializeDebugProperties = 0x20,
    kSwapEndianess = 0x200,
    kDontRequireAllMetaFlags = 0x2000,
    kIsCloningObject = 0x4000, // the pass copies objects in memory
    kLoadingThread = 0x800000,
    kIsBuiltinResourcesFile = 0x1000000,
    kIsCloningObjectReadSide = 0x10000000,
};

inline TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return TransferInstructionFlags(uint32_t(a) | uint32_t(b));
}

typedef int32_t BuildTargetPlatform;

struct BuildTargetSelection
{
    BuildTargetPlatform platform;
    int32_t subTarget;

    constexpr BuildTargetSelection() : platform(-2), subTarget(0) {}
    constexpr BuildTargetSelection(BuildTargetPlatform p, int32_t s) : platform(p), subTarget(s) {}
    static constexpr BuildTargetSelection NoTarget() { return BuildTargetSelection(-2, 0); }
    bool operator==(const BuildTargetSelection& o) const { return platform == o.platform && subTarget == o.subTarget; }
    bool operator!=(const BuildTargetSelection& o) const { return !(*this == o); }
};

typedef int32_t MobileTextureSubtarget;

// Bits 0-7 the texture sub-target, bits 8-31 a mask of graphics APIs.
class MobileBuildSubTarget
{
public:
    explicit MobileBuildSubTarget(uint32_t raw = 0) : m_Value(raw) {}
    MobileBuildSubTarget(MobileTextureSubtarget texture, uint32_t apiMask)
        : m_Value((apiMask << 8) | (uint32_t(texture) & 0xFFu))
    {
    }
    MobileTextureSubtarget GetTextureSubtarget() const { return MobileTextureSubtarget(m_Value & 0xFFu); }
    uint32_t GetGraphicsAPIMask() const { return m_Value >> 8; }
    bool IsGraphicsAPIEnabled(uint32_t api) const { return ((GetGraphicsAPIMask() >> (api % 32)) & 1u) != 0; }
    uint32_t GetRawValue() const { return m_Value; }

private:
    uint32_t m_Value;
};

class TransferBase
{
public:
    TransferBase() : m_Flags(0), m_UserData(nullptr), m_MemLabel(MemLabelIdentifier(0)) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemLabelIdentifier label) { m_MemLabel = label; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool NeedsInstanceIDRemapping() const { return false; }
    bool ConvertEndianess() const { return false; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool IsReadingBackwardsCompatible() const { return false; }
    bool DidReadLastProperty() const { return false; }
    bool DidReadLastPPtrProperty() const { return false; }
    bool IsSerializingForGameRelease() const { return true; }
    bool AssetMetaDataOnly() const { return false; }
    bool IsBuildingResourceImage() const { return false; }
    bool IsBuildingTargetPlatform(BuildTargetPlatform) const { return false; }
    bool IsSerializingDebugProperties() const { return false; }
    bool IsSerializingForInspector() const { return false; }
    bool IsWritingGameReleaseData() const { return false; }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection::NoTarget(); }

    void SetVersion(int) {}
    void AddMetaFlag(uint32_t) {}
    void Align() {}
    void BeginMetaGroup(const char*) {}
    void EndMetaGroup() {}

    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }

protected:
    uint32_t m_Flags;
    void* m_UserData;
    MemLabelIdentifier m_MemLabel;
};
