#include "Runtime/Mono/Serialization/EngineTypeConverters.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The GUI module's style class, until there is a GUI module.
class FakeStyleGUI : public IIMGUI
{
public:
    // The class is fixed at construction, so the fake has to be made after the test assemblies are
    // loaded.
    explicit FakeStyleGUI(ScriptingClassPtr styleClass) : m_StyleClass(styleClass) {}
    MonoClass* GetGUIStyleClass() override { return m_StyleClass; }

private:
    ScriptingClassPtr m_StyleClass;
};

// Sends each ID it is asked about to one target and ignores both arguments, so null references are
// mapped as well.
class MapTo : public GenerateIDFunctor
{
public:
    explicit MapTo(int32_t target) : m_Target(target) {}
    int32_t MapInstanceID(int32_t, uint32_t) override { return m_Target; }

private:
    int32_t m_Target;
};

class EngineTypeConvertersTest : public ManagedFieldsTest
{
protected:
    // The fake is owned by the fixture and dies with it, so the global interface pointer has to be
    // put back before that happens.
    void TearDown() override
    {
        SetIIMGUI(m_PreviousGUI);
        ManagedFieldsTest::TearDown();
    }
    static ScriptingClassPtr EngineClass(const char* name) { return Class(name, "ScriptingTests.EngineTypes"); }
    static ScriptingObjectPtr NewScript(const char* name) { return New(EngineClass(name)); }

    // Reads the object in the field and then its native pointer. T is not checked, so it has to
    // match the class of the field.
    template <class T> static T* Native(ScriptingObjectPtr holder, const char* field)
    {
        return static_cast<T*>(Scripting::GetNativeHandlePtr(Get<ScriptingObjectPtr>(holder, field)));
    }
    static void SetObject(ScriptingObjectPtr holder, const char* field, ScriptingObjectPtr value)
    {
        // For a field of a reference type Mono takes the object itself as the value, not the
        // address of a variable holding it. Value type fields, as in the matrix test, take a
        // pointer to the data.
        gMono.mono_field_set_value(holder, FieldOf(holder, field), value);
    }
    void InstallStyleClass()
    {
        // The previous interface is saved before the new one is set, and TearDown restores it. A
        // second call within one test would save the fake as the previous one.
        m_PreviousGUI = GetIIMGUI();
        m_GUI.reset(new FakeStyleGUI(EngineClass("CountingStyle")));
        SetIIMGUI(m_GUI.get());
    }
    // The counter is a static of the managed class and keeps growing while the domain lives. Tests
    // therefore compare with a count taken beforehand and never with a fixed number.
    static int StyleCalls()
    {
        int32_t calls = 0;
        MonoClassField* field = Scripting::FindFieldByName(EngineClass("CountingStyle"), "afterDeserialize");
        // Statics belong to a class within a domain, so they are read through the vtable for the
        // current domain.
        gMono.mono_field_static_get_value(
            gMono.mono_class_vtable(gMono.mono_domain_get(), EngineClass("CountingStyle")), field, &calls);
        return calls;
    }
    // The writesBack argument decides whether mapped IDs replace the old ones. The functor may be
    // null when it is not set, as in the style test.
    static void Remap(ScriptingObjectPtr instance, bool writesBack, GenerateIDFunctor* functor)
    {
        RemapPPtrTransfer remap(0, writesBack);
        remap.SetGenerateIDFunctor(functor);
        TransferScriptingObject(remap, instance, gMono.mono_object_get_class(instance), nullptr);
    }
    // The stored bytes of a script, written under its own type tree.
    static void WriteWithTree(ScriptingObjectPtr instance, TypeTree& tree, FieldBytes& bytes)
    {
        // The tree and the bytes come from the same instance, so the tree describes exactly the
        // bytes a tolerant read is later given.
        Describe(instance, tree);
        bytes = Write(instance);
    }

    IIMGUI* m_PreviousGUI = nullptr;
    std::unique_ptr<FakeStyleGUI> m_GUI;
};

