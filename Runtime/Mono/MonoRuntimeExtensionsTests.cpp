// The runtime library's own additions, called through the engine's table.
#include "Runtime/Mono/ScriptingRuntimeForTests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Collects what one liveness walk reports, so a test can compare it once the walk has ended.
struct LivenessResult
{
    // A multiset rather than a set: an object reported twice leaves its name here twice and the
    // comparison with the expected names fails.
    std::multiset<std::string> names;
    std::vector<int> batchSizes;
};
// The world callbacks take no user data, so they count in globals; RunLiveness sets both back to
// zero before each walk.
int gWorldStops = 0;
int gWorldStarts = 0;

// Receives one batch of reached objects. The userdata must be the address of a LivenessResult that
// outlives the walk, since batches may arrive until LivenessCalculationEnd returns.
void Register(void** objects, int count, void* userdata)
{
    LivenessResult& result = *static_cast<LivenessResult*>(userdata);
    result.batchSizes.push_back(count);
    for (int i = 0; i < count; ++i)
        result.names.insert(TrackedName(objects[i]));
}

// Runs the given walk between Begin and End. The stop callback must have run exactly once when
// Begin returns, and the start callback exactly once when End returns.
template <typename Walk> LivenessResult RunLiveness(Walk walk)
{
    LivenessResult result;
    gWorldStops = gWorldStarts = 0;
    // The batch limit of 2 is small on purpose: even a handful of objects needs several calls to
    // Register, and the loop below checks that none of them exceeds the limit.
    QueltLivenessState* state = Scripting::LivenessCalculationBegin(
        TestClass("Tracked"), 2, Register, &result, [] { ++gWorldStops; }, [] { ++gWorldStarts; });
    EXPECT_EQ(gWorldStops, 1);
    walk(state);
    Scripting::LivenessCalculationEnd(state);
    EXPECT_EQ(gWorldStarts, 1);
    for (int size : result.batchSizes)
        EXPECT_LE(size, 2);
    return result;
}
} // namespace

TEST(MonoRuntimeLiveness, StaticsReachCyclesArraysAndStructsOnce)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CallTestMethod("LivenessRoots", "Build");
    // Held only by this frame, which the collector scans but the walk does not.
    volatile MonoObject* unreachable = CallTestMethod("LivenessRoots", "MakeUnreachable");
    ASSERT_NE(unreachable, nullptr);
    const LivenessResult result =
        RunLiveness([](QueltLivenessState* state) { Scripting::LivenessCalculationFromStatics(state); });
    // The unreachable object's name must not turn up here, and a name reached by two paths or
    // round a cycle must turn up once.
    const std::multiset<std::string> expected = {"cycleA",           "cycleB",   "array0",      "array2",
                                                 "throughUntracked", "inStruct", "staticStruct"};
    EXPECT_EQ(result.names, expected);
    // Seven names in batches of at most two need four calls or more: three calls carry six at the
    // most.
    EXPECT_GE(result.batchSizes.size(), 4u);
}

TEST(MonoRuntimeLiveness, ARootReachesWhatItHoldsAndNothingElse)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CallTestMethod("LivenessRoots", "Build");
    MonoObject* root = CallTestMethod("LivenessRoots", "MakeRoot");
    ASSERT_NE(root, nullptr);
    // Build has filled the statics as well, so a walk that strayed from the root could show up as
    // extra names.
    const LivenessResult result =
        RunLiveness([root](QueltLivenessState* state) { Scripting::LivenessCalculationFromRoot(root, state); });
    const std::multiset<std::string> expected = {"root", "child0", "child1", "viaNext", "inStructArray"};
    EXPECT_EQ(result.names, expected);
}

TEST(MonoRuntimeLiveness, ObjectsSurviveACollectionDuringTheWalk)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoObject* root = CallTestMethod("LivenessRoots", "MakeRoot");
    LivenessResult result;
    // The limit of 1000 is far above the five objects expected, so the batch cannot fill up before
    // the collection runs. Both world callbacks are null here, and the walk has to work without
    // them.
    QueltLivenessState* state =
        Scripting::LivenessCalculationBegin(TestClass("Tracked"), 1000, Register, &result, nullptr, nullptr);
    Scripting::LivenessCalculationFromRoot(root, state);
    // Reached objects are pinned: a full collection moves none of them
    // before the last batch is reported.
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    Scripting::LivenessCalculationEnd(state);
    // Register reads a name from every object it is handed, so the count is right only if the
    // pointers still lead to live objects after the collection.
    EXPECT_EQ(result.names.size(), 5u);
}

