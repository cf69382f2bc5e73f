/*
 * Checks the scripting layer against a live managed runtime: strings both ways, method and class
 * lookups, arrays, the write barrier, constructors, thread attachment and frame lookup. Expected
 * results come from literal tables, from classes that TestClass finds by name, and from the
 * runtime's own functions reached through gMono or TestRuntimeFunction. Apart from the ASCII
 * helper test, each test starts with the skip macro, which has to stay ahead of the first runtime
 * call. Tests of logged failures open a LogCapture before the call whose message they look for.
 */
#include "Runtime/Mono/ScriptingUtility.h"

#include "Runtime/Core/Logging/ManagedFrameLookup.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
// Passes the unit count to the runtime, so embedded zeros reach the managed string.
// Scripting::NewManagedStringFromUTF16 takes a bare pointer and has no way to be told of units
// after a zero.
MonoString* ManagedFromUTF16(const std::u16string& units)
{
    // Resolved on the first call and kept, so that first call must come after the caller's skip
    // check.
    static const auto newUTF16 = TestRuntimeFunction<decltype(&mono_string_new_utf16)>("mono_string_new_utf16");
    return newUTF16(gMono.mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()),
                    int32_t(units.size()));
}

// The runtime's own conversion, as the peer of the fast path.
std::string RuntimeUTF8(MonoString* string)
{
    // The runtime allocates this buffer, so it goes back through g_free, and only after the copy
    // into result. A null becomes an empty string.
    char* text = gMono.mono_string_to_utf8(string);
    std::string result = text ? text : "";
    gMono.g_free(text);
    return result;
}
} // namespace

// Lengths 256 and 257 stand side by side so that a bound off by one shows as a lost or extra
// character. Text that is not ASCII is tried both short and at 300 units or more, because there
// the byte count differs from the unit count.
TEST(ScriptingStrings, ManagedToEngineAtAndAroundTheFastPathLimit)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // Joined from pieces because a u16string made from a plain literal would end at the zero. The
    // result has 5 units.
    const std::u16string withZero = u"ab" + std::u16string(1, u'\0') + u"cd";
    struct Case
    {
        const char* name;
        std::u16string units;
        // UTF-8 bytes. The short non-ASCII literal is split before its "e", which would otherwise
        // be read as another hex digit of \x9f.
        std::string expected;
    } cases[] = {
        {"empty", u"", ""},
        {"256 ASCII units", std::u16string(256, u'a'), std::string(256, 'a')},
        {"257 ASCII units", std::u16string(257, u'b'), std::string(257, 'b')},
        {"non-ASCII, short", u"gr\u00fc\u00dfe \u20ac",
         "gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac"},
        {"non-ASCII, long", std::u16string(300, u'\u00e9'),
         []
         {
             // U+00E9 is one UTF-16 unit but two UTF-8 bytes, so 300 units must give 600 bytes. A
             // buffer sized by units would be too small.
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += "\xc3\xa9";
             return s;
         }()},
        {"embedded zero, short", withZero, std::string("ab\0cd", 5)},
        {"embedded zero, long", withZero + std::u16string(300, u'\u00e9'),
         []
         {
             // The explicit 5 keeps the zero and "cd" in the string; with the loop's 600 bytes the
             // expected size is 605.
             std::string s("ab\0cd", 5);
             for (int i = 0; i < 300; ++i)
                 s += "\xc3\xa9";
             return s;
         }()},
    };
    for (const Case& c : cases)
    {
        MonoString* managed = ManagedFromUTF16(c.units);
        const QueltStr text = scripting_cpp_string_for(managed);
        // Built from data and size, not c_str, so that bytes after an embedded zero are compared
        // too.
        EXPECT_EQ(std::string(text.data(), text.size()), c.expected) << c.name;
        // RuntimeUTF8 reads up to the first zero, so it can serve as a peer only for text without
        // one. For such text find gives npos, and the substr(0, npos) below is the whole string.
        if (c.expected.find('\0') == std::string::npos)
        {
            EXPECT_EQ(std::string(text.c_str()), RuntimeUTF8(managed)) << c.name;
        }
        // Internal-call strings stop at the first zero.
        EXPECT_EQ(std::string(ICallString(managed).AsUTF8().c_str()), c.expected.substr(0, c.expected.find('\0')))
            << c.name;
    }
    EXPECT_EQ(scripting_cpp_string_for(nullptr), "");
    // Null stays distinguishable through IsNull, although ToString turns it into an empty string.
    EXPECT_TRUE(ICallString(nullptr).IsNull());
    EXPECT_EQ(ICallString(nullptr).ToString(), "");
}

