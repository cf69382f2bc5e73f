#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class ArrayFieldPipelineTest : public ManagedFieldsTest
{
protected:
    static ScriptingClassPtr Collections() { return Class("Collections", "ScriptingTests.ArrayFields"); }
    static ScriptingClassPtr ObjectArrays() { return Class("ObjectArrays", "ScriptingTests.ArrayFields"); }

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
    LoadAssemblies();
    ScriptingObjectPtr source = New(Collections());
    CallStatic(Collections(), "Fill", source);
    const std::string expected = "5,-6|False,True,True|one,three|(11 first)(12 second)|(3 -4)|2.5|q";
    ASSERT_EQ(Text(source), expected);
    const FieldBytes bytes = Write(source);

    ScriptingObjectPtr native = New(Collections());
    EXPECT_FALSE(Read<false>(bytes, native));
    EXPECT_EQ(Text(native), expected);

    TypeTree tree;
    Describe(source, tree);
    ScriptingObjectPtr tolerant = New(Collections());
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    EXPECT_EQ(Text(tolerant), expected);

    // The same object stored in the other byte order.
    FieldBytes swapped = bytes;
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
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
    LoadAssemblies();
    // Two stored items: id 1 with label "a", id 2 with an empty label.
    const FieldBytes items = {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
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
    FieldBytes good = Le32(2);
    good.insert(good.end(), items.begin(), items.end());
    ScriptingObjectPtr instance = New(ObjectArrays());
    EXPECT_FALSE(Read<false>(good, instance));
    EXPECT_EQ(ItemCount(instance), 2);
}
} // namespace