TEST(MonoRuntimeUserData, SetOnOneThreadIsReadOnAnother)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoClass* tracked = TestClass("Tracked");
    MonoClass* untracked = TestClass("Untracked");
    EXPECT_EQ(gMono.mono_class_get_userdata_offset(), -1);
    EXPECT_EQ(gMono.mono_class_get_userdata(untracked), nullptr);
    // The user data values are only compared, never dereferenced, so any distinct pointer values
    // will do.
    gMono.mono_class_set_userdata(untracked, reinterpret_cast<void*>(0x11));

    std::atomic<bool> stop{false};
    std::atomic<bool> sawTracked{false};
    std::atomic<int> wrongValues{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                // This entry was set before the threads started, so each read must give 0x11, also
                // while the writer makes the table grow. A single null or foreign value counts as
                // wrong.
                if (gMono.mono_class_get_userdata(untracked) != reinterpret_cast<void*>(0x11))
                    ++wrongValues;
                if (gMono.mono_class_get_userdata(tracked) == reinterpret_cast<void*>(0x25))
                    sawTracked = true;
            }
        });
    std::thread writer(
        [&]
        {
            // Set before the many other entries, so the reader can look for it while the table is
            // growing.
            gMono.mono_class_set_userdata(tracked, reinterpret_cast<void*>(0x25));
            // Enough other classes to grow the table several times meanwhile.
            static char fakeClasses[20000];
            // The address of each byte serves as a distinct key, which gives 20000 entries without
            // any real classes. The pointers are keys only and must not be used as classes.
            for (char& fake : fakeClasses)
                gMono.mono_class_set_userdata(reinterpret_cast<MonoClass*>(&fake), &fake);
        });
    writer.join();
    // The reader may stop only after it has seen the value; setting the flag earlier could end it
    // before its first look at the new entry.
    while (!sawTracked.load())
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(wrongValues.load(), 0);
    EXPECT_EQ(gMono.mono_class_get_userdata(tracked), reinterpret_cast<void*>(0x25));
    // A second set on the same class must replace the first value.
    gMono.mono_class_set_userdata(tracked, reinterpret_cast<void*>(0x29));
    EXPECT_EQ(gMono.mono_class_get_userdata(tracked), reinterpret_cast<void*>(0x29));
}

namespace
{
// The runtime method of a System.Reflection.MethodInfo: its first field.
MonoMethod* MethodOfReflectionObject(MonoObject* methodInfo)
{
    MonoMethod* method = nullptr;
    // A managed object starts with a header of two pointers, so the first field lies at offset 16
    // in a 64-bit process. Copying the bytes avoids reading the object through an unrelated type.
    std::memcpy(&method, reinterpret_cast<char*>(methodInfo) + 2 * sizeof(void*), sizeof(method));
    return method;
}
} // namespace

TEST(MonoRuntimeGenerics, OpenAndClosedClassesAndMethods)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoClass* open = TestClass("Box`1");
    ASSERT_NE(open, nullptr);
    // IntBox itself is not generic; its parent is the closed form of the open class above.
    MonoClass* closed = gMono.mono_class_get_parent(TestClass("IntBox"));
    MonoClass* plain = TestClass("Tracked");
    struct Case
    {
        MonoClass* klass;
        bool generic;
        bool inflated;
    } classes[] = {{open, true, false}, {closed, false, true}, {plain, false, false}};
    for (const Case& c : classes)
    {
        EXPECT_EQ(bool(gMono.mono_class_is_generic(c.klass)), c.generic) << gMono.mono_class_get_name(c.klass);
        EXPECT_EQ(bool(gMono.mono_class_is_inflated(c.klass)), c.inflated) << gMono.mono_class_get_name(c.klass);
    }

    MonoMethod* openMethod = MethodOfReflectionObject(CallTestMethod("Derived", "OpenGeneric"));
    MonoMethod* closedMethod = MethodOfReflectionObject(CallTestMethod("Derived", "ClosedGeneric"));
    // A method looked up on a closed class is expected to count as inflated, just like a generic
    // method that was closed itself.
    MonoMethod* ofClosedClass = gMono.mono_class_get_method_from_name(closed, "Get", 0);
    MonoMethod* plainMethod = gMono.mono_class_get_method_from_name(TestClass("Calls"), "Add", 2);
    struct MethodCase
    {
        MonoMethod* method;
        bool generic;
        bool inflated;
    } methods[] = {{openMethod, true, false},
                   {closedMethod, false, true},
                   {ofClosedClass, false, true},
                   {plainMethod, false, false}};
    for (const MethodCase& c : methods)
    {
        ASSERT_NE(c.method, nullptr);
        EXPECT_EQ(bool(gMono.quelt_mono_method_is_generic(c.method)), c.generic)
            << gMono.mono_method_get_name(c.method);
        EXPECT_EQ(bool(gMono.quelt_mono_method_is_inflated(c.method)), c.inflated)
            << gMono.mono_method_get_name(c.method);
    }
}

TEST(MonoRuntimeClasses, InterfaceAndAbstractTests)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    EXPECT_TRUE(Scripting::IsInterfaceClass(TestClass("IShape")));
    // An interface passes the abstract test too, so only the interface test tells the two kinds
    // apart.
    EXPECT_TRUE(Scripting::IsAbstractClass(TestClass("IShape")));
    EXPECT_FALSE(Scripting::IsInterfaceClass(TestClass("AbstractShape")));
    EXPECT_TRUE(Scripting::IsAbstractClass(TestClass("AbstractShape")));
    EXPECT_FALSE(Scripting::IsInterfaceClass(TestClass("Tracked")));
    EXPECT_FALSE(Scripting::IsAbstractClass(TestClass("Tracked")));
}

TEST(MonoRuntimeAssemblies, ParsedNamesFindLoadedAssemblies)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The caller owns the memory of the parsed name; the same storage is filled again by the
    // second parse.
    QueltMonoAssemblyNameStorage storage;
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(&storage);
    ASSERT_TRUE(gMono.mono_assembly_name_parse("ScriptingTests", name));
    EXPECT_NE(gMono.mono_assembly_loaded(name), nullptr);
    // Parsing only reads the text, so it succeeds for an assembly that does not exist; only the
    // look-up afterwards fails.
    ASSERT_TRUE(gMono.mono_assembly_name_parse("NoSuchAssembly, Version=1.0.0.0", name));
    EXPECT_EQ(gMono.mono_assembly_loaded(name), nullptr);
}