TEST(ScriptingStrings, CreationNeverGivesNull)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The byte 0xFF cannot occur in UTF-8, so this conversion has to fail. The check after it is a
    // fatal one because GetStringLength reads the object's memory.
    MonoString* invalid = Scripting::NewManagedString("\xff\xfe invalid");
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(Scripting::GetStringLength(invalid), 0);
    EXPECT_EQ(Scripting::GetStringLength(Scripting::NewManagedString(nullptr)), 0);
    EXPECT_EQ(TestString(reinterpret_cast<MonoObject*>(Scripting::NewManagedString("plain"))), "plain");
    EXPECT_EQ(TestString(reinterpret_cast<MonoObject*>(Scripting::NewManagedStringFromBuffer("abcdef", 3))), "abc");
    EXPECT_EQ(TestString(reinterpret_cast<MonoObject*>(Scripting::NewManagedStringFromUTF16(u"wide"))), "wide");
    EXPECT_EQ(scripting_cpp_wstring_for(Scripting::NewManagedStringFromUTF16(u"wide")), u"wide");
    MonoString* out = nullptr;
    // The assertion takes its operands by reference, so out is read after the call has filled it,
    // whichever operand is evaluated first.
    EXPECT_EQ(Scripting::NewEmptyManagedStringOut(&out), out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Scripting::GetStringLength(out), 0);
}

TEST(ScriptingStrings, AsciiHelpers)
{
    const char16_t ascii[] = u"key";
    // U+00FF fits in one byte but lies above 0x7F, so a test for "fits in a char" would wrongly
    // accept it.
    const char16_t mixed[] = u"ke\u00ffy";
    EXPECT_TRUE(IsAsciiUTF16(ascii, 3));
    EXPECT_FALSE(IsAsciiUTF16(mixed, 4));
    char out[4] = {};
    // A failed copy still leaves the units before the stop in the buffer, here "ke". A caller must
    // go by the return value, not by the contents.
    EXPECT_FALSE(CopyAsciiUTF16ToUTF8(out, mixed, 4));
    EXPECT_EQ(std::string(out, 2), "ke");
    EXPECT_TRUE(CopyAsciiUTF16ToUTF8(out, ascii, 3));
    EXPECT_EQ(std::string(out, 3), "key");
}

// Each search starts at Derived, so the rows that expect Base show the climb to the parent, and
// kThisClassOnly shows it being cut off.
TEST(ScriptingMethodSearch, FlagsAndGenerics)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoClass* derived = TestClass("Derived");
    MonoClass* base = TestClass("Base");
    struct Case
    {
        const char* name;
        // -1 accepts any number of parameters; zero or more must match exactly.
        int count;
        // Flags steer the choice among overloads: a plain search for "Pick" gives the one with one
        // parameter, while kStaticOnly or kParameterlessOnly gives the one with none.
        int flags;
        MonoClass* declaring; // null: not found
        int parameters;
    } cases[] = {
        {"Pick", -1, 0, derived, 1},
        {"Pick", -1, Scripting::kStaticOnly, derived, 0},
        {"Pick", -1, Scripting::kParameterlessOnly, derived, 0},
        {"Both", -1, Scripting::kInstanceOnly, derived, 0},
        {"Both", -1, Scripting::kStaticOnly, derived, 1},
        {"Overloaded", -1, Scripting::kParameterlessOnly, base, 0},
        {"Overloaded", 1, 0, base, 1},
        {"OnlyInBase", -1, 0, base, 0},
        {"OnlyInBase", -1, Scripting::kThisClassOnly, nullptr, 0},
        {"StaticInBase", -1, Scripting::kInstanceOnly, nullptr, 0},
        // The open Generic<T>() is skipped; the plain overload is found.
        {"Generic", 0, 0, nullptr, 0},
        {"Generic", -1, 0, derived, 1},
        {"Missing", -1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        const ScriptingMethodMono found = Scripting::FindMethodInClass(derived, c.name, c.count, c.flags);
        EXPECT_EQ(found.IsValid(), c.declaring != nullptr) << c.name << " flags " << c.flags;
        // A mismatch is already recorded above; the queries below need a method that was found.
        if (!found.IsValid() || !c.declaring)
            continue;
        EXPECT_EQ(Scripting::GetMethodClass(found), c.declaring) << c.name;
        EXPECT_EQ(Scripting::GetMethodParamCount(found), c.parameters) << c.name;
    }
    EXPECT_TRUE(Scripting::FindMethod(derived, "OnlyInBase", 0).IsValid());
    EXPECT_TRUE(Scripting::FindMethodUpTo("OnlyInBase", derived, nullptr).IsValid());
    // The stop class is itself left out of the search, so stopping at Base hides a method that
    // Base declares. The null above lets the search run through all ancestors.
    EXPECT_FALSE(Scripting::FindMethodUpTo("OnlyInBase", derived, base).IsValid());
    const ScriptingMethodMono instance = Scripting::FindMethodByName(derived, "Both", 0);
    EXPECT_TRUE(instance.isInstance);
    EXPECT_FALSE(Scripting::FindMethodByName(derived, "Both", 1).isInstance);
    // An index outside the parameter list gives null: -1 here, and 1 for a method whose only valid
    // index is 0.
    EXPECT_EQ(Scripting::GetMethodParamType(instance, -1), nullptr);
    EXPECT_EQ(Scripting::GetMethodParamType(Scripting::FindMethodByName(derived, "Pick", 1), 1), nullptr);
    EXPECT_NE(Scripting::GetMethodParamType(Scripting::FindMethodByName(derived, "Pick", 1), 0), nullptr);
}