// Copies the floats in the machine's own byte order, which is the expected little-endian form on a
// little-endian machine.
FieldBytes LittleEndianFloats(std::initializer_list<float> values)
{
    FieldBytes bytes;
    for (float v : values)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// Memory holds the columns one after another, the stored form the rows. The translation makes the
// two differ; a plain identity would look the same either way.
TEST_F(EngineTypeConvertersTest, AMatrixIsWrittenRowByRow)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr instance = NewScript("OneMatrix");
    // Identity with a translation in the last column (floats 12, 13, 14).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    gMono.mono_field_set_value(instance, FieldOf(instance, "m"), m);
    const FieldBytes bytes = Write(instance);
    // Each stored row ends with one part of the translation, so 5, 6 and 7 move from places 12, 13
    // and 14 to places 3, 7 and 11.
    EXPECT_EQ(bytes, LittleEndianFloats({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}));

    ScriptingObjectPtr back = NewScript("OneMatrix");
    // The result of Read tells whether the data was found to be corrupt, so false is the good
    // outcome.
    EXPECT_FALSE(Read<false>(bytes, back));
    float read[16];
    gMono.mono_field_get_value(back, FieldOf(back, "m"), read);
    // The read has to undo the reordering exactly; if writing and reading both skipped it, the
    // check of the bytes above would catch that.
    EXPECT_EQ(std::memcmp(read, m, 64), 0);
}

TEST_F(EngineTypeConvertersTest, Color32AndLayerMaskInBothByteOrders)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    // Four colour bytes followed by the four bytes of the mask. The same bytes go to all the
    // readers, so a reversing reader has to give a different mask but the same colour.
    const FieldBytes stored = {1, 2, 3, 4, 0, 0, 0, 1};
    TypeTree tree;
    Describe(NewScript("ColorAndMask"), tree);
    for (int kind = 0; kind < 4; ++kind)
    {
        ScriptingObjectPtr instance = NewScript("ColorAndMask");
        // Kinds 0 and 1 are the streamed readers, 2 and 3 the tolerant one; the odd kinds reverse
        // the byte order.
        const bool otherOrder = kind == 1 || kind == 3;
        if (kind == 0)
            Read<false>(stored, instance);
        else if (kind == 1)
            Read<true>(stored, instance);
        else
        {
            // The tolerant reader of a file in the other order.
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(stored.begin(), stored.end());
            MemoryCacheReader backEnd(data);
            SafeBinaryRead reader;
            // The tolerant reader is told about the byte order by a flag at run time, whereas the
            // streamed reader has it in its type.
            reader.Init(tree.Root(), 0, int64_t(data.size()), otherOrder ? uint32_t(kSwapEndianess) : 0u, kMemTempAlloc)
                .StartReading(backEnd, 0, data.size());
            // The root has to be opened first, because the fields are looked up by name among the
            // children of the node that is open.
            ASSERT_NE(reader.BeginTransfer("Base", "ColorAndMask", nullptr, true), 0);
            TransferScriptingObject(reader, instance, EngineClass("ColorAndMask"), nullptr);
            reader.EndTransfer();
            reader.GetCachedReader().FinishReading();
        }
        uint8_t color[4];
        gMono.mono_field_get_value(instance, FieldOf(instance, "color"), color);
        EXPECT_EQ(color[0], 1) << kind;
        EXPECT_EQ(color[1], 2) << kind;
        EXPECT_EQ(color[2], 3) << kind;
        EXPECT_EQ(color[3], 4) << kind;
        // The bytes 00 00 00 01 are 0x01000000 when read as little-endian and 1 when reversed.
        EXPECT_EQ(Get<uint32_t>(instance, "mask"), otherOrder ? 1u : 0x01000000u) << kind;
    }
}

