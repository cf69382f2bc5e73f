/*
 * Checks how command sets are built, published and run, and which commands real script classes get
 * for the transfer kinds. The first group passes null classes and hand-made commands, so it needs
 * no runtime; the later groups load test assemblies and are skipped when no scripting runtime is
 * present. Sets that are built but not published are destroyed by the test with kMemMono, while a
 * published set stays with its cache. The builder registry and gCommandRunLog are shared by the
 * whole process, so tests that touch them unregister or clear them.
 */
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Sets, publication and running, without the runtime.

TEST(SerializationCommandSet, AClassWithoutFieldsGetsTheFiveCoreSlotsInOrder)
{
    // A null class skips reflection entirely, so each list stays empty while its slot is still
    // added.
    uint8_t depthReported = 0;
    SerializationCommandSet* set = BuildSerializationCommandSet(nullptr, depthReported);
    ASSERT_EQ(set->count, 5);
    const TransferKindKey expected[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(set->slots[i].key, expected[i]) << i;
        EXPECT_TRUE(set->slots[i].commands.empty());
    }
    DestroySerializationCommandSet(set, kMemMono);
}

TEST(SerializationCommandSet, CachedListsAreFoundByBothKeyBytes)
{
    MonoScriptCache cache;
    uint8_t depthReported = 0;
    EXPECT_EQ(GetCachedSerializationCommands(nullptr, {1, 0}, depthReported), nullptr);
    // The first lookup on the empty cache builds and publishes the set; the lookups below read
    // that same set.
    const dynamic_array<SerializationCommand>* read = GetCachedSerializationCommands(&cache, {1, 0}, depthReported);
    ASSERT_NE(read, nullptr);
    SerializationCommandSet* set = static_cast<SerializationCommandSet*>(cache.m_SerializationCache.load());
    // The returned pointer aims into the set itself, not at a copy, so it is valid only as long as
    // the cache keeps the set.
    EXPECT_EQ(read, &set->slots[0].commands);
    EXPECT_EQ(GetCachedSerializationCommands(&cache, {7, 1}, depthReported), &set->slots[3].commands);
    EXPECT_EQ(GetCachedSerializationCommands(&cache, {7, 0}, depthReported), nullptr) << "the flag byte counts";
    EXPECT_EQ(GetCachedSerializationCommands(&cache, {2, 0}, depthReported), nullptr)
        << "the byte-swapping reader is never cached";
    // The two misses above return null without starting another build.
    EXPECT_EQ(cache.m_SerializationCache.load(), set) << "built once";
}

// Both threads build a set and race to install it: each ends with the one
// installed, and the loser's set is freed (the sanitizers see a leak or a race).
TEST(SerializationCommandSet, TwoThreadsBuildingOneClassesSetInstallOneAndFreeTheOther)
{
    // The collision depends on timing, so it is tried many times, each with a new cache whose
    // pointer starts at null.
    for (int round = 0; round < 50; ++round)
    {
        MonoScriptCache cache;
        std::atomic<int> ready{0};
        const dynamic_array<SerializationCommand>* seen[2] = {nullptr, nullptr};
        auto request = [&](int i)
        {
            // Each thread counts itself in and spins until both have arrived, so the two lookups
            // start as close together as possible.
            ++ready;
            while (ready.load() < 2)
            {
            }
            // One flag per thread: the build writes to it, so a shared one would be a race of the
            // test's own making.
            uint8_t depthReported = 0;
            seen[i] = GetCachedSerializationCommands(&cache, {3, 0}, depthReported);
        };
        std::thread first(request, 0);
        std::thread second(request, 1);
        // seen is written without a lock; joining both threads first makes the writes visible
        // here.
        first.join();
        second.join();
        SerializationCommandSet* installed = static_cast<SerializationCommandSet*>(cache.m_SerializationCache.load());
        ASSERT_NE(installed, nullptr);
        // Key {3, 0} is the second core kind, hence slot 1. Equal pointers show that the loser
        // went on with the winner's set.
        EXPECT_EQ(seen[0], &installed->slots[1].commands);
        EXPECT_EQ(seen[1], seen[0]);
    }
}

