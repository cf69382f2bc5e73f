/*
 * Checks the path from key hashing to the written value: hashes, index numbers, attribute parsing,
 * target lookup, and values read back from the objects after ApplyFloatToBoundTarget. The tests on
 * the fixture share a small hierarchy, Root with one Child, which is built anew for each test and
 * destroyed after it. Most of them run a local table of cases through one loop. Tests that resolve
 * attributes use the process-wide type-tree cache, except the last, which needs a cache of its own
 * to count the trees.
 */
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBinding.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace legacy_binding_tests
{
// Expected values from Python: h = ((h << 4) + signed byte) & 0xFFFFFFFF,
// g = h & 0xF0000000, h ^= (g >> 24) ^ g; key = elf(path) ^ elf(attribute) ^ 4.
TEST(CurveKeyHash, MatchesTheElfHashOverSignedBytes)
{
    // The path's hash is checked alone, then combined. With an empty path the key is the
    // attribute's hash with bit 2 flipped: 0x5d9be6a comes from 0x5d9be6e. Two empty strings leave
    // just the constant 4.
    const struct
    {
        const char* path;
        const char* attribute;
        uint32_t pathHash;
        uint32_t key;
    } cases[] = {
        {"", "m_LocalPosition", 0x0u, 0x5d9be6au},
        {"Child", "m_LocalRotation", 0x49f024u, 0x5b84eaeu},
        {"Arm/Hand", "m_Color.r", 0x903e4c4u, 0x360fca2u},
        // UTF-8 bytes above 127 count as negative.
        {"\xc3\xa9t\xc3\xa9", "m_Alpha", 0xf23fe29u, 0xc1bc8bcu},
        {"", "", 0x0u, 0x4u},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CurveElfHash(c.path), c.pathHash) << c.path;
        CurveBindingKey key;
        key.path = c.path;
        key.attribute = c.attribute;
        key.classID = 4;
        ComputeCurveKeyHash(key);
        EXPECT_EQ(key.hash, c.key) << c.path << " " << c.attribute;
        key.classID = 114;
        ComputeCurveKeyHash(key);
        EXPECT_EQ(key.hash, c.key) << "the class takes no part";
    }
}

// 1500 keys pass the 1024 that the first 2048 buckets can hold, so the table grows once on the
// way, to 4096.
TEST(CurveKeyIndex, HandsOutIndicesInInsertionOrderAndKeepsThemAcrossGrowth)
{
    CurveKeyIndex index;
    std::vector<std::string> paths;
    // All the strings are made before a key borrows one. Growing the vector later could move them
    // and leave pointers in the index dangling.
    for (int i = 0; i < 1500; ++i)
        paths.push_back("Bone" + std::to_string(i));
    for (int i = 0; i < 1500; ++i)
    {
        CurveBindingKey key;
        key.path = paths[size_t(i)].c_str();
        key.attribute = "m_LocalPosition";
        key.classID = 4;
        ComputeCurveKeyHash(key);
        ASSERT_EQ(index.Insert(key), i);
        ASSERT_EQ(index.Insert(key), i) << "present keys keep their index";
    }
    EXPECT_EQ(index.size(), 1500u);
    // The table is kept at most half full, so 1500 keys need at least 3000 buckets.
    EXPECT_GE(index.GetBucketCount(), 3000u);
    // The stride samples 16 keys, from 0 to 1455, and so covers keys inserted both before and
    // after the growth.
    for (int i = 0; i < 1500; i += 97)
    {
        CurveBindingKey key;
        key.path = paths[size_t(i)].c_str();
        key.attribute = "m_LocalPosition";
        key.classID = 4;
        ComputeCurveKeyHash(key);
        EXPECT_EQ(index.Find(key), i);
        // Same hash, another class: a distinct key.
        key.classID = 23;
        // The hash is not computed again and would be the same anyway, so the search passes the
        // stored key and only the class comparison can tell the two apart.
        EXPECT_EQ(index.Find(key), -1);
    }
}

class BindingTest : public ::testing::Test
{
protected:
    // The object model has to be set up before the first object is made.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Root = &m_Hierarchy.MakeObject("Root");
        m_Child = &m_Hierarchy.MakeObject("Child", m_Root);
    }
    void TearDown() override { m_Hierarchy.DestroyAll(); }
    TestHierarchy m_Hierarchy;
    // Both objects are borrowed from m_Hierarchy and must not be used after DestroyAll.
    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Child = nullptr;
};

