#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"

QUELT_REGISTER_CORE_CLASS(SpeedTreeWindAsset, nullptr, nullptr, nullptr);

// The byte-swapping writer writes nothing of this class, not even its name;
// the other kinds transfer the whole asset.
void SpeedTreeWindAsset::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void SpeedTreeWindAsset::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void SpeedTreeWindAsset::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void SpeedTreeWindAsset::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(SpeedTreeWindAsset)
QUELT_IMPLEMENT_REDIRECT_SAFE(SpeedTreeWindAsset)
// Nothing to remap: the class holds no persistent references.
void SpeedTreeWindAsset::VirtualRedirectTransfer(RemapPPtrTransfer&) {}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// An object freed without its clean-up leaves no pointer behind.
SpeedTreeWindAsset::~SpeedTreeWindAsset()
{
    if (SpeedTreeLocalWindManager* manager = FindSpeedTreeLocalWindManager())
        manager->UnregisterWind(&m_Wind);
}

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GetSpeedTreeLocalWindManager().RegisterWind(&m_Wind);
}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    GetSpeedTreeLocalWindManager().UnregisterWind(&m_Wind);
    Super::MainThreadCleanup();
}