TEST(SerializationCommandSet, ALosingSetIsDestroyedAndTheWinnerKept)
{
    MonoScriptCache cache;
    uint8_t depthReported = 0;
    SerializationCommandSet* winner = BuildSerializationCommandSet(nullptr, depthReported);
    EXPECT_EQ(PublishSerializationCommandSet(cache, winner), winner);
    // The losing set has no other owner: publishing destroys it and returns the one installed
    // before. The winner is not destroyed here, because it now belongs to the cache.
    EXPECT_EQ(PublishSerializationCommandSet(cache, BuildSerializationCommandSet(nullptr, depthReported)), winner);
    EXPECT_EQ(cache.m_SerializationCache.load(), winner);
}

void AddJsonLikeCommandSlot(ScriptingClassPtr, SerializationCommandSet& set, uint8_t&)
{
    AddCommandListToSet(set, {8, 0}, SerializationCommandList());
}

void FillEveryCommandSlot(ScriptingClassPtr, SerializationCommandSet& set, uint8_t&)
{
    int added = 0;
    // Keys from 20 upwards meet none of the core ones. The loop relies on the refusal of a full
    // set to end.
    while (AddCommandListToSet(set, {uint8_t(20 + added), 0}, SerializationCommandList()))
        ++added;
    EXPECT_EQ(set.count, kSerializationCommandSetSlots);
}

TEST(SerializationCommandSet, ExtraBuildersAddSlotsAfterTheCoreOnesUntilRemoved)
{
    RegisterSerializationCommandBuilder(&AddJsonLikeCommandSlot);
    RegisterSerializationCommandBuilder(&AddJsonLikeCommandSlot);
    uint8_t depthReported = 0;
    SerializationCommandSet* set = BuildSerializationCommandSet(nullptr, depthReported);
    ASSERT_EQ(set->count, 6) << "a builder registered twice runs once";
    EXPECT_EQ(set->slots[5].key, (TransferKindKey{8, 0}));
    DestroySerializationCommandSet(set, kMemMono);

    // The registry orders builders by function address, so either may run first. After the five
    // core slots the filler adds three behind the JSON-like one, or adds four and the JSON-like
    // one is refused; both ways give nine.
    RegisterSerializationCommandBuilder(&FillEveryCommandSlot);
    set = BuildSerializationCommandSet(nullptr, depthReported);
    EXPECT_EQ(set->count, kSerializationCommandSetSlots) << "a full set refuses more slots";
    DestroySerializationCommandSet(set, kMemMono);

    // The registry outlives the test, so a builder left in it would add slots to the sets of later
    // tests.
    UnregisterSerializationCommandBuilder(&AddJsonLikeCommandSlot);
    UnregisterSerializationCommandBuilder(&FillEveryCommandSlot);
    set = BuildSerializationCommandSet(nullptr, depthReported);
    EXPECT_EQ(set->count, 5);
    DestroySerializationCommandSet(set, kMemMono);
}

// Converters that log which command ran on which instance.
std::vector<std::string> gCommandRunLog;

void LogCommandConverter(const SerializationCommand& command, CommandRunState& state)
{
    // The instance's data serves as a label here, so tests must point it at a terminated string.
    gCommandRunLog.push_back(std::string(command.fieldName) + "@" + static_cast<const char*>(state.instance.data));
}

void NestedCommandConverter(const SerializationCommand& command, CommandRunState& state)
{
    LogCommandConverter(command, state);
    // The outer cursor is already past the nested commands before they run, so its loop resumes
    // after them.
    CommandCursor nested = TakeNestedCommands(command, *state.cursor);
    ScriptingInstanceRef inner;
    inner.data = const_cast<char*>("inner");
    RunCommandRange(nested, state.transfer, inner);
}

// A nested count covers the whole subtree. n takes x, m and y; inside that range m takes y; the
// outer loop then resumes at b. Counting only x and m for n would leave y to the outer loop.
TEST(SerializationCommandRun, NestedCommandsRunOnTheirInstanceAndAreSkippedByTheOuterLoop)
{
    dynamic_array<SerializationCommand> commands;
    auto add = [&](const char* name, SerializationConverter converter, int nested)
    {
        SerializationCommand command;
        command.fieldName = name;
        command.converter = converter;
        command.nestedCount = nested;
        commands.push_back(command);
    };
    add("a", &LogCommandConverter, 0);
    add("n", &NestedCommandConverter, 3);
    add("x", &LogCommandConverter, 0);
    add("m", &NestedCommandConverter, 1);
    add("y", &LogCommandConverter, 0);
    add("b", &LogCommandConverter, 0);
    gCommandRunLog.clear();
    ScriptingInstanceRef outer;
    outer.data = const_cast<char*>("outer");
    RunSerializationCommands(commands, nullptr, outer);
    const std::vector<std::string> expected = {"a@outer", "n@outer", "x@inner", "m@inner", "y@inner", "b@outer"};
    EXPECT_EQ(gCommandRunLog, expected);
}