TEST(ScriptingLookups, RequiredFormsLogTheirMisses)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LogCapture log;
    // The suffix ".dll" is optional in the assembly name; the next lookup leaves it out.
    EXPECT_NE(Scripting::FindClassRequired("ScriptingTests.dll", "ScriptingTests", "Calls"), nullptr);
    EXPECT_EQ(Scripting::FindClassRequired("ScriptingTests", "ScriptingTests", "Nope"), nullptr);
    EXPECT_TRUE(log.Contains("Unable to find type [ScriptingTests]ScriptingTests.Nope"));
    // Calls exists, so this miss happens at the method step and logs the method message, not the
    // type one.
    EXPECT_FALSE(Scripting::FindMethodRequired("ScriptingTests", "ScriptingTests", "Calls", "Nope").IsValid());
    EXPECT_TRUE(log.Contains("Unable to find method Nope in [ScriptingTests]ScriptingTests.Calls"));
    EXPECT_FALSE(Scripting::FindMethodByClassName("ScriptingTests", "ScriptingTests", "Missing", "Add").IsValid());
}

TEST(ScriptingClasses, ListsArraysAndTypes)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoClass* coreList =
        Scripting::ClassFromNameInImage(Scripting::GetCoreLibraryImage(), "System.Collections.Generic", "List`1");
    ASSERT_NE(coreList, nullptr);
    EXPECT_TRUE(Scripting::IsGenericList(coreList));
    EXPECT_NE(Scripting::GetListSizeField(coreList), nullptr);
    // The test assembly has its own class named List`1, so matching by name alone would not pass
    // here.
    EXPECT_FALSE(Scripting::IsGenericList(TestClass("List`1")));
    EXPECT_EQ(Scripting::GetListSizeField(TestClass("List`1")), nullptr);

    MonoClass* tracked = TestClass("Tracked");
    // The null in the middle must stay a null element and not shorten the array.
    MonoObject* objects[3] = {Scripting::NewManagedObject(tracked), nullptr, Scripting::NewManagedObject(tracked)};
    MonoArray* array = Scripting::NewManagedArrayFromObjects(objects, 3, tracked);
    EXPECT_EQ(Scripting::GetArrayLength(array), 3);
    EXPECT_EQ(Scripting::GetArrayLengthSafe(nullptr), 0);
    EXPECT_EQ(mono_array_length_safe_wrapper(nullptr), 0);
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 2), objects[2]);
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 1), nullptr);
    MonoArray* grid = Scripting::NewManagedArray2D(gMono.mono_get_int32_class(), 3, 4);
    // The length of a multidimensional array is the product of its dimensions: 3 * 4 = 12 here,
    // and 2 * 3 * 4 = 24 below. Only the class's rank tells the shape.
    EXPECT_EQ(Scripting::GetArrayLength(grid), 12);
    EXPECT_EQ(gMono.mono_class_get_rank(Scripting::GetObjectClass(reinterpret_cast<MonoObject*>(grid))), 2);
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::NewManagedArray3D(gMono.mono_get_int32_class(), 2, 3, 4)), 24);
    EXPECT_EQ(Scripting::GetArrayClassElementSize(Scripting::ArrayClassOf(gMono.mono_get_double_class(), 1)), 8);

    MonoObject* type = Scripting::TypeObjectForClass(tracked);
    EXPECT_EQ(Scripting::ClassFromSystemType(type), tracked);
    EXPECT_EQ(Scripting::TypeObjectForClass(nullptr), nullptr);
    EXPECT_EQ(Scripting::GetTypeName(Scripting::GetClassType(tracked)), "ScriptingTests.Tracked");
    EXPECT_STREQ(Scripting::GetClassImageName(tracked), "ScriptingTests");
    MonoClassField* name = Scripting::FindFieldByName(tracked, "name");
    EXPECT_TRUE(Scripting::IsPublicField(Scripting::GetFieldFlags(name)));
    // This is the class of the field's type, not the class that declares the field.
    EXPECT_EQ(Scripting::GetFieldClass(name), gMono.mono_get_string_class());
}

