/*
 * Checks the generated name and function tables against lists written out here, and then against
 * the running managed runtime. The first tests need only the tables: place, ceiling, count,
 * matching length and registrar of each file. The last test resolves each listed name to a managed
 * method and asks the runtime which native function it is bound to. A new row in a file therefore
 * needs its count changed here, and a new file needs its place in kCeilings too.
 */
#include "Runtime/ScriptBindings/BindingTables.h"

#include "Runtime/Mono/ScriptingRuntimeForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace
{
// The names each file of the core list holds in the finished player, and
// the two files that are generated but never registered.
const std::pair<const char*, int> kCeilings[] = {
    {"SystemInfo", 62},
    {"LayerMask", 2},
    {"SortingLayer", 6},
    {"CrashReport", 3},
    {"AssetBundle", 18},
    {"AssetBundleManifest", 5},
    {"Caching", 21},
    {"Gradient", 8},
    {"CullingGroup", 16},
    {"Graphics", 391},
    {"ReflectionProbe", 45},
    {"GraphicsSettings", 4},
    {"Texture", 112},
    {"GUIElement", 25},
    {"Gizmos", 14},
    {"Math", 53},
    {"ColorUtility", 1},
    {"AsyncOperation", 7},
    {"Object", 15},
    {"Camera", 110},
    {"Component", 9},
    {"ComputeShader", 16},
    {"GameObject", 32},
    {"MonoBehaviour", 15},
    {"Transform", 43},
    {"LODGroup", 17},
    {"Shader", 64},
    {"Time", 18},
    {"Behaviour", 3},
    {"Debug", 10},
    {"Display", 7},
    {"Light", 47},
    {"DynamicGI", 10},
    {"GIDebugVisualisation", 10},
    {"Random", 10},
    {"Input", 69},
    {"Application", 64},
    {"Sprite", 29},
    {"LightProbeGroup", 2},
    {"Cursor", 5},
    {"PlayerPrefs", 10},
    {"Billboard", 16},
    {"DirectorPlayer", 6},
    {"Playable", 21},
    {"CommandBuffer", 25},
    {"RectTransform", 15},
    {"SphericalHarmonicsL2", 3},
    {"RuntimeUndo", 3},
    {"Resources", 7},
    {"Network", 114},
    {"TextAsset", 2},
    {"WWW", 25},
    {"ProceduralMaterial", 45},
    {"WindZone", 12},
    {"Scene", 8},
    {"SceneManager", 12},
    {"AndroidJNI", 146},
    {"Motion", 9},
};

// What the list holds so far; a file that gains rows changes its line here.
const std::map<std::string, int> kCountsSoFar = {
    {"SystemInfo", 62},
    {"ComputeShader", 16},
    {"CommandBuffer", 25},
    {"Gradient", 8},
    {"ReflectionProbe", 45},
    {"GUIElement", 23},
    {"Math", 53},
    {"ColorUtility", 1},
    {"Object", 15},
    {"Component", 9},
    {"GameObject", 32},
    {"MonoBehaviour", 15},
    {"Transform", 43},
    {"Shader", 64},
    {"Time", 18},
    {"Debug", 10},
    {"Random", 10},
    {"Application", 60},
    {"TextAsset", 2},
    {"AndroidJNI", 146},
    {"Motion", 9},
    {"PlayerPrefs", 10},
    {"AsyncOperation", 7},
    {"Scene", 8},
    {"SceneManager", 12},
    {"WWW", 25},
    {"RuntimeUndo", 3},
    {"Resources", 7},
    {"CrashReport", 3},
    {"Caching", 20},
    {"Behaviour", 3},
    {"AssetBundle", 18},
    {"AssetBundleManifest", 5},
    {"Input", 69},
    {"Light", 47},
    {"Graphics", 391},
    {"GraphicsSettings", 4},
    {"LightProbeGroup", 2},
    {"Gizmos", 14},
    {"LayerMask", 2},
    {"SortingLayer", 6},
    {"SphericalHarmonicsL2", 3},
    {"Texture", 112},
    {"Camera", 110},
    {"Cursor", 5},
    {"Display", 7},
    {"Sprite", 29},
    {"CullingGroup", 16},
    {"LODGroup", 17},
    {"WindZone", 12},
    {"Billboard", 16},
    {"DynamicGI", 10},
    {"GIDebugVisualisation", 10},
    {"RectTransform", 15},
    {"DirectorPlayer", 6},
    {"Playable", 21},
    {"Network", 114},
    {"ProceduralMaterial", 45},
};

const BindingFile* Files(size_t& count)
{
    // The result points to an array of count elements, so count has to be read after the call and
    // bounds each loop below.
    return GetBindingFiles(count);
}
} // namespace

