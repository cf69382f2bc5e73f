/*
 * Sends whole script objects with array and List fields through the writer and the readers, and
 * checks what arrives. Managed classes supply the data and the verdict: Fill sets up an instance,
 * Describe turns it into text, and Length or CalledInOrder answers a single question. Each test
 * first skips if there is no scripting runtime and then loads the assemblies, since the class
 * lookups depend on them. The tests for style arrays also install a global GUI interface before
 * they write, and take it back at the end.
 */
#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The managed "Describe" methods are reached through Text. The Describe that the tests call with a
// tree is a different thing: it builds the type tree of an instance.
class ArrayFieldPipelineTest : public ManagedFieldsTest
{
protected:
    static ScriptingClassPtr Collections() { return Class("Collections", "ScriptingTests.ArrayFields"); }
    static ScriptingClassPtr ObjectArrays() { return Class("ObjectArrays", "ScriptingTests.ArrayFields"); }

    // The methods called here are static and take the instance as an ordinary argument. An
    // exception fails the test but does not end it.
    static MonoObject* CallStatic(ScriptingClassPtr klass, const char* method, MonoObject* argument)
    {
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(klass, method, -1));
        invoker.Arguments().AddObject(argument);
        MonoException* exception = nullptr;
        MonoObject* result = invoker.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    static std::string Text(MonoObject* instance)
    {
        return TestString(CallStatic(Collections(), "Describe", instance));
    }
    static std::string Text(ScriptingClassPtr klass, MonoObject* instance)
    {
        return TestString(CallStatic(klass, "Describe", instance));
    }
    static ScriptingObjectPtr Filled(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr instance = New(klass);
        CallStatic(klass, "Fill", instance);
        return instance;
    }
    // The int comes back boxed, so it has to be unboxed before its four bytes are read.
    static int32_t ItemCount(MonoObject* instance)
    {
        return *static_cast<int32_t*>(gMono.mono_object_unbox(CallStatic(ObjectArrays(), "Length", instance)));
    }
    static FieldBytes Le32(int32_t value)
    {
        FieldBytes bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }
};

TEST_F(ArrayFieldPipelineTest, ArraysAndListsOfEveryShapeReadBackInEveryReadingKind)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr source = New(Collections());
    CallStatic(Collections(), "Fill", source);
    const std::string expected = "5,-6|False,True,True|one,three|(11 first)(12 second)|(3 -4)|2.5|q";
    // Checks the source itself first: if Fill and the expected text disagreed, every comparison
    // below would fail for the wrong reason.
    ASSERT_EQ(Text(source), expected);
    const FieldBytes bytes = Write(source);

    ScriptingObjectPtr native = New(Collections());
    EXPECT_FALSE(Read<false>(bytes, native));
    EXPECT_EQ(Text(native), expected);

    TypeTree tree;
    // The tree serves two purposes: the tolerant reader finds the fields by it, and the swapper
    // below learns from it which bytes form one number.
    Describe(source, tree);
    ScriptingObjectPtr tolerant = New(Collections());
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    EXPECT_EQ(Text(tolerant), expected);

    // The same object stored in the other byte order.
    FieldBytes swapped = bytes;
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
    // Without this check a swapper that did nothing would go unnoticed at this point.
    ASSERT_NE(swapped, bytes);
    ScriptingObjectPtr other = New(Collections());
    EXPECT_FALSE(Read<true>(swapped, other));
    EXPECT_EQ(Text(other), expected);
}

// Object arrays: a count no data can hold reads as an empty array and marks
// the stream corrupted before any element is made.
TEST_F(ArrayFieldPipelineTest, BadObjectArrayCountsReadAsEmpty)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    // Two stored items: id 1 with label "a", id 2 with an empty label.
    const FieldBytes items = {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // The last count is 21 with 20 bytes behind it, so it would be too large even if an item took
    // only one byte.
    for (int32_t count : {-1, 0x7fffffff, int32_t(items.size()) + 1})
    {
        SCOPED_TRACE(count);
        FieldBytes bytes = Le32(count);
        bytes.insert(bytes.end(), items.begin(), items.end());
        ScriptingObjectPtr instance = New(ObjectArrays());
        LogCapture log;
        EXPECT_TRUE(Read<false>(bytes, instance));
        EXPECT_EQ(ItemCount(instance), 0);
    }
    // The same 20 bytes with the true count of 2 read without complaint, which shows that the
    // count was to blame above and not the items.
    FieldBytes good = Le32(2);
    good.insert(good.end(), items.begin(), items.end());
    ScriptingObjectPtr instance = New(ObjectArrays());
    EXPECT_FALSE(Read<false>(good, instance));
    EXPECT_EQ(ItemCount(instance), 2);
}
// A newer script reads an array of "Vector3f" into its Vector4 array: the
// elements sit 12 bytes apart and gain w = 0.
TEST_F(ArrayFieldPipelineTest, StoredVector3ElementsReadIntoAVector4Array)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr old = Filled(Class("OldPoints", "ScriptingTests.ArrayFields"));
    TypeTree tree;
    Describe(old, tree);
    const FieldBytes bytes = Write(old);
    // Three elements of 12 bytes follow the count without gaps. Were they read 16 bytes apart, as
    // Vector4 lies in memory, the second would start at 5 instead of 4.
    ASSERT_EQ(bytes.size(), 4u + 3 * 12);
    ScriptingClassPtr newer = Class("NewPoints", "ScriptingTests.ArrayFields");
    ScriptingObjectPtr instance = New(newer);
    EXPECT_FALSE(ReadTolerantly(tree, bytes, instance));
    EXPECT_EQ(Text(newer, instance), "(1 2 3 0)(4 5 6 0)(7 8 9 0)");
}