namespace
{
// Young strings stored into the old array, made in a frame of their own so
// that no pointer to them stays on the stack, where the collector would see
// and pin it.
__attribute__((noinline)) void StoreYoungStrings(MonoArray* old, int count)
{
    // The index in the text ties each string to its slot, so reused memory or a mixed-up slot
    // shows in the later comparison.
    for (int i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(
            old, size_t(i),
            reinterpret_cast<MonoObject*>(Scripting::NewManagedString(("young " + std::to_string(i)).c_str())));
}

// Drops each string at once; the allocations are there to overwrite any nursery memory that the
// collection before them released.
__attribute__((noinline)) void FillTheNursery()
{
    for (int i = 0; i < 20000; ++i)
        Scripting::NewManagedString("garbage that takes the young strings' place");
}
} // namespace

// An old array that holds the only references to young objects keeps them
// through a young collection: the setter tells the collector about the store
// (a plain store leaves them unseen, and their memory is handed out again).
TEST(ScriptingClasses, ReferencesStoredIntoAnOldArraySurviveAYoungCollection)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    const int count = 64;
    MonoArray* made = Scripting::NewManagedArray(gMono.mono_get_string_class(), int(sizeof(void*)), size_t(count));
    // The false makes an unpinned handle: it keeps the array alive but lets it move, so the
    // address must be fetched again after a collection.
    const uint32_t handle = gMono.mono_gchandle_new(reinterpret_cast<MonoObject*>(made), false);
    made = nullptr;
    // A full collection moves the array out of the nursery. Were it still young, a young
    // collection would trace it anyway and the test would pass without the write barrier.
    gMono.mono_gc_collect(gMono.mono_gc_max_generation());
    MonoArray* old = reinterpret_cast<MonoArray*>(gMono.mono_gchandle_get_target(handle));
    StoreYoungStrings(old, count);
    gMono.mono_gc_collect(0);
    FillTheNursery();
    gMono.mono_gc_collect(0);
    old = reinterpret_cast<MonoArray*>(gMono.mono_gchandle_get_target(handle));
    int intact = 0;
    for (int i = 0; i < count; ++i)
    {
        MonoString* value = reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(old, size_t(i)));
        // Null is checked on its own because its conversion would give an empty string rather than
        // fail.
        intact +=
            value != nullptr && std::string(scripting_cpp_string_for(value).c_str()) == "young " + std::to_string(i);
    }
    gMono.mono_gchandle_free(handle);
    EXPECT_EQ(intact, count);
}

