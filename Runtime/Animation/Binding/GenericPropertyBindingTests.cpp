/*
 * Checks that an animation curve, named by path, class ID and attribute, reaches the right field
 * of a live object. Four small components declare their fields through Transfer so that the tables
 * built from them have known contents, and the table search is also run alone over hand-built
 * blocks. The fixture tests mostly share one path: MakeGenericBinding turns names into a
 * GenericBinding, a Transform is chosen, ResolveGenericBinding fills a BoundGenericProperty, and
 * values are read and set through that. The script tests do the same on managed objects, with
 * garbage collections and an assembly reload in between.
 */
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <vector>
#include <string>

namespace generic_binding_tests
{
// Class IDs 311, 312, 314 and 315 are free in this binary.
class CurveFieldsComponent : public Quelt::Component
{
    // The tests pass this ID as the bare number 311, so changing it here means changing those
    // calls too.
    QUELT_DECLARE_OBJECT_CLASS(CurveFieldsComponent, Quelt::Component, ClassIDType(311), "CurveFieldsComponent")
public:
    CurveFieldsComponent(MemLabelIdentifier label, ObjectCreationMode mode)
        : Quelt::Component(label, mode), m_Values(kMemDynamicArray)
    {
        // One element, so that the array is not empty when a table is built from this object: the
        // missing "m_Values.Array.data" entry is then due to its being an array, not to a lack of
        // elements.
        m_Values.push_back(0.5f);
    }
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The name strings matter, not the member names: a table entry is found by the CRC-32 of
        // the string given here.
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Flag, "m_Flag");
        // The member is a uint8_t; with this flag the table test expects it to bind as a bool,
        // like m_Flag.
        transfer.Transfer(m_Toggle, "m_Toggle", kEditAsToggleFlag);
        // Two one-byte fields come just before. The table test compares offsets with member
        // addresses, so these have to be positions in the object and not in the serialized data.
        transfer.Align();
        // A float just like m_Speed except for the flag, so the flag alone accounts for its
        // absence from the table.
        transfer.Transfer(m_Hidden, "m_Hidden", kNotAnimatableFlag);
        // An integer, which the table is expected to leave out.
        transfer.Transfer(m_Count, "m_Count");
        // Bound by component: "m_Offset.x" and "m_Offset.z" have entries, "m_Offset" itself has
        // none.
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Values, "m_Values");
    }

    float m_Speed = 2.0f;
    bool m_Flag = false;
    uint8_t m_Toggle = 0;
    float m_Hidden = 4.0f;
    int32_t m_Count = 7;
    Vector3f m_Offset = Vector3f(1.0f, 2.0f, 3.0f);
    dynamic_array<float> m_Values;
};

// The class that curves name, by ID 312, when the target is really one of the two derived classes
// below.
class CurveBaseComponent : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(CurveBaseComponent, Quelt::Component, ClassIDType(312), "CurveBaseComponent")
public:
    CurveBaseComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Base, "m_Base");
    }
    float m_Base = 0.0f;
};

class CurveDerivedA : public CurveBaseComponent
{
    QUELT_DECLARE_OBJECT_CLASS(CurveDerivedA, CurveBaseComponent, ClassIDType(314), "CurveDerivedA")
public:
    CurveDerivedA(MemLabelIdentifier label, ObjectCreationMode mode) : CurveBaseComponent(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Extra, "m_Extra");
    }
    float m_Extra = 0.0f;
};

// The same field name at another offset.
class CurveDerivedB : public CurveBaseComponent
{
    QUELT_DECLARE_OBJECT_CLASS(CurveDerivedB, CurveBaseComponent, ClassIDType(315), "CurveDerivedB")
public:
    CurveDerivedB(MemLabelIdentifier label, ObjectCreationMode mode) : CurveBaseComponent(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Extra, "m_Extra");
    }
    // This member, not the order of the Transfer calls, puts m_Extra one float further on than in
    // CurveDerivedA.
    float m_Other = 0.0f;
    float m_Extra = 0.0f;
};
} // namespace generic_binding_tests