TEST(BindingTables, EveryFileStandsInItsPlaceWithItsCeilingAndStaysBelowIt)
{
    size_t count = 0;
    const BindingFile* files = Files(count);
    // Stops the test on a mismatch, because the loop uses the same index for kCeilings and a
    // longer file list would read past its end.
    ASSERT_EQ(count, std::size(kCeilings));
    int coreCeilings = 0;
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(files[i].name);
        // Numbers start at 1: SystemInfo at index 0 is file 1, and SceneManager at index 55 is
        // file 56.
        EXPECT_EQ(files[i].number, int(i + 1));
        EXPECT_STREQ(files[i].name, kCeilings[i].first);
        EXPECT_EQ(files[i].ceiling, kCeilings[i].second);
        // A file may hold fewer names than its ceiling, as GUIElement does with 23 of 25, but not
        // more.
        EXPECT_LE(files[i].count, kCeilings[i].second);
        // The first 56 entries are the core list. AndroidJNI and Motion stand after it at indexes
        // 56 and 57, so their 146 and 9 names stay out of the sum.
        if (i < 56)
            coreCeilings += kCeilings[i].second;
    }
    EXPECT_EQ(coreCeilings, 1722);
    EXPECT_EQ(kCoreBindingFileCount, 56u);
}

TEST(BindingTables, EachFileHoldsTheCountsBuiltSoFar)
{
    size_t count = 0;
    const BindingFile* files = Files(count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto it = kCountsSoFar.find(files[i].name);
        // A file that is absent from the map is expected to be empty, not skipped, so a new file
        // with rows fails here until it gets a line.
        EXPECT_EQ(files[i].count, it == kCountsSoFar.end() ? 0 : it->second) << files[i].name;
    }
}

TEST(BindingTables, NameAndFunctionTablesHaveTheSameLengthAndEndWithNull)
{
    size_t count = 0;
    const BindingFile* files = Files(count);
    // Declared outside the loop over the files, so a name listed in two different files is caught
    // as well as one repeated within a file.
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(files[i].name);
        int n = 0;
        for (; files[i].names[n] != nullptr; ++n)
        {
            // RegisterBindingTable stops only at a null name, so a null function before that point
            // would be registered as the target of a real name.
            EXPECT_NE(files[i].functions[n], nullptr) << files[i].names[n];
            // The start-up test below splits each name at "::" into class and method.
            EXPECT_NE(std::strstr(files[i].names[n], "::"), nullptr) << files[i].names[n];
            EXPECT_TRUE(seen.insert(files[i].names[n]).second) << "listed twice: " << files[i].names[n];
        }
        // After the loop n is the index of the null name. A function table with one entry too many
        // would still have a function here, a sign that the pairs may have slipped.
        EXPECT_EQ(files[i].functions[n], nullptr);
        EXPECT_EQ(n, files[i].count);
    }
}

TEST(BindingTables, OnlyTheAndroidAndMotionFilesHaveNoRegistrar)
{
    size_t count = 0;
    const BindingFile* files = Files(count);
    for (size_t i = 0; i < count; ++i)
    {
        const bool unregistered =
            std::strcmp(files[i].name, "AndroidJNI") == 0 || std::strcmp(files[i].name, "Motion") == 0;
        // Comparing the two booleans checks both directions: the two named files must have no
        // registrar, and each other file must have one.
        EXPECT_EQ(files[i].registrar == nullptr, unregistered) << files[i].name;
    }
}

