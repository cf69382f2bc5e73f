#pragma once
// PreloadData: the stored list of objects a scene (or the global managers'
// assets file) loads first, and the asset bundles it depends on. The object
// at local identifier 1 of a shared assets file. Same thread rules as Object.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PreloadData, NamedObject, ClassID(PreloadData), "PreloadData")

    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PreloadData() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }

    // Resizes the array to the asset count and copies their instance IDs in order.
    void GetPreloadAssetInstanceIDs(dynamic_array<int, alignof(int)>& out) const;

    static void InitializeClass();
    static void CleanupClass();

    std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemSerialization>> m_Assets;
    std::vector<QueltStr, stl_allocator<QueltStr, kMemSerialization>> m_Dependencies;
};