using namespace generic_binding_tests;
// These macros stand at global scope, so the using directive above is what lets them name the
// classes without their namespace.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CurveFieldsComponent)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CurveBaseComponent)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CurveDerivedA)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CurveDerivedB)
QUELT_REGISTER_CORE_CLASS(CurveFieldsComponent, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(CurveBaseComponent, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(CurveDerivedA, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(CurveDerivedB, nullptr, nullptr, nullptr);

namespace generic_binding_tests
{
// Gives each test a fresh root with one child, so that both the empty path and "Child" have a
// target.
class GenericBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the next lines already create objects.
        EnsureObjectModelForTests();
        m_Root = &m_Hierarchy.MakeObject("Root");
        m_Child = &m_Hierarchy.MakeObject("Child", m_Root);
    }
    // Components added by a test are not destroyed there; references to them are good until this
    // point.
    void TearDown() override { m_Hierarchy.DestroyAll(); }
    // T and name have to mean the same class, since the cast from the created component is
    // unchecked.
    template <class T> T& Add(Quelt::GameObject& go, const char* name)
    {
        QueltStr error;
        T* component = static_cast<T*>(AddComponentByName(go, name, &error));
        EXPECT_NE(component, nullptr) << error.c_str();
        return *component;
    }
    Transform& Root() { return m_Root->GetComponent<Transform>(); }
    TestHierarchy m_Hierarchy;
    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Child = nullptr;
};

TEST(GenericBindingHashes, PathsJoinNamesAndMatchTheStringHashes)
{
    // The count argument decides how many names are joined: 3 gives "Hips/Spine/Head", 2 leaves
    // out "Head". The separator goes between names and not at either end.
    const char* names[] = {"Hips", "Spine", "Head"};
    EXPECT_EQ(ComputePathHash(names, 3, '/'), ComputeStringCRC32("Hips/Spine/Head"));
    EXPECT_EQ(ComputePathHash(names, 2, '.'), ComputeStringCRC32("Hips.Spine"));
    EXPECT_EQ(ComputePathHash(names, 0, '/'), 0u);
    // The check value of the standard CRC-32.
    EXPECT_EQ(ComputeStringCRC32("123456789"), 0xCBF43926u);
}

// The cases cover an empty table, misses below, above and between entries, and hits at the first
// and last place. For {1, 3, 3, 7} and 3 the answer has to be index 1, the first of the two equal
// hashes.
TEST(PropertyBindingTableFind, FindsTheFirstEntryOfAHashAndNothingElse)
{
    const struct
    {
        std::vector<uint32_t> hashes;
        uint32_t wanted;
        int expected; // index, -1 for none
    } kCases[] = {{{}, 3, -1},           {{5}, 5, 0},
                  {{5}, 4, -1},          {{5}, 6, -1},
                  {{1, 3, 3, 7}, 3, 1},  {{1, 3, 3, 7}, 7, 3},
                  {{1, 3, 3, 7}, 0, -1}, {{1, 3, 3, 7}, 8, -1},
                  {{1, 3, 3, 7}, 1, 0},  {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 8}};
    for (const auto& c : kCases)
    {
        // Header and entries share one block, with the entries reached through Entries(). The
        // vector owns the bytes, and the table placed in them needs no release of its own.
        std::vector<uint8_t> block(sizeof(PropertyBindingTable) + c.hashes.size() * sizeof(PropertyBindingEntry));
        PropertyBindingTable* table = new (block.data()) PropertyBindingTable();
        table->count = uint32_t(c.hashes.size());
        // The offset field carries the entry's index here, so the result shows which of several
        // equal hashes was found.
        for (size_t i = 0; i < c.hashes.size(); ++i)
            table->Entries()[i] = PropertyBindingEntry{c.hashes[i], int32_t(i), 5u, -1};
        const PropertyBindingEntry* found = table->Find(c.wanted);
        EXPECT_EQ(found == nullptr ? -1 : found->offset, c.expected) << c.wanted << " of " << c.hashes.size();
    }
}

// Every table size up to past 128, with runs of equal hashes that straddle
// the search's first split and its halvings: each lookup gives std::lower_bound's
// first entry of the hash, or nothing, down to the extreme hashes.
TEST(PropertyBindingTableFind, AgreesWithTheLowerBoundAtEverySize)
{
    // A fixed seed gives the same tables on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (uint32_t size = 1; size <= 130; ++size)
    {
        std::vector<uint32_t> hashes(size);
        // Each hash is 1 + k * 0x01000001 with k from 0 to size / 2, so from size 3 on there are
        // fewer possible values than entries and repeats are certain: 130 entries share at most 66
        // values. The smallest possible hash is 1, which leaves 0 as a sure miss below the table.
        for (uint32_t& h : hashes)
            h = 1u + uint32_t(rng() % (size / 2 + 1)) * 0x01000001u;
        std::sort(hashes.begin(), hashes.end());
        // Even sizes end in the highest possible hash. Writing it after the sort keeps the order,
        // as nothing can be larger. Odd sizes keep their last value, so that looking up 0xFFFFFFFF
        // there runs past the end.
        hashes.back() = size % 2 == 0 ? 0xFFFFFFFFu : hashes.back();
        std::vector<uint8_t> block(sizeof(PropertyBindingTable) + size * sizeof(PropertyBindingEntry));
        PropertyBindingTable* table = new (block.data()) PropertyBindingTable();
        table->count = size;
        for (uint32_t i = 0; i < size; ++i)
            table->Entries()[i] = PropertyBindingEntry{hashes[i], int32_t(i), 5u, -1};
        std::vector<uint32_t> wanted = {0u, 0xFFFFFFFFu};
        // Each hash is tried with both neighbours, to catch a search that stops one entry off. For
        // 0xFFFFFFFF, h + 1 wraps to 0, which is just another miss.
        for (uint32_t h : hashes)
            wanted.insert(wanted.end(), {h, h - 1u, h + 1u});
        for (uint32_t h : wanted)
        {
            // lower_bound gives the first entry not below h, which may be a larger hash or the
            // end, so it counts as a hit when the hash is equal and as -1 otherwise.
            const auto it = std::lower_bound(hashes.begin(), hashes.end(), h);
            const int expected = it != hashes.end() && *it == h ? int(it - hashes.begin()) : -1;
            const PropertyBindingEntry* found = table->Find(h);
            // ASSERT stops at the first mismatch, as one wrong step in the search would otherwise
            // be reported for many sizes and hashes.
            ASSERT_EQ(found == nullptr ? -1 : found->offset, expected) << "hash " << h << " of " << size << " entries";
        }
    }
}

TEST_F(GenericBindingTest, ANativeClassTableListsItsAnimatableValueFields)
{
    CurveFieldsComponent& c = Add<CurveFieldsComponent>(*m_Child, "CurveFieldsComponent");
    // A native class has no managed side, so the last two arguments are null; the script test
    // below passes the managed instance and its class there.
    PropertyBindingTable* table = BuildPropertyBindingTable(311, c, nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    const struct
    {
        const char* path;
        int kind; // 0: absent
        const void* field;
    } kFields[] = {
        {"m_Speed", kBoundFloatField, &c.m_Speed},
        {"m_Flag", kBoundBoolField, &c.m_Flag},
        {"m_Toggle", kBoundBoolField, &c.m_Toggle},
        {"m_Offset.x", kBoundFloatField, &c.m_Offset.x},
        {"m_Offset.z", kBoundFloatField, &c.m_Offset.z},
        {"m_Enabled", 0, nullptr},
        {"m_Hidden", 0, nullptr},
        {"m_Count", 0, nullptr},
        {"m_Values", 0, nullptr},
        {"m_Values.Array.data", 0, nullptr},
        {"m_Offset", 0, nullptr},
    };
    for (const auto& f : kFields)
    {
        const PropertyBindingEntry* entry = table->Find(ComputeStringCRC32(f.path));
        if (f.kind == 0)
        {
            EXPECT_EQ(entry, nullptr) << f.path;
            continue;
        }
        ASSERT_NE(entry, nullptr) << f.path;
        EXPECT_EQ(int(entry->kind), f.kind) << f.path;
        // Offsets count from the start of the component object, so adding one to its address has
        // to give the member itself.
        EXPECT_EQ(reinterpret_cast<const char*>(&c) + entry->offset, f.field) << f.path;
        // These fields are not object references, so they carry no class ID.
        EXPECT_EQ(entry->classID, -1);
    }
    // Find is a binary search and needs ascending hashes. The strict comparison also shows that no
    // two fields of this class ended up with the same hash.
    for (uint32_t i = 1; i < table->count; ++i)
        EXPECT_LT(table->Entries()[i - 1].hash, table->Entries()[i].hash);
    // A table built directly like this belongs to the caller, who has to free it.
    FreePropertyBindingTable(table);
}

TEST_F(GenericBindingTest, ResolvedFieldsReadAndWriteAndReportChanges)
{
    CurveFieldsComponent& c = Add<CurveFieldsComponent>(*m_Child, "CurveFieldsComponent");
    GenericBinding binding;
    BoundGenericProperty speed, flag;
    // The last argument tells whether the curve carries object references; false asks for a number
    // or a flag.
    MakeGenericBinding("Child", 311, 0, "m_Speed", false, binding);
    EXPECT_EQ(binding.customType, 0);
    // The binding gives the path as a hash, so the Transform is looked up by that and then
    // compared with the real child.
    Transform* child = FindTransformByPathHash(Root(), binding.path);
    ASSERT_EQ(child, &m_Child->GetComponent<Transform>());
    EXPECT_EQ(ResolveGenericBinding(binding, *child, speed), kBoundValueFloat);
    EXPECT_EQ(speed.targetObject, &c);
    // The same binding is overwritten for the second field; speed goes on working below, so a
    // resolved property does not depend on the binding it came from.
    MakeGenericBinding("Child", 311, 0, "m_Flag", false, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, *child, flag), kBoundValueBool);

    EXPECT_EQ(ReadBoundFloatValue(speed), 2.0f);
    // The result tells whether the value changed: 2.0 to 3.5 does, and writing 3.5 again does not.
    EXPECT_TRUE(SetBoundFloatValue(speed, 3.5f));
    EXPECT_FALSE(SetBoundFloatValue(speed, 3.5f));
    EXPECT_EQ(c.m_Speed, 3.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal to itself, so writing it a second time still counts as a change.
    EXPECT_TRUE(SetBoundFloatValue(speed, nan));
    EXPECT_TRUE(SetBoundFloatValue(speed, nan));

    // The rows depend on their order, each starting from the flag the one before left, with m_Flag
    // false at first. 0.0005 counts as zero and changes nothing, 0.002 switches it on, -0.5 keeps
    // it on because the sign does not matter, and 0 switches it off.
    const struct
    {
        float value;
        bool on;
        bool changed;
    } kBools[] = {{0.0005f, false, false}, {0.002f, true, true}, {-0.5f, true, false}, {0.0f, false, true}};
    for (const auto& b : kBools)
    {
        EXPECT_EQ(SetBoundFloatValue(flag, b.value), b.changed) << b.value;
        EXPECT_EQ(c.m_Flag, b.on) << b.value;
        // A flag reads back as exactly 1 or 0, not as the number written: after 0.002 it gives 1.
        EXPECT_EQ(ReadBoundFloatValue(flag), b.on ? 1.0f : 0.0f);
    }

    // Failures: unknown field, missing component, object reference on a
    // float field, a path to nowhere.
    BoundGenericProperty none;
    MakeGenericBinding("Child", 311, 0, "m_Nothing", false, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, *child, none), -1);
    EXPECT_EQ(none.kind, 0);
    // The field exists, but a reference curve cannot drive a float. A failed resolve has to leave
    // the property empty, with kind 0 and no address.
    MakeGenericBinding("Child", 311, 0, "m_Speed", true, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, *child, none), -1);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.address, nullptr);
    MakeGenericBinding("Child", 314, 0, "m_Extra", false, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, *child, none), -1);
    // A wrong path already shows in the Transform lookup, so there is nothing to resolve against.
    MakeGenericBinding("Child/Nowhere", 311, 0, "m_Speed", false, binding);
    EXPECT_EQ(FindTransformByPathHash(Root(), binding.path), nullptr);
}