TEST(BindingTables, TheBuildWritesTheScriptApiListFromTheNameList)
{
    std::ifstream in(QUELT_TEST_SCRIPT_API_MARKDOWN);
    ASSERT_TRUE(in) << QUELT_TEST_SCRIPT_API_MARKDOWN;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline in each searched text makes the match run to the end of the line, so a longer
    // name with the same beginning does not count.
    EXPECT_NE(text.find("## QueltEngine.Transform\n"), std::string::npos);
    EXPECT_NE(text.find("- `INTERNAL_get_position`\n"), std::string::npos);
    // JsonUtility is not one of the file names in kCeilings, so the headings have to come from the
    // class names.
    EXPECT_NE(text.find("## QueltEngine.JsonUtility\n"), std::string::npos);
}

namespace
{
typedef const void* LookupInternalCall(MonoMethod* method);

// The class of a listed name: namespace and class before "::", nested
// classes after a slash.
MonoClass* ClassOf(const std::string& fullClass)
{
    // Without a slash this is npos, and substr then keeps the whole name as the outer class.
    const size_t slash = fullClass.find('/');
    const std::string outer = fullClass.substr(0, slash);
    // The last dot parts namespace from class: "QueltEngine.Transform" has it at 11 and gives
    // "QueltEngine" and "Transform", and a namespace that itself contains dots stays in one piece.
    const size_t dot = outer.rfind('.');
    MonoClass* klass =
        Scripting::LookupClass("QueltEngine", outer.substr(0, dot).c_str(), outer.substr(dot + 1).c_str());
    if (klass == nullptr || slash == std::string::npos)
        return klass;
    typedef MonoClass* NestedTypes(MonoClass * klass, void** iterator);
    NestedTypes* nestedTypes = TestRuntimeFunction<NestedTypes*>("mono_class_get_nested_types");
    const std::string inner = fullClass.substr(slash + 1);
    // The runtime keeps its place in this pointer. It must start as null, and the same variable
    // must be passed on each turn.
    void* iterator = nullptr;
    // If the runtime lacks the entry point the loop does not run, and the nested class counts as
    // not found. Only one level of nesting is searched.
    while (MonoClass* nested = nestedTypes ? nestedTypes(klass, &iterator) : nullptr)
        if (inner == gMono.mono_class_get_name(nested))
            return nested;
    return nullptr;
}
} // namespace

TEST(BindingTables, EveryRegisteredNameIsBoundAfterStartUpAndTheUnregisteredOnesAreNot)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LookupInternalCall* lookup = TestRuntimeFunction<LookupInternalCall*>("mono_lookup_internal_call");
    ASSERT_NE(lookup, nullptr);
    size_t count = 0;
    const BindingFile* files = Files(count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i)
    {
        for (int n = 0; files[i].names[n] != nullptr; ++n)
        {
            const std::string name = files[i].names[n];
            const size_t colons = name.find("::");
            MonoClass* klass = ClassOf(name.substr(0, colons));
            ASSERT_NE(klass, nullptr) << name;
            // The -1 accepts a method with any number of parameters, since the listed names carry
            // no signature.
            MonoMethod* method = gMono.mono_class_get_method_from_name(klass, name.substr(colons + 2).c_str(), -1);
            ASSERT_NE(method, nullptr) << name;
            const void* bound = lookup(method);
            // Files without a registrar must give null here. A function found for them would mean
            // that something registered their table after all.
            if (files[i].registrar)
                EXPECT_EQ(bound, files[i].functions[n]) << name;
            else
                EXPECT_EQ(bound, nullptr) << name;
            ++checked;
        }
    }
    // Guards against a run that passes because the tables were empty.
    EXPECT_GT(checked, 200);
}

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every test of this binary that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its plain C name and reads one suppression per line.
    // This one drops leaks whose call stack passes through the named library.
    return "leak:libmonosgen-2.0.so\n";
}
