/*
 * Maintains the meta-flag stack of the reference-visiting transfer and uses that transfer to
 * gather strong dependencies. The collector is the mapper: each strong reference it is handed
 * leads to a target, which it visits with a new transfer that reports back to the same collector,
 * so the walk goes depth first. The shared ID set ends cycles.
 */
#include "Runtime/Objects/RemapPPtrTransfer.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
const size_t kInitialMetaStackCapacity = 4;
}

RemapPPtrTransfer::RemapPPtrTransfer(uint32_t flags, bool readsReferences)
    : m_GenerateIDFunctor(nullptr), m_MetaMaskStack(kMemTempAlloc), m_CachedMetaMaskStackTop(0),
      m_ReadPPtrs(readsReferences)
{
    m_Flags = flags;
    m_MetaMaskStack.reserve(kInitialMetaStackCapacity);
    // The base entry keeps back() valid before the first push.
    m_MetaMaskStack.push_back(0);
}

RemapPPtrTransfer::RemapPPtrTransfer(const RemapPPtrTransfer& other)
    : TransferBase(other), m_GenerateIDFunctor(other.m_GenerateIDFunctor), m_MetaMaskStack(kMemTempAlloc),
      m_CachedMetaMaskStackTop(other.m_CachedMetaMaskStackTop), m_ReadPPtrs(other.m_ReadPPtrs)
{
    m_MetaMaskStack = other.m_MetaMaskStack;
}

RemapPPtrTransfer& RemapPPtrTransfer::operator=(const RemapPPtrTransfer& other)
{
    if (this == &other)
        return *this;
    TransferBase::operator=(other);
    m_GenerateIDFunctor = other.m_GenerateIDFunctor;
    m_MetaMaskStack = other.m_MetaMaskStack;
    m_CachedMetaMaskStackTop = other.m_CachedMetaMaskStackTop;
    m_ReadPPtrs = other.m_ReadPPtrs;
    return *this;
}

// Nested fields inherit the outer flags: pushing 0x40 on top of 0x1 gives 0x41. The cached top
// must follow every stack change, because mappers are given the cached value.
void RemapPPtrTransfer::PushMetaFlag(uint32_t flags)
{
    m_MetaMaskStack.push_back(m_MetaMaskStack.back() | flags);
    m_CachedMetaMaskStackTop = m_MetaMaskStack.back();
}

void RemapPPtrTransfer::PopMetaFlag()
{
    if (m_MetaMaskStack.size() > 1)
        m_MetaMaskStack.pop_back();
    m_CachedMetaMaskStackTop = m_MetaMaskStack.back();
}

// Changes the top entry in place, so the flags last until that entry is popped; on the base entry
// they stay.
void RemapPPtrTransfer::AddMetaFlag(uint32_t flags)
{
    m_MetaMaskStack.back() |= flags;
    m_CachedMetaMaskStackTop = m_MetaMaskStack.back();
}

namespace
{
// Follows strong references only; answers the old ID, so nothing changes.
class StrongDependencyCollector final : public GenerateIDFunctor
{
public:
    explicit StrongDependencyCollector(std::set<int32_t>& instanceIDs) : m_InstanceIDs(instanceIDs) {}

    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override
    {
        if ((metaFlags & kStrongReferenceFlag) == 0)
            return oldInstanceID;
        // Loads the target from its file when it is not loaded.
        Object* target = PPtrBase::Dereference(oldInstanceID);
        // The ID is inserted before the visit, so for A to B to A the second meeting with A stops
        // there.
        if (target != nullptr && m_InstanceIDs.insert(target->GetInstanceID()).second)
            Visit(*target);
        return oldInstanceID;
    }

    // A fresh transfer starts with flags 0, so the strong flag that led here does not spread to
    // the target's own weak references.
    void Visit(Object& object)
    {
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        object.VirtualRedirectTransfer(transfer);
    }

private:
    std::set<int32_t>& m_InstanceIDs;
};
} // namespace

void CollectStrongDependencies(Object& object, std::set<int32_t>& instanceIDs)
{
    // IDs already in the set count as visited, so a caller's earlier entries are not walked again.
    if (!instanceIDs.insert(object.GetInstanceID()).second)
        return;
    StrongDependencyCollector collector(instanceIDs);
    collector.Visit(object);
}

// The core math types' transfer templates for this kind (the other kinds
// compile them beside the transfer framework).
template void Gradient::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void AnimationCurveTpl<float>::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void AnimationCurveTpl<Vector3f>::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void AnimationCurveTpl<Quaternionf>::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