TEST_F(GenericBindingTest, TheActiveFlagBindsOnlyBelowTheRoot)
{
    GenericBinding binding;
    BoundGenericProperty bound;
    // The empty path stands for the root itself, whose active flag is refused; the same attribute
    // on the child is accepted.
    MakeGenericBinding("", 1, 0, "m_IsActive", false, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, Root(), bound), -1);
    MakeGenericBinding("Child", 1, 0, "m_IsActive", false, binding);
    Transform* child = FindTransformByPathHash(Root(), binding.path);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ResolveGenericBinding(binding, *child, bound), kBoundValueBool);
    EXPECT_EQ(bound.kind, kBoundGameObjectActive);
    EXPECT_EQ(ReadBoundFloatValue(bound), 1.0f);
    // The result is false although the flag does change, so for this kind it cannot be used to
    // detect a change; the object itself is asked instead.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.0f));
    EXPECT_FALSE(m_Child->IsSelfActive());
    EXPECT_EQ(ReadBoundFloatValue(bound), 0.0f);
    SetBoundFloatValue(bound, 1.0f);
    EXPECT_TRUE(m_Child->IsSelfActive());
}

// A curve names the base class; the offsets must be those of the target's
// own class.
TEST_F(GenericBindingTest, ClassTablesAreKeyedByTheTargetsOwnClass)
{
    CurveDerivedA& a = Add<CurveDerivedA>(*m_Root, "CurveDerivedA");
    CurveDerivedB& b = Add<CurveDerivedB>(*m_Child, "CurveDerivedB");
    GenericBinding binding;
    // m_Extra is not a field of class 312. It can be found only in a table made for the target's
    // own class, and this one binding is resolved against two such classes.
    MakeGenericBinding("", 312, 0, "m_Extra", false, binding);
    BoundGenericProperty onA, onB;
    EXPECT_EQ(ResolveGenericBinding(binding, Root(), onA), kBoundValueFloat);
    EXPECT_EQ(ResolveGenericBinding(binding, m_Child->GetComponent<Transform>(), onB), kBoundValueFloat);
    SetBoundFloatValue(onA, 1.0f);
    SetBoundFloatValue(onB, 2.0f);
    EXPECT_EQ(a.m_Extra, 1.0f);
    EXPECT_EQ(b.m_Extra, 2.0f);
    // With CurveDerivedA's offsets used on b, the 2.0 would have landed in m_Other, which sits
    // where CurveDerivedA has m_Extra.
    EXPECT_EQ(b.m_Other, 0.0f);
}

