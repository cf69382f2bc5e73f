/*
 * Walks a clip's value table front to back, collapsing each transform group into one binding; a
 * missing or empty table leaves the caller's list untouched.
 */
#include "Runtime/Animation/Clips/GenericBinding.h"

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Core/Utilities/CRC32.h"

void RebuildBindingsFromValueTable(const animator::ClipMuscleConstant* constant,
                                   dynamic_array<GenericBinding>& bindings)
{
    if (constant == nullptr || constant->m_Clip.IsNull() || constant->m_Clip->m_Binding.IsNull())
        return;
    const animator::ValueArrayConstant& table = *constant->m_Clip->m_Binding;
    const animator::ValueConstant* values = table.m_ValueArray.Get();
    if (values == nullptr || table.m_Count == 0)
        return;
    // Hashed once, on the first call that gets past the checks above.
    static const uint32_t kPositionX = ComputeStringCRC32("PositionX");
    static const uint32_t kQuaternionX = ComputeStringCRC32("QuaternionX");
    static const uint32_t kScaleX = ComputeStringCRC32("ScaleX");
    for (uint32_t i = 0; i < table.m_Count;)
    {
        GenericBinding binding;
        const animator::ValueConstant& value = values[i];
        if (value.m_TypeID == kPositionX || value.m_TypeID == kQuaternionX || value.m_TypeID == kScaleX)
        {
            binding.path = value.m_ID;
            binding.attribute = value.m_TypeID == kPositionX ? 1 : value.m_TypeID == kQuaternionX ? 2 : 3;
            binding.classID = 4;
            // Skips the group's other components, which must follow the first directly: a
            // quaternion at index 3 makes 7 the next index read.
            i += value.m_TypeID == kQuaternionX ? 4 : 3;
        }
        else
        {
            // The identifier goes into attribute here, not path, which keeps its default of 0.
            binding.attribute = value.m_ID;
            binding.classID = 95;
            i += 1;
        }
        bindings.push_back(binding);
    }
}