TEST_F(EngineTypeConvertersTest, TheTypeTreeOfEveryValueType)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    TypeTree tree;
    Describe(NewScript("AllValues"), tree);
    const std::string dump = DumpTypeTree(tree.Root());
    // Each entry is looked up as a piece of the dump. A leading line break pins the indentation,
    // and so the depth, of a member. A trailing @ requires that an offset follows, and a line
    // break after the flags requires that there is none.
    const char* const expected[] = {
        "  position Vector3f 12 0x200800 @",
        "\n    x float 4 0x800 @",
        "  area Rectf 16 0x800 @",
        "  matrix Matrix4x4f 64 0x800 @",
        "  b AABB 24 0x800 @",
        "\n    m_Center Vector3f 12 0x200800 @",
        "\n      x float 4 0x800 @",
        "\n    m_Extent Vector3f 12 0x200800 @",
        "  color ColorRGBA 16 0x200800 @",
        "\n    r float 4 0x801 @",
        "  color32 ColorRGBA 4 0x800 @",
        "\n    rgba unsigned int 4 0x801\n", // a local word, no offset
        "  mask BitField 4 0x800 @",
        "\n    m_Bits unsigned int 4 0x400801 @",
    };
    for (const char* line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << " in\n" << dump;
    // Versions are not part of the lines above and are checked on the nodes. A tolerant read can
    // depend on them, so a changed version matters even when the members stay the same.
    EXPECT_EQ(FindChildByPath(tree.Root(), "area").GetNode().m_Version, 2);
    EXPECT_EQ(FindChildByPath(tree.Root(), "color32").GetNode().m_Version, 2);
    EXPECT_EQ(FindChildByPath(tree.Root(), "mask").GetNode().m_Version, 2);
    EXPECT_EQ(FindChildByPath(tree.Root(), "b").GetNode().m_Version, 1);
    // Value types are described in place: their nodes carry the field's offset.
    const uint32_t offset = uint32_t(Scripting::GetFieldOffset(FieldOf(NewScript("AllValues"), "b")));
    // The expected value is the field's own offset with the top bit set, which ties the node to
    // the place of the field in the object.
    EXPECT_EQ(uint32_t(FindChildByPath(tree.Root(), "b").GetByteOffset()), offset | 0x80000000u);
}

TEST_F(EngineTypeConvertersTest, EveryValueTypeRoundTripsAndAByteSwappedCopyReadsTheSame)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr source = NewScript("AllValues");
    TypeTree tree;
    FieldBytes bytes;
    WriteWithTree(source, tree, bytes);
    // The sizes are listed in the order of the fields and add up to 180 bytes, so no padding is
    // stored between them.
    EXPECT_EQ(bytes.size(), size_t(12 + 8 + 16 + 16 + 16 + 64 + 24 + 16 + 4 + 4));

    FieldBytes swapped = bytes;
    // The swapper follows the type tree, where the 32-bit colour appears as one unsigned integer.
    // It therefore reverses those four bytes as well, which the reader would not undo.
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
    // Except the 32-bit colour, whose bytes keep their order in every file.
    const size_t color32 = 172;
    std::copy(bytes.begin() + color32, bytes.begin() + color32 + 4, swapped.begin() + color32);
    const int size = Scripting::GetInstanceSize(EngineClass("AllValues"));
    // Kind 0 reads the plain bytes, kind 1 the swapped copy with the reversing reader, and kind 2
    // the plain bytes by name through the tree.
    for (int kind = 0; kind < 3; ++kind)
    {
        // No constructor: every value comes from the data.
        ScriptingObjectPtr back = Scripting::NewManagedObject(EngineClass("AllValues"));
        if (kind == 0)
            EXPECT_FALSE(Read<false>(bytes, back));
        else if (kind == 1)
            EXPECT_FALSE(Read<true>(swapped, back));
        else
            EXPECT_FALSE(ReadTolerantly(tree, bytes, back));
        // Everything past the object header matches the source.
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(back) + 16, reinterpret_cast<char*>(source) + 16, size - 16), 0)
            << kind;
    }
}