// Accepts attributes that start with "custom." and keeps one value in memory in place of a real
// property. It also records what BindTarget was given, for the test to check afterwards.
class RecordingCustomBinding : public ICustomPropertyBinding
{
public:
    float ReadFloat(const BoundGenericProperty&) override { return stored; }
    void WriteFloat(const BoundGenericProperty&, float value) override { stored = value; }
    bool RecogniseAttribute(const char* attribute, bool, GenericBinding& binding) override
    {
        ++asked;
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not search the rest of the string.
        if (std::string(attribute).rfind("custom.", 0) != 0)
            return false;
        // Replaces the attribute with a number of this binding's own, which BindTarget checks for
        // later.
        binding.attribute = 42;
        return true;
    }
    // By the time of this call bound already holds the custom type as its kind and a pointer to
    // this object. The result follows ResolveGenericBinding: a value type, or -1 to refuse.
    int BindTarget(Object* target, const GenericBinding& binding, BoundGenericProperty& bound) override
    {
        seenTarget = target;
        seenKind = bound.kind;
        seenSelf = bound.customBinding == this;
        return binding.attribute == 42 ? kBoundValueFloat : -1;
    }
    float stored = 0.0f;
    int asked = 0;
    Object* seenTarget = nullptr;
    int seenKind = -1;
    bool seenSelf = false;
};