// n asks for 40 commands but one follows it, so the count is cut to one. z then runs once, on the
// inner instance, and the outer loop finds its end.
TEST(SerializationCommandRun, ANestedCountPastTheEndStopsAtTheEnd)
{
    dynamic_array<SerializationCommand> commands;
    SerializationCommand nested;
    nested.fieldName = "n";
    nested.converter = &NestedCommandConverter;
    nested.nestedCount = 40;
    commands.push_back(nested);
    SerializationCommand last = nested;
    last.fieldName = "z";
    last.converter = &LogCommandConverter;
    last.nestedCount = 0;
    commands.push_back(last);
    gCommandRunLog.clear();
    ScriptingInstanceRef outer;
    outer.data = const_cast<char*>("outer");
    RunSerializationCommands(commands, nullptr, outer);
    EXPECT_EQ(gCommandRunLog, (std::vector<std::string>{"n@outer", "z@inner"}));
}

TEST(ScriptingInstanceRef, StructFieldsLieSixteenBytesBeforeTheirObjectOffsets)
{
    char storage[64];
    ScriptingInstanceRef object{1, storage, nullptr};
    ScriptingInstanceRef embedded{0, storage, nullptr};
    // An offset counts from the object's start, header included. 20 stays 20 for an object, while
    // a struct has no header of its own: 20 - 16 = 4.
    EXPECT_EQ(object.FieldAddress(20), storage + 20);
    EXPECT_EQ(embedded.FieldAddress(20), storage + 4);
}

// ---------------------------------------------------------------------------
// Lists of real classes.

class SerializationCommandListTest : public ManagedFieldsTest
{
protected:
    ManagedFieldCandidate Candidate(ScriptingClassPtr klass, const char* fieldName)
    {
        ManagedFieldCandidate candidate;
        candidate.field = Scripting::FindFieldByName(klass, fieldName);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(candidate.field, nullptr) << fieldName;
        candidate.type = Scripting::GetFieldType(candidate.field);
        candidate.typeCode = Scripting::GetTypeCode(candidate.type);
        candidate.fieldClass = Scripting::ClassFromType(candidate.type);
        candidate.attributes = Scripting::GetFieldFlags(candidate.field);
        candidate.name = Scripting::GetFieldName(candidate.field);
        return candidate;
    }
    bool Accepts(ScriptingClassPtr klass, const char* fieldName, int depth = 0)
    {
        ManagedFieldCandidate candidate = Candidate(klass, fieldName);
        SerializationCommandList list;
        // The filter writes metaFlags into the candidate, which starts at zero, so the check below
        // sees what the filter set: 0x800 is kScriptFieldMetaFlag.
        const bool accepted = ShouldSerializeField(list, klass, depth, candidate, m_Manager->GetCommonClasses());
        if (accepted)
        {
            EXPECT_EQ(candidate.metaFlags, 0x800u) << fieldName;
        }
        return accepted;
    }
};

TEST_F(SerializationCommandListTest, TheFieldFilter)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Case
    {
        const char* className;
        const char* field;
        bool serialized;
    };
    // Each field is looked up in the class named beside it, which also counts as the declaring
    // class. PrivateBase's fields are therefore judged on their own, apart from PrivateAll.
    const Case cases[] = {
        {"Filter", "publicField", true},
        {"Filter", "privateField", false},
        {"Filter", "privateSerialized", true},
        {"Filter", "staticField", false},
        {"Filter", "readonlyField", false},
        {"Filter", "notSerialized", false},
        {"Filter", "serializedButNot", false},
        {"Filter", "serializedStatic", false},
        {"Filter", "callback", false},
        {"Filter", "happened", false},
        {"Filter", "node", true},
        {"Filter", "self", true},
        {"Node", "value", true},
        {"Node", "next", false},
        {"PrivateAll", "mine", true},
        {"PrivateAll", "frozen", false},
        {"PrivateAll", "skipped", false},
        {"PrivateBase", "baseHidden", false},
        {"PrivateBase", "basePublic", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Accepts(Class(c.className), c.field), c.serialized) << c.className << "." << c.field;

    // A compiler-generated name with a dot is never a serialized field.
    ManagedFieldCandidate dotted;
    // field and type stay null, so the filter has to decide on the type code, the attributes and
    // the name alone.
    dotted.typeCode = kManagedTypeInt32;
    dotted.attributes = 6;
    dotted.name = "<Outer>.value";
    SerializationCommandList list;
    EXPECT_FALSE(ShouldSerializeField(list, Class("Filter"), 0, dotted, m_Manager->GetCommonClasses()));
}