TEST_F(BindingTest, MaterialAttributesFollowTheGrammar)
{
    // Failing rows expect kind 0 and slot 0, as a refused attribute has to clear both outputs. For
    // offset.y the component is 3, because the two offset values follow the two of the scale.
    const struct
    {
        const char* attribute;
        bool ok;
        uint32_t kind;
        intptr_t slot;
        uint32_t component;
        const char* property;
    } cases[] = {
        {"_Color.r", true, kTargetMaterialVectorComponent, 0, 0, "_Color"},
        {"_Color.red", false, 0, 0, 0, ""},
        {"_Color.green", true, kTargetMaterialVectorComponent, 0, 1, "_Color"},
        {"_Color.w", true, kTargetMaterialVectorComponent, 0, 3, "_Color"},
        {"[1]._MainTex.offset.y", true, kTargetMaterialScaleOffset, 1, 3, "_MainTex"},
        {"_MainTex.scale.x", true, kTargetMaterialScaleOffset, 0, 0, "_MainTex"},
        {"[12]._Glossiness", true, kTargetMaterialFloat, 12, 0, "_Glossiness"},
        {"_Glossiness", true, kTargetMaterialFloat, 0, 0, "_Glossiness"},
        {"[3]", false, 0, 0, 0, ""},
        {"_Color.q", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Both outputs start with junk so that a refusal has to clear them. 77 is not
        // kTargetGenericBinding, which would make the call return at once.
        void* address = reinterpret_cast<void*>(1);
        uint32_t kind = 77;
        // Resolving a class 21 attribute does not look at the target, so a plain game object will
        // do here.
        EXPECT_EQ(ResolveCurveProperty(GetTypeTreeBindingCache(), 21, *m_Root, c.attribute, address, kind), c.ok)
            << c.attribute;
        EXPECT_EQ(kind & 0xF, c.kind) << c.attribute;
        // For material kinds the address is the slot number itself, not a pointer.
        EXPECT_EQ(reinterpret_cast<intptr_t>(address), c.slot) << c.attribute;
        if (!c.ok)
            continue;
        // Bits 28 and up hold the component; for a float property they are 0.
        EXPECT_EQ(kind >> 28, c.component) << c.attribute;
        EXPECT_EQ((kind >> 4) & 0xFFFFFF, uint32_t(ShaderLang::FastPropertyName(c.property).index) & 0xFFFFFF)
            << c.attribute;
    }
}

// "material." curves of any renderer class write the renderer's own
// property sheet, never a material.
TEST_F(BindingTest, RendererMaterialPropertiesWriteTheRenderersPropertySheet)
{
    QueltStr error;
    Renderer* renderer = static_cast<Renderer*>(AddComponentByName(*m_Root, "MeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    // The class ID does not matter on this route, only that the object is a renderer, so rows with
    // 23 and 25 bind alike. The rows refused by the property-sheet parser go on to the type tree
    // and must find no field there either.
    const struct
    {
        int32_t classID;
        const char* attribute;
        bool ok;
        int component; // -1: a float property
        float value;
    } cases[] = {
        {25, "material._Color.r", true, 0, 0.75f},   {23, "material._Color.g", true, 1, 0.5f},
        {25, "material._Tint.w", true, 3, 0.25f},    {25, "material._Cutoff", true, -1, 0.4f},
        {25, "material._Color.red", false, 0, 0.0f}, {25, "material._Color.q", false, 0, 0.0f},
        {25, "material.", false, 0, 0.0f},           {25, "material._Color.", false, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        void* address = nullptr;
        uint32_t kind = 0;
        const bool bound =
            ResolveCurveProperty(GetTypeTreeBindingCache(), c.classID, *renderer, c.attribute, address, kind);
        EXPECT_EQ(bound, c.ok) << c.attribute;
        if (!bound || !c.ok)
            continue;
        EXPECT_EQ(kind & 0xF, uint32_t(kTargetRendererProperty)) << c.attribute;
        // Built by hand the way BindCurveKey would fill it. The object is required, since the
        // write goes through the renderer and not through the address.
        BoundCurveTarget record;
        record.kind = kind;
        record.targetAddress = address;
        record.targetObject = renderer;
        EXPECT_TRUE(ApplyFloatToBoundTarget(record, c.value)) << c.attribute;
        const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
        ASSERT_NE(sheet, nullptr) << c.attribute;
        // Skips the nine characters of "material." to get the bare property name, which is what
        // the sheet stores its values under.
        const char* dot = std::strchr(c.attribute + 9, '.');
        const std::string name = dot != nullptr ? std::string(c.attribute + 9, dot) : std::string(c.attribute + 9);
        const ShaderLang::FastPropertyName id(name.c_str());
        if (c.component < 0)
        {
            // Floats and vectors are looked up by different types, so finding the entry also
            // proves that the right kind of property was written.
            const int offset = sheet->FindPropertyOffset(id, kShaderPropFloat);
            ASSERT_GE(offset, 0) << c.attribute;
            EXPECT_FLOAT_EQ(sheet->GetValueAt<float>(offset), c.value) << c.attribute;
            continue;
        }
        const int offset = sheet->FindPropertyOffset(id, kShaderPropVector);
        ASSERT_GE(offset, 0) << c.attribute;
        const Vector4f v = sheet->GetValueAt<Vector4f>(offset);
        EXPECT_FLOAT_EQ(v[c.component], c.value) << c.attribute;
    }
    // Both colour components landed in one entry.
    const int offset =
        renderer->GetCustomProperties()->FindPropertyOffset(ShaderLang::FastPropertyName("_Color"), kShaderPropVector);
    const Vector4f color = renderer->GetCustomProperties()->GetValueAt<Vector4f>(offset);
    // The r value comes from the first row and has to survive the later write of g to the same
    // vector.
    EXPECT_FLOAT_EQ(color.x, 0.75f);
    EXPECT_FLOAT_EQ(color.y, 0.5f);
}

// Binds four keys at once: a transform component, a boolean field, an integer field and a name
// that does not exist. All of them get a record, whether bound or not.
TEST_F(BindingTest, NativeFieldsBindThroughTheirTypeTreeOffsets)
{
    QueltStr error;
    Animation* animation = static_cast<Animation*>(AddComponentByName(*m_Child, "Animation", &error));
    ASSERT_NE(animation, nullptr) << error.c_str();
    Transform& root = m_Root->GetComponent<Transform>();
    const char* attributes[] = {"m_LocalPosition.x", "m_Enabled", "m_CullingType", "m_Nothing"};
    const int32_t classes[] = {4, 111, 111, 111};
    CurveKeyIndex index;
    std::vector<CurveBindingKey> keys;
    for (int i = 0; i < 4; ++i)
    {
        CurveBindingKey key;
        key.path = "Child";
        key.classID = classes[i];
        key.attribute = attributes[i];
        ComputeCurveKeyHash(key);
        // The expected index matters below, where targets[i] is taken to be the record of
        // attributes[i].
        ASSERT_EQ(index.Insert(key), i);
    }
    dynamic_array<BoundCurveTarget> targets(kMemTempAlloc);
    std::vector<Transform*> roots;
    // Starts at -1 to show that BindCurveKeys resets the mask before it adds bits.
    int mask = -1;
    BindCurveKeys(GetTypeTreeBindingCache(), index, root, targets, roots, mask);
    ASSERT_EQ(targets.size(), 4u);
    Transform& child = m_Child->GetComponent<Transform>();
    // A float inside the transform: a field, yet still a position change.
    EXPECT_EQ(targets[0].Kind(), uint32_t(kTargetFloatField));
    EXPECT_EQ(targets[0].targetObject, &child);
    // Bit 1 stands for position: "m_LocalPosition.x" is matched by its prefix even though it was
    // bound as a plain field.
    EXPECT_EQ(mask, 1);
    // Only Child carries a transform curve, so it is the one root collected and the hierarchy's
    // own root is not.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], &child);
    EXPECT_TRUE(ApplyFloatToBoundTarget(targets[0], 4.5f));
    // Reading through the getter proves that the offset from the type tree points at the real x of
    // the position.
    EXPECT_FLOAT_EQ(child.GetLocalPosition().x, 4.5f);
    // The enabled byte is a boolean: "on" beyond ±0.001.
    EXPECT_EQ(targets[1].Kind(), uint32_t(kTargetBoolField));
    EXPECT_EQ(targets[1].targetObject, animation);
    // The comparison is strict, so 0.001 itself is still off while 0.0011 is on with either sign.
    const struct
    {
        float value;
        bool on;
    } bools[] = {{0.0011f, true}, {-0.0011f, true}, {0.001f, false}, {1.0f, true}};
    for (const auto& b : bools)
    {
        EXPECT_TRUE(ApplyFloatToBoundTarget(targets[1], b.value));
        // Reads the byte at the bound address directly, because the raw write does not pass
        // through the component's setter.
        EXPECT_EQ(*static_cast<uint8_t*>(targets[1].targetAddress), b.on ? 1 : 0) << b.value;
    }
    // Integers and unknown names are not bindable.
    EXPECT_EQ(targets[2].Kind(), uint32_t(kTargetUnbound));
    EXPECT_EQ(targets[3].Kind(), uint32_t(kTargetUnbound));
    EXPECT_FALSE(ApplyFloatToBoundTarget(targets[3], 1.0f));
    // Binding again gives the same records and keeps the component's masks.
    targets[0].stateMask = 5;
    BindCurveKeys(GetTypeTreeBindingCache(), index, root, targets, roots, mask);
    EXPECT_EQ(targets[0].stateMask, 5u);
    EXPECT_EQ(targets[0].targetObject, &child);
}

TEST_F(BindingTest, PathsAndSpecialAttributesFindTheirTargets)
{
    Transform& root = m_Root->GetComponent<Transform>();
    // The last two rows fail in different ways: no transform has the path "Nowhere", while "Child"
    // exists but has no component of class 111 in this test.
    const struct
    {
        const char* path;
        int32_t classID;
        const char* attribute;
        uint32_t kind;
        Object* target;
    } cases[] = {
        {"", 4, "m_LocalPosition", kTargetLocalPosition, &root},
        {"Child", 4, "m_LocalRotation", kTargetLocalRotation, &m_Child->GetComponent<Transform>()},
        {"Child", 4, "m_LocalEuler", kTargetLocalEuler, &m_Child->GetComponent<Transform>()},
        {"Child", 4, "m_LocalScale", kTargetLocalScale, &m_Child->GetComponent<Transform>()},
        {"", 1, "m_IsActive", kTargetGameObjectActive, m_Root},
        {"Nowhere", 4, "m_LocalPosition", kTargetUnbound, nullptr},
        {"Child", 111, "m_Enabled", kTargetUnbound, nullptr},
    };
    for (const auto& c : cases)
    {
        CurveBindingKey key;
        key.path = c.path;
        key.classID = c.classID;
        key.attribute = c.attribute;
        ComputeCurveKeyHash(key);
        BoundCurveTarget record;
        // The result and the kind have to agree: false goes with kTargetUnbound and a null object.
        EXPECT_EQ(BindCurveKey(GetTypeTreeBindingCache(), key, root, record), c.kind != kTargetUnbound) << c.path;
        EXPECT_EQ(record.Kind(), c.kind) << c.path << " " << c.attribute;
        EXPECT_EQ(record.targetObject, c.target) << c.path << " " << c.attribute;
    }
}
} // namespace legacy_binding_tests

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

namespace legacy_binding_tests
{
// The mesh gets the channels Smile and Blink in that order, so their indices are 0 and 1, and each
// weight is then written and read back by that index.
TEST_F(BindingTest, BlendShapeChannelsBindByNameOnTheRenderersMesh)
{
    QueltStr error;
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentByName(*m_Child, "SkinnedMeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    BlendShapeData shapes;
    for (const char* name : {"Smile", "Blink"})
    {
        MeshBlendShapeChannel channel;
        InitBlendShapeChannel(name, int(shapes.channels.size()), 0, channel);
        shapes.channels.push_back(channel);
    }
    mesh->SwapBlendShapeData(shapes);
    // The channel name is looked up on the renderer's current mesh, so the mesh has to be assigned
    // before anything is resolved.
    renderer->SetMesh(mesh);
    // "blendShape.Frown" names no channel and "Blink" lacks the prefix. Both go on to the later
    // lookups and have to fail there as well.
    const struct
    {
        const char* attribute;
        bool ok;
        uint32_t channel;
    } cases[] = {{"blendShape.Blink", true, 1},
                 {"blendShape.Smile", true, 0},
                 {"blendShape.Frown", false, 0},
                 {"Blink", false, 0}};
    for (const auto& c : cases)
    {
        void* address = nullptr;
        uint32_t kind = 0;
        EXPECT_EQ(ResolveCurveProperty(GetTypeTreeBindingCache(), 137, *renderer, c.attribute, address, kind), c.ok)
            << c.attribute;
        if (!c.ok)
            continue;
        EXPECT_EQ(kind & 0xF, uint32_t(kTargetBlendShapeWeight));
        // The channel fills all the bits above the low four, so no mask is needed after the shift.
        EXPECT_EQ(kind >> 4, c.channel);
        BoundCurveTarget record;
        record.kind = kind;
        record.targetObject = renderer;
        record.targetAddress = address;
        // The weight depends on the channel, 40 for Smile and 41 for Blink, so a write to the
        // wrong one would show.
        EXPECT_TRUE(ApplyFloatToBoundTarget(record, 40.0f + float(c.channel)));
        EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(c.channel), 40.0f + float(c.channel));
    }
    // The mesh is detached before it is destroyed, because the renderer lives on until TearDown
    // and would otherwise still refer to it.
    renderer->SetMesh(nullptr);
    DestroySingleObject(mesh);
}
} // namespace legacy_binding_tests

namespace legacy_binding_tests
{
// Curves name the base class (25); the offsets must be those of the object's
// own class, or a field of one renderer class would be written into another.
TEST_F(BindingTest, TypeTreesAreCachedByTheTargetsOwnClass)
{
    QueltStr error;
    SkinnedMeshRenderer* skinned =
        static_cast<SkinnedMeshRenderer*>(AddComponentByName(*m_Child, "SkinnedMeshRenderer", &error));
    ASSERT_NE(skinned, nullptr) << error.c_str();
    Object* plain = AddComponentByName(*m_Root, "MeshRenderer", &error);
    ASSERT_NE(plain, nullptr) << error.c_str();
    // A cache of its own keeps trees stored by other tests out of the count at the end.
    TypeTreeBindingCache cache;
    void* address = nullptr;
    uint32_t kind = 0;
    // The key's class is 25, but the tree is looked up by the object's actual class, and that is
    // how a field of the derived class is found.
    ASSERT_TRUE(ResolveCurveProperty(cache, 25, *skinned, "m_UpdateWhenOffscreen", address, kind));
    EXPECT_EQ(kind, uint32_t(kTargetBoolField));
    BoundCurveTarget record;
    record.kind = kind;
    record.targetAddress = address;
    record.targetObject = skinned;
    ApplyFloatToBoundTarget(record, 1.0f);
    EXPECT_TRUE(skinned->GetUpdateWhenOffscreen());
    kind = 0;
    // With a tree shared under class 25 this would succeed and give an offset that belongs to the
    // other class. A failure also has to clear the address left by the first call.
    EXPECT_FALSE(ResolveCurveProperty(cache, 25, *plain, "m_UpdateWhenOffscreen", address, kind));
    EXPECT_EQ(address, nullptr);
    // Both share the base's fields, each through its own tree.
    EXPECT_TRUE(ResolveCurveProperty(cache, 25, *plain, "m_Enabled", address, kind));
    EXPECT_EQ(kind, uint32_t(kTargetBoolField));
    const ptrdiff_t offset = static_cast<char*>(address) - reinterpret_cast<char*>(plain);
    EXPECT_GT(offset, 0);
    // The field has to lie inside the object: past its start and below the size registered for its
    // class.
    EXPECT_LT(size_t(offset), Object::ClassIDToRTTI(plain->GetClassID())->size);
    // Three lookups on two classes leave two trees: the second one on the plain renderer reuses
    // the tree that its failed lookup had stored.
    EXPECT_EQ(cache.size(), 2u);
}
} // namespace legacy_binding_tests