TEST_F(GenericBindingTest, CustomBindingsRecogniseTheirAttributesOnDerivedClasses)
{
    CurveDerivedA& a = Add<CurveDerivedA>(*m_Root, "CurveDerivedA");
    RecordingCustomBinding custom;
    GenericBindingRegistry& registry = GetGenericBindingRegistry();
    // The registry outlives the test while custom is on its stack, so the matching unregister call
    // at the end is required.
    registry.RegisterCustomBinding(312, 22, &custom);
    GenericBinding binding;
    // The binding was registered for 312, and 314 derives from it, so the attribute is offered to
    // it and comes back as 42 with type 22.
    MakeGenericBinding("", 314, 0, "custom.value", false, binding);
    EXPECT_EQ(binding.customType, 22);
    EXPECT_EQ(binding.attribute, 42u);
    MakeGenericBinding("", 311, 0, "custom.value", false, binding);
    EXPECT_EQ(binding.customType, 0) << "311 does not derive from 312";
    // Made again because the call for 311 overwrote the binding.
    MakeGenericBinding("", 314, 0, "custom.value", false, binding);
    BoundGenericProperty bound;
    EXPECT_EQ(ResolveGenericBinding(binding, Root(), bound), kBoundValueFloat);
    EXPECT_EQ(custom.seenTarget, &a);
    EXPECT_EQ(custom.seenKind, 22);
    EXPECT_TRUE(custom.seenSelf);
    // WriteFloat returns nothing, so there is no change to report and the result is false even
    // though 0.75 is stored.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.75f));
    EXPECT_EQ(ReadBoundFloatValue(bound), 0.75f);
    registry.UnregisterCustomBinding(22, &custom);
    EXPECT_EQ(registry.GetCustomBinding(22), nullptr);
}