TEST_F(SerializationCommandListTest, ClassesThatCannotNestGetNoCommandInAnyKind)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    for (int kind = 0; kind < kSerializeTransferKindCount; ++kind)
    {
        const std::vector<std::string> names = FieldNames(BuildList(Class("Filter"), SerializationTransferKind(kind)));
        for (const char* dropped : {"plain", "abstractData", "interfaceData", "anything", "next", "privateField"})
            EXPECT_EQ(std::count(names.begin(), names.end(), dropped), 0) << dropped << " in kind " << kind;
    }
    const SerializationCommandList read = BuildList(Class("Filter"), kSerializeStreamedRead);
    const std::vector<std::string> names = FieldNames(read);
    auto node = std::find(names.begin(), names.end(), "node");
    ASSERT_NE(node, names.end());
    // Names and commands stand at the same positions, so an index found in one list serves in the
    // other.
    const SerializationCommand& command = read.commands[size_t(node - names.begin())];
    EXPECT_EQ(command.nestedCount, 1) << "Node keeps value and drops its own class";
    EXPECT_STREQ(command.typeName, "Node");
    EXPECT_STREQ(read.commands[size_t(node - names.begin()) + 1].fieldName, "value");
}

TEST_F(SerializationCommandListTest, BaseClassFieldsComeFirstAndTheEngineBasesAreNotWalked)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    EXPECT_EQ(FieldNames(BuildList(Class("D"), kSerializeStreamedRead)), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(FieldNames(BuildList(Class("PrivateAll"), kSerializeStreamedRead)),
              (std::vector<std::string>{"basePublic", "mine"}));
    EXPECT_TRUE(BuildList(Class("NoFields"), kSerializeStreamedRead).commands.empty());
}

TEST_F(SerializationCommandListTest, ClassPHoldsEightCommandsAndItsRemapperListTheTwoCallbacks)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // None of P's fields gets a command in the remapper list, yet the callbacks are kept. This
    // part stands before the skip below, so it is checked even in a build without an array driver.
    const SerializationCommandList remap = BuildList(Class("P"), kSerializeRemap);
    ASSERT_EQ(remap.commands.size(), 2u);
    EXPECT_EQ(remap.commands[0].beforeSerialize, 1);
    EXPECT_EQ(remap.commands[1].afterDeserialize, 1);

    if (GetArrayDriver(kSerializeStreamedRead) == nullptr)
        GTEST_SKIP() << "no array driver in this build";
    const SerializationCommandList read = BuildList(Class("P"), kSerializeStreamedRead);
    ASSERT_EQ(read.commands.size(), 8u);
    // Eight entries, but only four fields of P itself: speed is nested in stats and id in items,
    // each following its owner.
    const std::vector<std::string> expected = {"(callback)", "hp",    "name", "stats",
                                               "speed",      "items", "id",   "(callback)"};
    EXPECT_EQ(FieldNames(read), expected);
    const auto& c = read.commands;
    EXPECT_EQ(c[0].beforeSerialize, 1);
    EXPECT_EQ(c[0].afterDeserialize, 0);
    EXPECT_EQ(c[1].converter, GetPrimitiveFieldConverter(kSerializeStreamedRead, kManagedValueInt32));
    EXPECT_EQ(c[2].converter, GetPrimitiveFieldConverter(kSerializeStreamedRead, kManagedValueString));
    EXPECT_EQ(c[3].nestedCount, 1);
    EXPECT_EQ(c[3].converter, GetSerializationKindBuilder(kSerializeStreamedRead).nestedObject);
    EXPECT_EQ(c[4].converter, GetPrimitiveFieldConverter(kSerializeStreamedRead, kManagedValueSingle));
    EXPECT_STREQ(c[5].typeName, "List`1");
    // A list of objects needs two converters, one for the whole field and this one for an element.
    // The nested command describes the element class I, so its count does not depend on the list's
    // length.
    EXPECT_EQ(c[5].elementConverter, GetSerializationKindBuilder(kSerializeStreamedRead).objectElement);
    EXPECT_EQ(c[5].nestedCount, 1);
    EXPECT_STREQ(c[5].elementTypeName, "I");
    EXPECT_EQ(c[6].converter, GetPrimitiveFieldConverter(kSerializeStreamedRead, kManagedValueInt32));
    EXPECT_EQ(c[7].afterDeserialize, 1);
}