TEST(ScriptingConstructors, DefaultConstructorRunsOnlyWhenThereIsOne)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // A marker that is not null, so the check after the call proves that the call itself cleared
    // it. That holds for the class without a default constructor too.
    MonoException* exception = reinterpret_cast<MonoException*>(1);
    MonoObject* with = Scripting::NewManagedObject(TestClass("WithConstructor"));
    Scripting::RunDefaultConstructor(with, &exception);
    EXPECT_EQ(exception, nullptr);
    exception = reinterpret_cast<MonoException*>(1);
    MonoObject* without = Scripting::NewManagedObject(TestClass("WithoutDefaultConstructor"));
    Scripting::RunDefaultConstructor(without, &exception);
    EXPECT_EQ(exception, nullptr);
    MonoClassField* withCount = Scripting::FindFieldByName(TestClass("WithConstructor"), "constructed");
    MonoClassField* withoutCount = Scripting::FindFieldByName(TestClass("WithoutDefaultConstructor"), "constructed");
    // Starts at a value neither check expects. The second check expects 0 after a 1, so a read
    // that wrote nothing fails there as well.
    int count = -1;
    gMono.mono_field_static_get_value(gMono.mono_class_vtable(gMono.mono_domain_get(), TestClass("WithConstructor")),
                                      withCount, &count);
    EXPECT_EQ(count, 1);
    gMono.mono_field_static_get_value(
        gMono.mono_class_vtable(gMono.mono_domain_get(), TestClass("WithoutDefaultConstructor")), withoutCount, &count);
    EXPECT_EQ(count, 0);

    LogCapture log;
    Scripting::RunDefaultConstructorLogged(nullptr);
    // There is no exception parameter in this form, so what the constructor throws can be seen
    // only in the log.
    Scripting::RunDefaultConstructorLogged(Scripting::NewManagedObject(TestClass("ThrowingConstructor")));
    EXPECT_TRUE(log.Contains("ArgumentException: from constructor"));
}

TEST(ScriptingThreads, AnUnattachedThreadIsRefused)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoMethod* method = Scripting::FindMethodByName(TestClass("Calls"), "ReturnsTrue", 0).method;
    LogCapture log;
    // Two different markers show what a refused call writes: the result becomes null, while the
    // exception keeps its 2. A caller therefore has to initialise its exception variable and
    // cannot take an unchanged one as success.
    MonoObject* result = reinterpret_cast<MonoObject*>(1);
    MonoException* exception = reinterpret_cast<MonoException*>(2);
    // The join comes before the checks, so the thread's writes to the captured locals are finished
    // when they are read.
    std::thread([&] { result = Scripting::InvokeMethodChecked(method, nullptr, nullptr, &exception); }).join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(exception, reinterpret_cast<MonoException*>(2));
    EXPECT_TRUE(log.Contains("Thread is not attached to scripting runtime"));
}

TEST(ScriptingThreads, ThePreloadThreadAttachesThroughItsHook)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoMethod* method = Scripting::FindMethodByName(TestClass("Calls"), "ReturnsTrue", 0).method;
    LogCapture log;
    bool returned = false;
    // As the preload manager does: the domain is taken on the main thread.
    IPreloadScripting& scripting = GetPreloadScripting();
    void* domain = scripting.GetCurrentDomain();
    ASSERT_NE(domain, nullptr);
    std::thread(
        [&]
        {
            void* thread = scripting.AttachThread(domain);
            // Inside the lambda this leaves only the lambda; returned then stays false and the
            // check after the join fails too.
            ASSERT_NE(thread, nullptr);
            MonoException* exception = nullptr;
            MonoObject* result = Scripting::InvokeMethodChecked(method, nullptr, nullptr, &exception);
            // The result is a boxed bool, read while the thread is still attached, since it lives
            // on the managed heap.
            returned = result && *static_cast<bool*>(gMono.mono_object_unbox(result));
            scripting.DetachThread(thread);
        })
        .join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(log.Contains("Thread is not attached"));
}

TEST(ScriptingFrames, JitCodeIsNamedAndOtherAddressesAreNot)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ManagedFrameInfo info;
    // The address of a local lies on the stack, so it cannot belong to compiled managed code.
    EXPECT_FALSE(LookupManagedFrame(reinterpret_cast<uint64_t>(&info), info));
    MonoMethod* method = Scripting::FindMethodByName(TestClass("Calls"), "Add", 2).method;
    // Forces the method to be compiled and gives its code address; a method that has not run may
    // have no native code to look up.
    void* code = TestRuntimeFunction<decltype(&mono_compile_method)>("mono_compile_method")(method);
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(LookupManagedFrame(reinterpret_cast<uint64_t>(code), info));
    EXPECT_EQ(info.methodName, "Add");
    EXPECT_EQ(info.assemblyImageName, "ScriptingTests");
    // Searched for as a part, because the full name may carry more text around class and method,
    // such as the signature.
    EXPECT_NE(std::string(info.fullMethodName.c_str()).find("ScriptingTests.Calls:Add"), std::string::npos);
}
