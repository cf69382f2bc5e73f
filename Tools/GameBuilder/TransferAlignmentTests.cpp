#include "Tools/GameBuilder/TransferAlignment.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// Builds small trees by hand: Field adds a node under parent.
class TreeBuilder
{
public:
    TreeBuilder() { m_Tree.SetType(m_Tree.Root(), "Test"), m_Tree.SetName(m_Tree.Root(), "Base"); }
    TypeTreeIterator Root() const { return m_Tree.Root(); }
    TypeTreeIterator Field(const TypeTreeIterator& parent, const char* type, const char* name, int32_t size,
                           uint32_t flags = 0)
    {
        TypeTreeIterator it = m_Tree.AddChildNode(parent);
        m_Tree.SetType(it, type);
        m_Tree.SetName(it, name);
        m_Tree.GetNode(it).m_ByteSize = size;
        m_Tree.GetNode(it).m_MetaFlag = flags;
        return it;
    }
    // A container field of the element type; returns the element node.
    TypeTreeIterator Vector(const TypeTreeIterator& parent, const char* name, const char* elementType,
                            int32_t elementSize, uint32_t arrayFlags = 0)
    {
        TypeTreeIterator field = Field(parent, "vector", name, -1);
        TypeTreeIterator array = Field(field, "Array", "Array", -1, arrayFlags);
        m_Tree.GetNode(array).m_IsArray = 1;
        Field(array, "int", "size", 4);
        return Field(array, elementType, "data", elementSize);
    }
    void String(const TypeTreeIterator& parent, const char* name)
    {
        TypeTreeIterator field = Field(parent, "string", name, -1);
        TypeTreeIterator array = Field(field, "Array", "Array", -1, kAlignAfterFlag);
        m_Tree.GetNode(array).m_IsArray = 1;
        Field(array, "int", "size", 4);
        Field(array, "char", "data", 1);
    }
    std::vector<std::string> Check() const { return FindFieldsWithoutAlign(m_Tree); }

    TypeTree m_Tree;
};

TEST(TransferAlignment, FindsSmallFieldsThatAreNotAlignedAfter)
{
    TreeBuilder t;
    t.Field(t.Root(), "UInt16", "m_Tag", 2);
    t.Field(t.Root(), "bool", "m_IsActive", 1);
    t.Field(t.Root(), "int", "m_Count", 4);
    t.Field(t.Root(), "bool", "m_Aligned", 1, kAlignAfterFlag);
    t.String(t.Root(), "m_Name");
    t.Vector(t.Root(), "m_Bytes", "UInt8", 1);
    t.Vector(t.Root(), "m_AlignedBytes", "UInt8", 1, kAlignAfterFlag);
    TypeTreeIterator entry = t.Vector(t.Root(), "m_Map", "pair", -1);
    t.Field(entry, "int", "first", 4);
    t.Field(entry, "UInt16", "second", 2);
    // A run of bytes needs its align after the last.
    t.Field(t.Root(), "bool", "m_First", 1);
    t.Field(t.Root(), "UInt8", "m_Last", 1);
    EXPECT_EQ((std::vector<std::string>{"Base.m_Tag", "Base.m_IsActive", "Base.m_Bytes", "Base.m_Map", "Base.m_Last"}),
              t.Check());
}