TEST_F(ArrayFieldPipelineTest, EngineValueArraysReadBackInEveryReadingKind)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingClassPtr values = Class("ValueArrays", "ScriptingTests.ArrayFields");
    ScriptingObjectPtr source = Filled(values);
    // Null offsets and curves are written as their defaults and read back as
    // new objects.
    const std::string expected = "(1 2)|(1 2 3 4)(5 6 7 8)|(0 0 0 1)|(1 1 1 1 7 8 9)|(1 2 3 4 5 6)|"
                                 "(0.25 0.5 0.75 1)|(32)|(1 2 3 4)(0 0 0 0)|(curve)(curve)";
    // Written once; the three readers below each start from a new object, so none can profit from
    // values left by another.
    const FieldBytes bytes = Write(source);

    ScriptingObjectPtr native = New(values);
    EXPECT_FALSE(Read<false>(bytes, native));
    EXPECT_EQ(Text(values, native), expected);

    TypeTree tree;
    Describe(source, tree);
    ScriptingObjectPtr tolerant = New(values);
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    EXPECT_EQ(Text(values, tolerant), expected);

    FieldBytes swapped = bytes;
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
    ScriptingObjectPtr other = New(values);
    EXPECT_FALSE(Read<true>(swapped, other));
    EXPECT_EQ(Text(values, other), expected);

    // Looks for the matrix array's nodes as a block: the element is a single node of 64 bytes, 16
    // floats, and shows the same flags as the nodes around it.
    const std::string dump = DumpTypeTree(tree.Root());
    EXPECT_NE(dump.find("    Array Array -1 0x800\n      size int 4 0x800\n      data Matrix4x4f 64 0x800\n"),
              std::string::npos)
        << dump;
}

TEST_F(ArrayFieldPipelineTest, AMatrixElementIsStoredRowByRow)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingObjectPtr source = Filled(Class("ValueArrays", "ScriptingTests.ArrayFields"));
    const FieldBytes bytes = Write(source);
    // flats: 4 + 8; rects: 4 + 32; turns: 4 + 16; then the matrices.
    const size_t at = 12 + 36 + 20;
    // The count and one matrix take 4 + 64 = 68 bytes from this offset, so the two copies below
    // stay inside the data.
    ASSERT_GT(bytes.size(), at + 68);
    int32_t count = 0;
    std::memcpy(&count, &bytes[at], 4);
    ASSERT_EQ(count, 1);
    float stored[16];
    std::memcpy(stored, &bytes[at + 4], sizeof(stored));
    // The translation 7, 8, 9 ends the first three rows, at indices 3, 7 and 11. Stored column by
    // column it would be at 12, 13 and 14.
    const float expected[16] = {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;
}

TEST_F(ArrayFieldPipelineTest, ReadingAsManyOffsetsKeepsTheElementObjects)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingClassPtr values = Class("ValueArrays", "ScriptingTests.ArrayFields");
    ScriptingObjectPtr source = Filled(values);
    const FieldBytes bytes = Write(source);
    // The target is filled like the source, so its offsets array already has the stored length and
    // can be kept together with its element objects.
    ScriptingObjectPtr target = Filled(values);
    ScriptingArrayPtr offsets = Get<ScriptingArrayPtr>(target, "offsets");
    ASSERT_NE(offsets, nullptr);
    ScriptingObjectPtr first = Scripting::GetArrayElementObject(offsets, 0);
    EXPECT_FALSE(Read<false>(bytes, target));
    EXPECT_EQ(Get<ScriptingArrayPtr>(target, "offsets"), offsets);
    EXPECT_EQ(Scripting::GetArrayElementObject(offsets, 0), first);
    EXPECT_NE(Scripting::GetArrayElementObject(offsets, 1), nullptr);
}
// Answers the question which managed class is the GUI style with the engine's own class.
class StyleClassGUI : public IIMGUI
{
public:
    MonoClass* GetGUIStyleClass() override { return GetEngineGUIStyleClass(); }
};

