#include "Runtime/Core/Utilities/CommonStrings.h"

#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstring>

// The literal's own terminator is the NUL of the final, empty string.
const char kCommonStringsBlock[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0ColorRGBA\0"
    "Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0GameObject\0"
    "Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0MonoBehaviour\0"
    "MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0m_Enabled\0m_ExtensionPtr\0"
    "m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0m_ObjectHideFlags\0m_PrefabInternal\0"
    "m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0PPtr<Component>\0"
    "PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0"
    "PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0Quaternionf\0"
    "Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0staticvector\0string\0"
    "TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0UInt64\0UInt8\0"
    "unsigned int\0unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
    "m_ScriptingClassIdentifier\0";

static_assert(sizeof(kCommonStringsBlock) == kCommonStringsBlockSize, "the common string block has fixed offsets");

namespace
{
CommonStringTable* gCommonStringTable = nullptr;
StaticInitCleanupRegistrar gCommonStringTableRegistration(&BuildCommonStringTable, &DestroyCommonStringTable, 0);
} // namespace

uint32_t CommonStringHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
    {
        const uint32_t t = h * 16 + uint32_t(int32_t(static_cast<signed char>(*p)));
        h = t ^ ((t >> 28) * 0x10000010u);
    }
    return h;
}

CommonStringTable::CommonStringTable()
{
    for (auto& bucket : buckets)
        bucket.set_memory_label(kMemString);
}

void BuildCommonStringTable(void*)
{
    if (gCommonStringTable)
        return;
    CommonStringTable* table = QUELT_NEW(CommonStringTable, kMemString)();
    const char* p = kCommonStringsBlock;
    for (size_t i = 0; i < kCommonStringsCount; ++i)
    {
        const uint32_t hash = CommonStringHash(p);
        table->buckets[hash % CommonStringTable::kBucketCount].push_back(CommonStringTable::Entry{hash, 0, p});
        p += std::strlen(p) + 1;
    }
    for (auto& bucket : table->buckets)
        bucket.shrink_to_fit();
    gCommonStringTable = table;
}

void DestroyCommonStringTable(void*)
{
    QUELT_DELETE(gCommonStringTable, kMemString);
    gCommonStringTable = nullptr;
}

const CommonStringTable* GetCommonStringTable()
{
    return gCommonStringTable;
}

const char* FindCommonString(const CommonStringTable* table, const char* text)
{
    if (!text || IsCommonString(text))
        return text;
    if (!table)
        return nullptr;
    const uint32_t hash = CommonStringHash(text);
    for (const CommonStringTable::Entry& entry : table->buckets[hash % CommonStringTable::kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}