TEST_F(EngineTypeConvertersTest, TolerantReadsBetweenTwoVersionsOfAScript)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    {
        // A quaternion reads the members of the "Vector4f" stored under its name.
        TypeTree tree;
        FieldBytes bytes;
        WriteWithTree(NewScript("RotationAsVector"), tree, bytes);
        ScriptingObjectPtr now = NewScript("RotationAsQuaternion");
        // Members are matched by their names x, y, z and w, so the different type name does not
        // stop the read.
        ReadTolerantly(tree, bytes, now);
        float q[4];
        gMono.mono_field_get_value(now, FieldOf(now, "rotation"), q);
        EXPECT_EQ(q[0], 0.5f);
        EXPECT_EQ(q[1], -1.0f);
        EXPECT_EQ(q[2], 2.0f);
        EXPECT_EQ(q[3], 0.25f);
    }
    {
        // A rectangle stored without "height" keeps its own height.
        ScriptingObjectPtr old = NewScript("AreaWithoutHeight");
        // The older script's struct has three floats only, and the array has to be just as long,
        // since Mono copies the size of the struct.
        const float stored[3] = {1, 2, 3};
        gMono.mono_field_set_value(old, FieldOf(old, "area"), const_cast<float*>(stored));
        TypeTree tree;
        FieldBytes bytes;
        WriteWithTree(old, tree, bytes);
        ScriptingObjectPtr now = NewScript("Area");
        ReadTolerantly(tree, bytes, now);
        float rect[4];
        gMono.mono_field_get_value(now, FieldOf(now, "area"), rect);
        EXPECT_EQ(rect[0], 1.0f);
        EXPECT_EQ(rect[1], 2.0f);
        EXPECT_EQ(rect[2], 3.0f);
        // The new instance held 42 before the read. The value type is read in place, so a member
        // missing from the data is left alone.
        EXPECT_EQ(rect[3], 42.0f);
    }
    {
        // A rectangle offset stored with only "m_Left".
        ScriptingObjectPtr old = NewScript("PaddingLeftOnly");
        // Here the older script has a struct with one integer where the new one has the class
        // RectOffset; only the names have to agree.
        Set<int32_t>(old, "padding", 5);
        TypeTree tree;
        FieldBytes bytes;
        WriteWithTree(old, tree, bytes);
        ScriptingObjectPtr now = NewScript("Offsets");
        ReadTolerantly(tree, bytes, now);
        RectOffset* offset = Native<RectOffset>(now, "padding");
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(offset->m_Left, 5);
        // The other three are zero because a fresh native value is filled and then copied over as
        // a whole, in contrast to the rectangle above.
        EXPECT_EQ(offset->m_Right, 0);
        EXPECT_EQ(offset->m_Top, 0);
        EXPECT_EQ(offset->m_Bottom, 0);
    }
    {
        // Data without the field leaves a null offset null.
        TypeTree tree;
        FieldBytes bytes;
        WriteWithTree(NewScript("NoPadding"), tree, bytes);
        ScriptingObjectPtr now = NewScript("Offsets");
        ReadTolerantly(tree, bytes, now);
        // The field is not found, so the read returns before an object is made.
        EXPECT_EQ(Get<ScriptingObjectPtr>(now, "padding"), nullptr);
    }
}

TEST_F(EngineTypeConvertersTest, ANullRectOffsetIsWrittenAsZerosAndReadBackAsANewOne)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr instance = NewScript("Offsets");
    const FieldBytes bytes = Write(instance);
    // Four 32-bit integers of a default offset. The check after it makes sure that the object made
    // for writing did not stay in the field.
    EXPECT_EQ(bytes, FieldBytes(16, 0));
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "padding"), nullptr);

    FieldBytes values(16);
    // The values differ from one another and one is negative, so swapped members or a lost sign
    // would be noticed.
    const int32_t four[4] = {1, -2, 3, 4};
    std::memcpy(values.data(), four, 16);
    EXPECT_FALSE(Read<false>(values, instance));
    RectOffset* offset = Native<RectOffset>(instance, "padding");
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->m_Right, -2);
    EXPECT_EQ(offset->m_Bottom, 4);
    // The same object takes the next read.
    ScriptingObjectPtr first = Get<ScriptingObjectPtr>(instance, "padding");
    // Feeds the same unswapped bytes to the reversing reader on purpose: -2 is stored as FE FF FF
    // FF and comes out as 0xFEFFFFFF. The native pointer fetched earlier shows the new value,
    // since the object was filled in place.
    EXPECT_FALSE(Read<true>(values, instance));
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "padding"), first);
    EXPECT_EQ(offset->m_Right, int32_t(0xFEFFFFFF));
}