TEST(TransferAlignment, PackedFixedStructuresAndAlignedNestingPass)
{
    TreeBuilder t;
    // Sixteen bytes in a row, 16 in all: a hash.
    TypeTreeIterator hash = t.Field(t.Root(), "Hash128", "m_Hash", 16);
    for (int i = 0; i < 16; ++i)
        t.Field(hash, "UInt8", "bytes", 1);
    // A structure inside an element that keeps the contract itself.
    TypeTreeIterator element = t.Vector(t.Root(), "m_Entries", "Entry", -1);
    t.String(element, "name");
    t.Field(element, "bool", "enabled", 1, kAlignAfterFlag);
    // Booleans in a row, aligned after the last.
    for (const char* name : {"a", "b", "c"})
        t.Field(t.Root(), "bool", name, 1);
    t.Field(t.Root(), "bool", "d", 1, kAlignAfterFlag);
    // A map entry whose string key aligns itself.
    TypeTreeIterator pair = t.Vector(t.Root(), "m_Lookup", "pair", -1);
    t.String(pair, "first");
    t.Field(pair, "int", "second", 4);
    EXPECT_TRUE(t.Check().empty());

    // The same element without its align is named by its path.
    TreeBuilder bad;
    TypeTreeIterator badElement = bad.Vector(bad.Root(), "m_Entries", "Entry", -1);
    bad.Field(badElement, "bool", "enabled", 1);
    bad.Field(badElement, "int", "count", 4);
    EXPECT_EQ(std::vector<std::string>{"Base.m_Entries.Array.data.enabled"}, bad.Check());
}

// The value types that classes hold keep it too.
TEST(TransferAlignment, ValueTypesAlignAfterTheirSmallFields)
{
    TypeTree tree;
    ProxyTransfer proxy(tree, kReadWriteFromSerializedFile, nullptr, 0);
    Gradient gradient;
    AnimationCurve curve;
    proxy.BeginTransfer("Base", "Holder", nullptr, 0);
    proxy.Transfer(gradient, "m_Gradient");
    proxy.Transfer(curve, "m_Curve");
    proxy.EndTransfer();
    EXPECT_EQ(std::vector<std::string>{}, FindFieldsWithoutAlign(tree));
}

// Every class this player registers keeps the contract in its running layout,
// but for stored forms that end on a small field with no padding after it.
TEST(TransferAlignment, EveryRegisteredClassAlignsAfterItsSmallFields)
{
    const std::set<std::string> kUnpaddedEnds = {
        "PlayerSettings: Base.cloudEnabled", "MonoScript: Base.m_IsEditorScript", "Camera: Base.m_StereoMirrorMode",
        // Flares store their bools unpadded.
        "Flare: Base.m_UseFog", "LensFlare: Base.m_Directional", "LineRenderer: Base.m_UseWorldSpace",
        "TrailRenderer: Base.m_Autodestruct",
        // Joints end on their two flags, unpadded.
        "FixedJoint: Base.m_EnablePreprocessing", "HingeJoint: Base.m_EnablePreprocessing",
        "SpringJoint: Base.m_EnablePreprocessing", "CharacterJoint: Base.m_EnablePreprocessing",
        "ConfigurableJoint: Base.m_EnablePreprocessing",
        // A 16-bit link type packed with two bytes into one word.
        "NavMeshData: Base.m_OffMeshLinks.Array.data.m_LinkType",
        // A terrain collider's stored form ends on its tree flag, unpadded.
        "TerrainCollider: Base.m_EnableTreeColliders",
        // A canvas's stored form ends on its sorting fields.
        "Canvas: Base.m_SortingOrder", "Canvas: Base.m_TargetDisplay",
        // A binding packs 2 + 1 + 1 bytes: whole words, no Align.
        "AnimationClip: Base.m_ClipBindingConstant.genericBindings.Array."
        "data.classID",
        "AnimationClip: Base.m_ClipBindingConstant.genericBindings.Array."
        "data.isPPtrCurve"};
    StartEngineForGameBuilder();
    dynamic_array<ClassIDType> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Object), classes, true);
    ASSERT_GT(classes.size(), 10u);
    GameBuilder builder;
    size_t checked = 0;
    for (ClassIDType classID : classes)
    {
        Object* object = builder.CreateObject(int(classID));
        if (object == nullptr)
            continue;
        ++checked;
        for (const std::string& field : FindFieldsWithoutAlign(*object))
        {
            const std::string where = std::string(Object::ClassIDToString(int(classID))) + ": " + field;
            if (kUnpaddedEnds.count(where) == 0)
                ADD_FAILURE() << where << ": no Align after it";
        }
    }
    EXPECT_GT(checked, 10u);
}
} // namespace