TEST_F(ArrayFieldPipelineTest, StyleArraysWriteNullElementsAsTheDefaultStyleAndReadNewObjects)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    StyleClassGUI gui;
    SetIIMGUI(&gui);
    ScriptingClassPtr styles = Class("StyleArrays", "ScriptingTests.ArrayFields");
    ScriptingObjectPtr source = Filled(styles);
    ScriptingArrayPtr array = Get<ScriptingArrayPtr>(source, "styles");
    ASSERT_NE(array, nullptr);
    GUIStyle* named = static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(array, 1)));
    ASSERT_NE(named, nullptr);
    // Changes the native style behind the managed element, so what the writer stores must come
    // from there.
    named->m_Name = "named";
    named->m_FontSize = 12;
    const FieldBytes bytes = Write(source);
    // The count, a default style (348 bytes), the named one (8 more for its name).
    EXPECT_EQ(bytes.size(), 4u + 348 + 356);
    // Writing a default style for the null element must not put an object into the source array.
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 0), nullptr);

    ScriptingObjectPtr target = New(styles);
    EXPECT_FALSE(Read<false>(bytes, target));
    ScriptingArrayPtr read = Get<ScriptingArrayPtr>(target, "styles");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(Scripting::GetArrayLength(read), 2);
    // Both elements need a native style behind them before the pointers are used below, including
    // the one that was null in the source.
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(read, size_t(i))), nullptr) << i;
    const GUIStyle* first =
        static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(read, 0)));
    const GUIStyle* second =
        static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(read, 1)));
    EXPECT_EQ(std::string(first->m_Name.c_str()), "");
    EXPECT_TRUE(first->m_RichText);
    EXPECT_EQ(std::string(second->m_Name.c_str()), "named");
    EXPECT_EQ(second->m_FontSize, 12);
    // The global pointer refers to the local gui, so it is cleared while gui still exists.
    SetIIMGUI(nullptr);
}

TEST_F(ArrayFieldPipelineTest, GradientElementsAre68BytesAndRepairTheirKeyCounts)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    ScriptingClassPtr gradients = Class("GradientArrays", "ScriptingTests.ArrayFields");
    ScriptingObjectPtr source = Filled(gradients);
    ScriptingArrayPtr array = Get<ScriptingArrayPtr>(source, "gradients");
    Gradient* red = static_cast<Gradient*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(array, 0)));
    ASSERT_NE(red, nullptr);
    red->m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    // One color key is fewer than the two a gradient comes back with, which sets up the repair
    // checked at the end.
    red->m_NumColorKeys = 1;
    const FieldBytes bytes = Write(source);
    // An element is 68 bytes: eight colors of 4 bytes, eight color times and eight alpha times of
    // 2 bytes each, then the two key counts and 2 bytes of padding.
    ASSERT_EQ(bytes.size(), 4u + 2 * 68);
    // The null element is the default gradient.
    const FieldBytes defaults(bytes.begin() + 72, bytes.end());
    // The first two keys are opaque white, at times 0 and 65535. The color times start at byte 32
    // and the alpha times at 48, so the second of each is at 34 and 50. The counts of 2 follow at
    // 64 and 65.
    FieldBytes expected(68, 0);
    std::fill(expected.begin(), expected.begin() + 8, 0xFF);
    expected[34] = 0xFF; // ctime1 = 65535
    expected[35] = 0xFF;
    expected[50] = 0xFF; // atime1 = 65535
    expected[51] = 0xFF;
    expected[64] = 2;
    expected[65] = 2;
    EXPECT_EQ(defaults, expected);

    ScriptingObjectPtr target = New(gradients);
    EXPECT_FALSE(Read<false>(bytes, target));
    ScriptingArrayPtr read = Get<ScriptingArrayPtr>(target, "gradients");
    ASSERT_EQ(Scripting::GetArrayLength(read), 2);
    const Gradient* repaired =
        static_cast<Gradient*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(read, 0)));
    ASSERT_NE(repaired, nullptr);
    // The single key has become two: the second repeats the red of the first and sits at the end
    // of the range, 65535.
    EXPECT_EQ(repaired->m_NumColorKeys, 2);
    EXPECT_EQ(repaired->m_Keys[1].r, 255);
    EXPECT_EQ(repaired->m_Keys[1].g, 0);
    EXPECT_EQ(repaired->m_ColorTimes[1], 65535);
}
// Names a test script class as the GUI style class, so that the calls made on style elements can
// be recorded by managed code.
class RecordingStyleGUI : public IIMGUI
{
public:
    MonoClass* GetGUIStyleClass() override { return TestClass("RecordingStyle", "ScriptingTests.ArrayFields"); }
};

TEST_F(ArrayFieldPipelineTest, EveryStyleElementReadIsToldInIndexOrderAfterAllAreCopied)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssembliesWithBindings();
    RecordingStyleGUI gui;
    // Has to come before both the write and the read, so that both work with the same style class.
    SetIIMGUI(&gui);
    ScriptingClassPtr holder = Class("RecordingStyleArrays", "ScriptingTests.ArrayFields");
    const FieldBytes bytes = Write(Filled(holder));
    ScriptingObjectPtr target = Filled(holder);
    EXPECT_FALSE(Read<false>(bytes, target));
    // The verdict is reached in managed code, which returns a boxed bool for the object that was
    // read into.
    EXPECT_TRUE(*static_cast<bool*>(gMono.mono_object_unbox(CallStatic(holder, "CalledInOrder", target))));
    SetIIMGUI(nullptr);
}
} // namespace