TEST_F(EngineTypeConvertersTest, ReferencesLandOnlyInFieldsOfTheirClass)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    Quelt::GameObject* go = Make<Quelt::GameObject>();
    ASSERT_NE(go, nullptr);
    ScriptingObjectPtr instance = NewScript("References");
    // Three references of 12 bytes each, a 4-byte ID and an 8-byte path ID; null references are
    // all zeros.
    EXPECT_EQ(Write(instance), FieldBytes(36, 0));

    // Every field names the game object: only the fields that can hold it
    // get it; a game object used as a transform would break the script.
    FieldBytes bytes(36, 0);
    const int32_t id = go->GetInstanceID();
    // The ID is the first word of each reference, at bytes 0, 12 and 24, for the fields any, owner
    // and place.
    for (int i = 0; i < 3; ++i)
        std::memcpy(&bytes[size_t(i) * 12], &id, 4);
    // The field starts out with a transform in it, so the null expected below proves that the read
    // cleared it and did not merely skip it.
    SetObject(instance, "place",
              Scripting::NewManagedObject(Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "Transform")));
    EXPECT_FALSE(Read<false>(bytes, instance));
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(go);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "any"), wrapper);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "owner"), wrapper);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "place"), nullptr);

    // Written back as the wrapper's instance ID.
    FieldBytes expected(36, 0);
    // Bytes 24 to 35 stay zero, because the rejected reference was stored as null and its ID is
    // not remembered.
    std::memcpy(&expected[0], &id, 4);
    std::memcpy(&expected[12], &id, 4);
    EXPECT_EQ(Write(instance), expected);

    // The same through the tolerant reader.
    TypeTree tree;
    Describe(instance, tree);
    ScriptingObjectPtr safe = NewScript("References");
    ReadTolerantly(tree, bytes, safe);
    EXPECT_EQ(Get<ScriptingObjectPtr>(safe, "owner"), wrapper);
    EXPECT_EQ(Get<ScriptingObjectPtr>(safe, "place"), nullptr);
    EXPECT_NE(DumpTypeTree(tree.Root()).find("  owner PPtr<$GameObject> 12 0x800"), std::string::npos)
        << DumpTypeTree(tree.Root());
    EXPECT_NE(DumpTypeTree(tree.Root()).find("    m_PathID SInt64 8 0x801\n"), std::string::npos);

    // An ID that names nothing reads as null.
    FieldBytes dangling(36, 0);
    // Relies on no object having this ID. The owner field still holds the wrapper from the first
    // read, so null shows that it was overwritten.
    const int32_t nothing = 987654;
    std::memcpy(&dangling[12], &nothing, 4);
    EXPECT_FALSE(Read<false>(dangling, instance));
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "owner"), nullptr);
}

TEST_F(EngineTypeConvertersTest, RemappingReferences)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    Quelt::GameObject* go = Make<Quelt::GameObject>();
    ASSERT_NE(go, nullptr);
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(go);
    ScriptingObjectPtr instance = NewScript("References");

    SetObject(instance, "owner", wrapper);
    // Mapping to 0 stands for a reference whose target is gone; the field has to end up null
    // rather than keep the old wrapper.
    MapTo toNothing(0);
    Remap(instance, true, &toNothing);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "owner"), nullptr);

    // Without writing back the field gets the object of its unchanged ID.
    ScriptingObjectPtr stale =
        Scripting::NewManagedObject(Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "GameObject"));
    // Makes a second managed object that carries the ID of the game object without being its
    // wrapper. Only a fresh lookup by ID can replace it with the real one.
    Scripting::SetInstanceIDOnScriptingWrapper(stale, go->GetInstanceID());
    SetObject(instance, "owner", stale);
    // The functor still answers 0, but without writing back that answer is dropped. The ID stays
    // as it was and resolves to the registered wrapper.
    Remap(instance, false, &toNothing);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "owner"), wrapper);
}