TEST_F(GenericBindingTest, AnimatorCurvesBecomeTheirCurveIndex)
{
    GenericBinding binding;
    // A known Animator curve name becomes a small index, here 0, in place of a hash.
    // "SomeParameter" is not such a name and keeps its CRC-32.
    MakeGenericBinding("", 95, 0, "MotionT.x", false, binding);
    EXPECT_TRUE(IsAnimatorCurveBinding(binding));
    EXPECT_EQ(binding.attribute, 0u);
    MakeGenericBinding("", 95, 0, "SomeParameter", false, binding);
    EXPECT_FALSE(IsAnimatorCurveBinding(binding));
    EXPECT_EQ(binding.attribute, ComputeStringCRC32("SomeParameter"));
    BoundGenericProperty bound;
    EXPECT_EQ(ResolveGenericBinding(binding, Root(), bound), kBoundValueFloat);
    // A float result with kind 0 differs from the failures above, which return -1: the curve is
    // accepted but no field is bound to it.
    EXPECT_EQ(bound.kind, 0);
}

// Script fields through the managed runtime.
class ScriptFieldBindingTest : public ScriptBehaviourTest
{
protected:
    // Creates a new MonoScript for the class on each call. Its instance ID goes into the binding,
    // since class ID 114 is shared by all script components and does not tell them apart.
    MonoScript* Script(const char* className)
    {
        MonoScript* script =
            static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        script->Init(TestClass(className));
        script->RebuildScriptCache();
        m_Scripts.push_back(script);
        return script;
    }
    void TearDown() override
    {
        // The scripts are destroyed after the base class has finished, so they still exist for
        // whatever its teardown does with the behaviours.
        ScriptBehaviourTest::TearDown();
        for (MonoScript* s : m_Scripts)
            DestroySingleObject(s);
    }
    std::vector<MonoScript*> m_Scripts;
};

TEST_F(ScriptFieldBindingTest, AScriptTableListsValueFieldsAndEngineObjectReferences)
{
    Quelt::GameObject& go = MakeObject("Scripted", {"CurveDrivenScript"});
    MonoBehaviour& behaviour = BehaviourOf(go);
    PropertyBindingTable* table = BuildPropertyBindingTable(114, behaviour, behaviour.GetInstance(),
                                                            Scripting::GetObjectClass(behaviour.GetInstance()));
    ASSERT_NE(table, nullptr);
    // A reference entry records the class it accepts, 21 for "material", while value fields have
    // -1. References to other scripts, integers and arrays get no entry, and neither does the
    // component's own "m_Enabled".
    const struct
    {
        const char* path;
        int kind;
        int classID;
    } kFields[] = {{"speed", kBoundFloatField, -1},
                   {"flag", kBoundBoolField, -1},
                   {"offset.y", kBoundFloatField, -1},
                   {"material", kBoundScriptObjectReference, 21},
                   {"otherScript", 0, 0},
                   {"count", 0, 0},
                   {"values", 0, 0},
                   {"m_Enabled", 0, 0}};
    for (const auto& f : kFields)
    {
        const PropertyBindingEntry* entry = table->Find(ComputeStringCRC32(f.path));
        if (f.kind == 0)
        {
            EXPECT_EQ(entry, nullptr) << f.path;
            continue;
        }
        ASSERT_NE(entry, nullptr) << f.path;
        EXPECT_EQ(int(entry->kind), f.kind) << f.path;
        EXPECT_EQ(entry->classID, f.classID) << f.path;
    }
    FreePropertyBindingTable(table);
}