TEST_F(SerializationCommandListTest, ARemapperListKeepsOnlyWhatCanHoldReferences)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    EXPECT_TRUE(BuildList(Class("AllPrimitives"), kSerializeRemap).commands.empty());
    EXPECT_TRUE(BuildList(Class("WithNested"), kSerializeRemap).commands.empty())
        << "a nested object without references has no command";
    EXPECT_TRUE(BuildList(Class("WithStruct"), kSerializeRemap).commands.empty());
}

TEST_F(SerializationCommandListTest, ARemapperListWalksOnlyNestedObjectsThatHoldReferences)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    if (GetEngineTypeFieldConverter(kSerializeRemap, kManagedValueObjectReference) == nullptr)
        GTEST_SKIP() << "no reference converter in this build";
    const SerializationCommandList remap = BuildList(Class("WithReferences"), kSerializeRemap);
    EXPECT_EQ(FieldNames(remap), (std::vector<std::string>{"holder", "texture", "other"}));
    // texture belongs to holder and other to the class itself: three commands from two of its own
    // fields.
    ASSERT_EQ(remap.commands.size(), 3u);
    EXPECT_EQ(remap.commands[0].nestedCount, 1);
    EXPECT_EQ(remap.commands[0].converter, GetNestedObjectConverter(kSerializeRemap));
    EXPECT_EQ(remap.commands[0].metaFlags, 0x800u) << "pushed around the nested commands";
    EXPECT_EQ(remap.commands[2].converter, GetEngineTypeFieldConverter(kSerializeRemap, kManagedValueObjectReference))
        << "a field of the script's own class is a reference";
}

TEST_F(SerializationCommandListTest, AChainTenDeepStopsAtDepthEightWithOneMessage)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    LogCapture log;
    // More than one kind can meet the same limit while the set is built; the flag passed from one
    // to the next keeps it to a single message.
    uint8_t depthReported = 0;
    SerializationCommandSet* set = BuildSerializationCommandSet(Class("DeepScript", "Ns"), depthReported);
    EXPECT_EQ(depthReported, 1);
    size_t messages = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.text.find("Serialization depth limit exceeded at 'Ns::Deep8'. There may be an object composition "
                            "cycle in one or more of your serialized classes.") != std::string::npos)
            ++messages;
    EXPECT_EQ(messages, 1u) << "once for the set build";
    EXPECT_EQ(log.Count(), 1u);

    const dynamic_array<SerializationCommand>& read = set->slots[0].commands;
    std::vector<std::string> names;
    for (const SerializationCommand& command : read)
        names.push_back(command.fieldName);
    // first (Deep1), then Deep1..Deep7 each keep value and next; Deep8 keeps
    // value and the struct point (with x), loses next and numbers.
    std::vector<std::string> expected = {"first"};
    // Seven levels with two names each, plus first and the last three, make 18 commands.
    for (int depth = 1; depth <= 7; ++depth)
    {
        expected.push_back("value");
        expected.push_back("next");
    }
    expected.insert(expected.end(), {"value", "point", "x"});
    EXPECT_EQ(names, expected);
    // All the others hang below first, directly or deeper, so its count is 17.
    EXPECT_EQ(read[0].nestedCount, int32_t(expected.size() - 1));
    DestroySerializationCommandSet(set, kMemMono);

    // Uncached builds (the byte-swapping reader) report on every call.
    log.Clear();
    ScriptingObjectPtr instance = New(Class("DeepScript", "Ns"));
    FieldBytes bytes = Write(instance);
    // Drops whatever the write logged while its own lists were built, so that the two messages
    // counted come from the two reads.
    log.Clear();
    Read<true>(bytes, instance);
    Read<true>(bytes, instance);
    EXPECT_EQ(log.Count(), 2u);
}

