/*
 * Lets the owner of the class registry hook read a PreloadData object's asset list through a plain
 * function pointer. Class initialization installs a forwarding function that copies the instance
 * IDs of m_Assets into the caller's array, and class clean-up clears the pointer again.
 */
#include "Runtime/Serialization/PreloadData.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"

QUELT_REGISTER_CORE_CLASS(PreloadData, &PreloadData::InitializeClass, nullptr, &PreloadData::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

namespace
{
void CopyPreloadAssets(Object& preloadData, dynamic_array<int, alignof(int)>& out)
{
    static_cast<PreloadData&>(preloadData).GetPreloadAssetInstanceIDs(out);
}
} // namespace

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PreloadData::~PreloadData() = default;

void PreloadData::GetPreloadAssetInstanceIDs(dynamic_array<int, alignof(int)>& out) const
{
    // Old contents need no clearing, because the loop overwrites every element of the resized
    // array.
    out.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

// The global managers' loader asks the owner of the class for the list.
void PreloadData::InitializeClass()
{
    SetPreloadDataAssetsFunction(&CopyPreloadAssets);
}

void PreloadData::CleanupClass()
{
    SetPreloadDataAssetsFunction(nullptr);
}
