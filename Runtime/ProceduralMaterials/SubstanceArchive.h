#pragma once
// SubstanceArchive (class 184): the asset holding one package's bytes. The
// bytes, and the linked data saved per graph, live in a reference-counted
// SubstancePackageData that every procedural material bound to the archive
// also holds, so that a material keeps its package after the archive goes.
// Main thread, except the reference count (the processing thread's request
// copies hold references too).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"

#include <atomic>
#include <map>
#include <set>

class SubstancePackageData
{
public:
    // Starts with one reference, the creator's.
    SubstancePackageData();
    virtual ~SubstancePackageData();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the object.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    bool HasLinkedData(const QueltStr& prototypeName) const;
    // The saved block, or null.
    const uint8_t* GetLinkedData(const QueltStr& prototypeName) const;
    size_t GetLinkedDataSize(const QueltStr& prototypeName) const;
    // Stores a copy; false (with a warning) when the name has data already
    // or the block cannot be allocated.
    bool SaveLinkedData(const QueltStr& prototypeName, const uint8_t* bytes, size_t size);

    int GetArchiveInstanceID() const { return m_ArchiveInstanceID; }
    void SetArchiveInstanceID(int id) { m_ArchiveInstanceID = id; }
    dynamic_array<uint8_t>& GetPackageData() { return m_PackageData; }
    const dynamic_array<uint8_t>& GetPackageData() const { return m_PackageData; }

    // The linker's bookkeeping for the link being built.
    bool m_PushedToLink = false;
    std::set<QueltStr> m_AddedPrototypes;

private:
    struct LinkedBlock
    {
        uint8_t* bytes = nullptr;
        size_t size = 0;
    };
    std::atomic<int> m_RefCount{1};
    // std::less on the strings: byte order, the shorter first on a common
    // prefix.
    std::map<QueltStr, LinkedBlock> m_LinkedData;
    int m_ArchiveInstanceID = 0;
    dynamic_array<uint8_t> m_PackageData = dynamic_array<uint8_t>(kMemDynamicArray);
};

class SubstanceArchive : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject, ClassID(SubstanceArchive), "SubstanceArchive")
public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int64_t GetRuntimeMemorySize() const override { return 0; }

    SubstancePackageData* GetPackageData() const { return m_PackageData; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_PackageData->GetPackageData(), "m_PackageData");
        transfer.Align();
    }

private:
    SubstancePackageData* m_PackageData;
};