TEST_F(EngineTypeConvertersTest, ANullStyleIsWrittenAsTheDefaultAndReadBackAsANewStyle)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    InstallStyleClass();
    ScriptingObjectPtr instance = NewScript("Styles");
    const FieldBytes bytes = Write(instance);
    // The size of a complete default style: a null field takes as many bytes as an empty style
    // object would. The field itself is still null afterwards.
    ASSERT_EQ(bytes.size(), 348u);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "style"), nullptr);

    const int before = StyleCalls();
    ScriptingObjectPtr back = NewScript("Styles");
    EXPECT_FALSE(Read<false>(bytes, back));
    // Exactly one call is expected for one style that was read, made after its values were stored.
    EXPECT_EQ(StyleCalls(), before + 1);
    GUIStyle* style = Native<GUIStyle>(back, "style");
    ASSERT_NE(style, nullptr);
    // These defaults are not zero, so they show that real style values were written for the null
    // field and not a run of zero bytes.
    EXPECT_TRUE(style->m_RichText);
    EXPECT_TRUE(style->m_StretchWidth);
    EXPECT_EQ(style->m_Normal.m_TextColor.a, 1.0f);

    TypeTree tree;
    Describe(back, tree);
    EXPECT_NE(DumpTypeTree(tree.Root()).find("  style GUIStyle -1 0x8800\n    m_Name string -1 0xc800\n"),
              std::string::npos)
        << DumpTypeTree(tree.Root());
}

TEST_F(EngineTypeConvertersTest, ARemapOfANullStyleStoresANewOneEvenWithoutWritingBack)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    InstallStyleClass();
    ScriptingObjectPtr instance = NewScript("Styles");
    const int before = StyleCalls();
    // Neither a functor nor writing back is involved, and yet the null field gets an object:
    // remapping a native class always assigns it.
    Remap(instance, false, nullptr);
    EXPECT_NE(Native<GUIStyle>(instance, "style"), nullptr);
    EXPECT_EQ(StyleCalls(), before + 1);

    // A writing remap replaces the style's references.
    Native<GUIStyle>(instance, "style")->m_Font = 77;
    MapTo toFive(5);
    Remap(instance, true, &toFive);
    // The font goes from 77 to 5. The background of the focused state was never set here and still
    // becomes 5, which shows that the nested states are visited and that null references reach the
    // functor.
    EXPECT_EQ(Native<GUIStyle>(instance, "style")->m_Font, 5);
    EXPECT_EQ(Native<GUIStyle>(instance, "style")->m_OnFocused.m_Background, 5);
}

