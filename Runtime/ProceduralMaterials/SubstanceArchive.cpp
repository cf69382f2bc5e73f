/*
 * Keeps a package's bytes, and its linked data by prototype name, in a counted object that can
 * outlive the asset. The archive holds the creator's reference and drops it when destroyed; the
 * last Release frees the linked blocks and then the object. A saved block is not replaced, so a
 * pointer from GetLinkedData holds as long as its caller keeps a reference.
 */
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <cstring>

QUELT_REGISTER_CORE_CLASS(SubstanceArchive, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

SubstancePackageData::SubstancePackageData() {}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : m_LinkedData)
        QUELT_FREE(kMemSubstance, entry.second.bytes);
    m_LinkedData.clear();
    m_AddedPrototypes.clear();
    m_PackageData.clear_dealloc();
}

void SubstancePackageData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release order lets the destroying thread see what other holders wrote before they
    // let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemSubstance);
}

bool SubstancePackageData::HasLinkedData(const QueltStr& prototypeName) const
{
    return m_LinkedData.find(prototypeName) != m_LinkedData.end();
}

const uint8_t* SubstancePackageData::GetLinkedData(const QueltStr& prototypeName) const
{
    auto it = m_LinkedData.find(prototypeName);
    return it == m_LinkedData.end() ? nullptr : it->second.bytes;
}

size_t SubstancePackageData::GetLinkedDataSize(const QueltStr& prototypeName) const
{
    auto it = m_LinkedData.find(prototypeName);
    return it == m_LinkedData.end() ? 0 : it->second.size;
}

bool SubstancePackageData::SaveLinkedData(const QueltStr& prototypeName, const uint8_t* bytes, size_t size)
{
    if (HasLinkedData(prototypeName))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    // An empty block still takes one byte, so that the saved data has an address and GetLinkedData
    // does not return null for it.
    uint8_t* block = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemSubstance, size == 0 ? 1 : size, 32));
    if (block == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    if (size != 0)
        std::memcpy(block, bytes, size);
    m_LinkedData[prototypeName] = LinkedBlock{block, size};
    return true;
}

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackageData(QUELT_NEW(SubstancePackageData, kMemSubstance)())
{
}

SubstanceArchive::~SubstanceArchive()
{
    m_PackageData->Release();
}

void SubstanceArchive::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_PackageData->SetArchiveInstanceID(GetInstanceID());
}