TEST_F(SerializationCommandListTest, EnumsOfOtherUnderlyingTypesAreReportedAndSkipped)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    LogCapture log;
    const SerializationCommandList list = BuildList(Class("Enums"), kSerializeStreamedWrite);
    EXPECT_EQ(FieldNames(list), (std::vector<std::string>{"small", "after"}));
    EXPECT_TRUE(log.Contains("Unsupported enum type 'ScriptingTests.Serialization.ShortEnum' used for field "
                             "'unsupported' in class 'Enums'"));
    EXPECT_TRUE(log.Contains("Unsupported enum type 'ScriptingTests.Serialization.LongEnum' used for field 'wide' in "
                             "class 'Enums'"));
    // Counted before the write below, which may build the class's lists again and repeat the
    // messages.
    EXPECT_EQ(log.Count(), 2u);
    const FieldBytes bytes = Write(New(Class("Enums")));
    EXPECT_EQ(bytes, (FieldBytes{3, 0, 0, 0, 9, 0, 0, 0})) << "the byte enum takes one byte and its padding";
}

// ---------------------------------------------------------------------------
// Callbacks.

class SerializationCallbackTest : public ManagedFieldsTest
{
protected:
    // Calls the managed TakeLog, which takes no arguments. The expectations below hold only if
    // reading the log also empties it.
    std::string TakeLog()
    {
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(Class("Callbacks"), "TakeLog", 0));
        MonoException* exception = nullptr;
        return TestString(invoker.Invoke(&exception));
    }
};

TEST_F(SerializationCallbackTest, CallbacksRunOnceAroundTheFieldsAndNotForTypeTrees)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("Callbacks"));
    TakeLog();
    const FieldBytes bytes = Write(instance);
    EXPECT_EQ(TakeLog(), "B1;b2;") << "before every field, the nested object's around its own";
    EXPECT_EQ(bytes, (FieldBytes{1, 0, 0, 0, 2, 0, 0, 0}));

    Read<false>(bytes, instance);
    // Reading runs the callbacks from the inside out: the nested object is complete before its
    // owner is told.
    EXPECT_EQ(TakeLog(), "a2;A1;");
    // The same two values in big-endian order, so the swapping reader must end with the same
    // callbacks.
    Read<true>(FieldBytes{0, 0, 0, 1, 0, 0, 0, 2}, instance);
    EXPECT_EQ(TakeLog(), "a2;A1;");

    TypeTree tree;
    // Describing the layout moves no values, so neither kind of callback has a reason to run.
    Describe(instance, tree);
    EXPECT_EQ(TakeLog(), "");
    ReadTolerantly(tree, bytes, instance);
    EXPECT_EQ(TakeLog(), "a2;A1;");

    RemapPPtrTransfer remap(0, false);
    TransferScriptingObject(remap, instance, Class("Callbacks"), nullptr);
    EXPECT_EQ(TakeLog(), "B1;b2;");
    // The second argument is the only difference between the two runs. With false just the
    // callbacks before run; with true the instance is also written back, so those after run as
    // well.
    RemapPPtrTransfer writeBack(0, true);
    TransferScriptingObject(writeBack, instance, Class("Callbacks"), nullptr);
    EXPECT_EQ(TakeLog(), "B1;b2;a2;A1;");
}

TEST_F(SerializationCallbackTest, ACallbackThatThrowsIsLoggedAndTheFieldsStillMove)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    LogCapture log;
    ScriptingObjectPtr instance = New(Class("Throwing"));
    // The exception from the first callback stays inside its command, so the loop goes on and
    // value is still written.
    EXPECT_EQ(Write(instance), (FieldBytes{1, 0, 0, 0}));
    EXPECT_TRUE(log.Contains("before"));
    Read<false>(FieldBytes{4, 0, 0, 0}, instance);
    EXPECT_TRUE(log.Contains("after"));
    // The callback after reading throws when 4 is already stored, so the value remains.
    EXPECT_EQ(Get<int32_t>(instance, "value"), 4);
}
} // namespace