TEST_F(EngineTypeConvertersTest, CurvesAndGradientsThroughTheirFields)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr instance = NewScript("CurveAndGradient");
    // Null fields write the values of new objects: 16 curve bytes, then 68.
    const FieldBytes bytes = Write(instance);
    ASSERT_EQ(bytes.size(), 16u + 68u);
    // Four integers: a key count of 0, then 2, 2 and 4, the settings of a new curve that follow
    // its keys.
    const FieldBytes curve = {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(FieldBytes(bytes.begin(), bytes.begin() + 16), curve);
    // The gradient starts at byte 16 with the red of its first colour key. Its number of colour
    // keys is at byte 64 from there.
    EXPECT_EQ(bytes[16], 0xFF);
    EXPECT_EQ(bytes[16 + 64], 2);
    EXPECT_EQ(Get<ScriptingObjectPtr>(instance, "curve"), nullptr);

    // A curve of one key and a gradient with one colour key, read back.
    FieldBytes stored = bytes;
    // One key is four floats, 16 bytes, with the value in second place. Raising the count and
    // inserting the key right behind it keeps the rest of the curve intact.
    const float key[4] = {0.5f, 3.0f, 0.0f, 0.0f};
    const int32_t one = 1;
    std::memcpy(&stored[0], &one, 4);
    stored.insert(stored.begin() + 4, reinterpret_cast<const uint8_t*>(key),
                  reinterpret_cast<const uint8_t*>(key) + 16);
    // The inserted key moves the gradient from byte 16 to byte 32.
    const size_t gradient = 32;
    stored[gradient + 0] = 255; // key 0 red
    stored[gradient + 1] = 0;
    stored[gradient + 2] = 0;
    stored[gradient + 64] = 1; // one colour key
    EXPECT_FALSE(Read<false>(stored, instance));
    AnimationCurveTpl<float>* readCurve = Native<AnimationCurveTpl<float>>(instance, "curve");
    ASSERT_NE(readCurve, nullptr);
    ASSERT_EQ(readCurve->GetKeyCount(), 1);
    EXPECT_EQ(readCurve->GetKey(0).value, 3.0f);
    Gradient* readGradient = Native<Gradient>(instance, "gradient");
    ASSERT_NE(readGradient, nullptr);
    // One stored colour key comes back as two: the second repeats the red of the first and sits at
    // the end of the range, 65535, so the gradient has a key at both ends.
    EXPECT_EQ(readGradient->m_NumColorKeys, 2);
    EXPECT_EQ(readGradient->m_Keys[1].r, 255);
    EXPECT_EQ(readGradient->m_Keys[1].g, 0);
    EXPECT_EQ(readGradient->m_ColorTimes[1], 65535);
}

TEST_F(EngineTypeConvertersTest, CurveKeyCountsPastTheDataReadAsEmptyAndMarkCorruption)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    // The curve's three ints and the gradient's 68 bytes follow the count:
    // five keys would fit in what is left, six are one past the end.
    const FieldBytes written = Write(NewScript("CurveAndGradient"));
    // The data is 84 bytes long, 80 after the count, which is room for five keys of 16 bytes. Six
    // is therefore the smallest count that cannot be true.
    const int32_t onePastTheEnd = int32_t((written.size() - 4) / 16 + 1);
    EXPECT_EQ(onePastTheEnd, 6);
    // A negative count, the largest possible one and the one just past the limit; none of them may
    // lead to an allocation or a read of that size.
    for (int32_t count : {-1, 0x7FFFFFFF, onePastTheEnd})
    {
        FieldBytes bytes = written;
        std::memcpy(bytes.data(), &count, 4);
        LogCapture log;
        ScriptingObjectPtr instance = NewScript("CurveAndGradient");
        // True reports the corruption. The field nevertheless gets a curve object, since the value
        // is assigned without regard to the state of the transfer, and that curve is empty.
        EXPECT_TRUE(Read<false>(bytes, instance)) << count;
        AnimationCurveTpl<float>* curve = Native<AnimationCurveTpl<float>>(instance, "curve");
        ASSERT_NE(curve, nullptr) << count;
        EXPECT_EQ(curve->GetKeyCount(), 0) << count;
    }
}

TEST_F(EngineTypeConvertersTest, TheNativeValueClassesHoldTheirPointerFirst)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    LogCapture log;
    // The real classes have to pass without a message; the empty log is checked before the failing
    // case below adds one.
    EXPECT_TRUE(CheckNativeValueHandleLayouts());
    EXPECT_EQ(log.Count(), 0u);
    // And a class without it is reported.
    EXPECT_FALSE(CheckFirstField(EngineClass("NoPadding"), "m_Ptr", 0x18));
    // The failed check has to name the field in the log and not only return false, so that a
    // layout mismatch can be traced to its cause.
    EXPECT_TRUE(log.Contains("must have the field m_Ptr first"));
}
} // namespace