TEST_F(ScriptFieldBindingTest, ScriptFieldsAreWrittenWhereverTheCollectorMovedTheObject)
{
    Quelt::GameObject& go = MakeObject("Scripted", {"CurveDrivenScript"});
    MonoBehaviour& behaviour = BehaviourOf(go);
    MonoScript* script = Script("CurveDrivenScript");
    GenericBinding binding;
    MakeGenericBinding("", 114, script->GetInstanceID(), "speed", false, binding);
    BoundGenericProperty speed;
    ASSERT_EQ(ResolveGenericBinding(binding, go.GetComponent<Transform>(), speed), kBoundValueFloat);
    EXPECT_EQ(ReadBoundFloatValue(speed), 1.5f);
    MakeGenericBinding("", 114, script->GetInstanceID(), "material", true, binding);
    BoundGenericProperty material;
    // For a reference field the successful result is the class ID of the accepted object, not a
    // value type.
    ASSERT_EQ(ResolveGenericObjectReference(binding, go.GetComponent<Transform>(), material), 21);
    // A float curve on a reference field, a reference curve on a float.
    BoundGenericProperty none;
    MakeGenericBinding("", 114, script->GetInstanceID(), "material", false, binding);
    EXPECT_EQ(ResolveGenericBinding(binding, go.GetComponent<Transform>(), none), -1);
    MakeGenericBinding("", 114, script->GetInstanceID(), "speed", true, binding);
    EXPECT_EQ(ResolveGenericObjectReference(binding, go.GetComponent<Transform>(), none), -1);

    // Raw managed pointers like this one may be stale after a collection, so the object is fetched
    // again through its handle below.
    ScriptingObjectPtr before = scripting_gchandle_get_target(behaviour.GetGCHandle());
    // Collecting the oldest generation covers the younger ones too. Whether the object moves is up
    // to the collector, so the address comparison feeds only the failure message and the test
    // holds either way.
    for (int i = 0; i < 3; ++i)
        gMono.mono_gc_collect(gMono.mono_gc_max_generation());
    ScriptingObjectPtr after = scripting_gchandle_get_target(behaviour.GetGCHandle());
    // speed was resolved before the collections, so this write works only if the object's present
    // address is found at the time of writing.
    EXPECT_TRUE(SetBoundFloatValue(speed, 9.25f));
    float stored = 0.0f;
    // Reads the field through the runtime itself, so that a wrong address shared by the bound read
    // and write could not hide.
    MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(after), "speed");
    gMono.mono_field_get_value(after, field, &stored);
    EXPECT_EQ(stored, 9.25f) << (before != after ? "the object moved" : "the object stayed");
    EXPECT_EQ(ReadBoundFloatValue(speed), 9.25f);

    Object* mat = Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_TRUE(WriteBoundObjectReference(material, mat->GetInstanceID()));
    EXPECT_FALSE(WriteBoundObjectReference(material, mat->GetInstanceID()));
    // A collection between write and read shows that the reference stored in the field survives
    // it.
    gMono.mono_gc_collect(gMono.mono_gc_max_generation());
    EXPECT_EQ(ReadBoundObjectReference(material), mat->GetInstanceID());
    // Instance ID 0 clears the reference. It also leaves the field empty before the material is
    // destroyed.
    EXPECT_TRUE(WriteBoundObjectReference(material, 0));
    EXPECT_EQ(ReadBoundObjectReference(material), 0);
    DestroySingleObject(mat);
}

TEST_F(ScriptFieldBindingTest, AnAssemblyReloadDropsScriptTables)
{
    Quelt::GameObject& go = MakeObject("Scripted", {"CurveDrivenScript"});
    MonoScript* script = Script("CurveDrivenScript");
    GenericBinding binding;
    MakeGenericBinding("", 114, script->GetInstanceID(), "speed", false, binding);
    BoundGenericProperty bound;
    ASSERT_EQ(ResolveGenericBinding(binding, go.GetComponent<Transform>(), bound), kBoundValueFloat);
    // At least one, not exactly one: the registry is shared, and earlier tests may have left
    // script tables in it.
    EXPECT_GE(GetGenericBindingRegistry().GetScriptTableCount(), 1u);
    ASSERT_EQ(m_Mono->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    // The tables describe classes of the assembly that was just replaced, so none may be kept.
    EXPECT_EQ(GetGenericBindingRegistry().GetScriptTableCount(), 0u);
    Quelt::GameObject& again = MakeObject("Again", {"CurveDrivenScript"});
    // A new MonoScript is needed to take up the reloaded class, and the binding is made again with
    // its instance ID.
    MonoScript* fresh = Script("CurveDrivenScript");
    MakeGenericBinding("", 114, fresh->GetInstanceID(), "speed", false, binding);
    ASSERT_EQ(ResolveGenericBinding(binding, again.GetComponent<Transform>(), bound), kBoundValueFloat);
    EXPECT_EQ(ReadBoundFloatValue(bound), 1.5f);
    // Exactly one this time, because the reload had emptied the registry and a single script class
    // has been resolved since.
    EXPECT_EQ(GetGenericBindingRegistry().GetScriptTableCount(), 1u);
}
} // namespace generic_binding_tests
