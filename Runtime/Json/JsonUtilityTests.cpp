/*
 * Checks the JSON calls from the managed side: the fixture loads the test assemblies, registers
 * the internal calls and drives them through the managed class Calls, which hands back a result or
 * the raised exception as text. What ToJson returns is also parsed by python3, so malformed output
 * fails whichever test produced it. Fields are set and read through Mono's field functions, which
 * shows an object's state without a second trip through JSON. Two tests near the end go below the
 * calls: one builds and runs command lists itself, the other drives the module manager's set-up
 * and clean-up.
 */
#include "Runtime/Json/JsonUtility.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Json/JsonScriptObjectTransfer.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The GUI module's style class, until there is a GUI module.
class JsonStyleGUI : public IIMGUI
{
public:
    explicit JsonStyleGUI(ScriptingClassPtr styleClass) : m_StyleClass(styleClass) {}
    MonoClass* GetGUIStyleClass() override { return m_StyleClass; }

private:
    ScriptingClassPtr m_StyleClass;
};

// Whether Debian's python3 accepts the text as JSON, NaN and infinities
// refused; the reason when it does not.
std::string PythonJsonVerdict(const std::string& text)
{
    // mkstemp replaces the X characters in place, so the path has to be a writable array. The name
    // it makes is unique, which keeps test processes that run side by side from sharing a file.
    char path[] = "/tmp/quelt-json-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return "no temporary file";
    // A short write is remembered and reported at the end instead of returning here, so that the
    // file is still unlinked.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    // The shell quotes the script with single quotes, so the script itself must hold none.
    // Python's json accepts NaN and the infinities by default and calls parse_constant for them,
    // which raises here; the strict decode refuses bad UTF-8. Standard error joins the pipe, so
    // the reason ends up in output.
    const std::string command =
        std::string("/usr/bin/python3 -c 'import json,sys\n"
                    "def refuse(c): raise ValueError(c)\n"
                    "json.loads(sys.stdin.buffer.read().decode(\"utf-8\"), parse_constant=refuse)' < ") +
        path + " 2>&1";
    std::string output;
    // Stays -1 when popen fails, so that a check that could not run does not count as an accepted
    // text.
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        status = ::pclose(pipe);
    }
    ::unlink(path);
    if (!written)
        return "short write";
    // pclose gives a wait status, which is 0 just for a normal exit with code 0; a Python
    // exception or a missing interpreter gives another value.
    return status == 0 ? "" : "python3: " + output;
}

class JsonUtilityTest : public ManagedFieldsTest
{
protected:
    void TearDown() override
    {
        // The old pointer goes back before the fixture's members are destroyed, so the global does
        // not outlive the style object that m_GUI owns.
        SetIIMGUI(m_PreviousGUI);
        ManagedFieldsTest::TearDown();
    }
    // Call after QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME.
    void Load()
    {
        LoadAssembliesWithBindings();
        JsonUtility::RegisterInternalCalls();
    }
    void InstallStyleClass()
    {
        // Call this at most once in a test: a second call would save the fixture's own object as
        // the previous one, and then free it.
        m_PreviousGUI = GetIIMGUI();
        m_GUI.reset(new JsonStyleGUI(Class("CountingStyle", "ScriptingTests.EngineTypes")));
        SetIIMGUI(m_GUI.get());
    }
    static ScriptingClassPtr JsonClass(const char* name) { return Class(name, "ScriptingTests.Json"); }
    static ScriptingObjectPtr NewJson(const char* name) { return New(JsonClass(name)); }

    static MonoObject* CallJson(const char* method, ScriptingArguments arguments = {})
    {
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(JsonClass("Calls"), method, -1));
        invoker.Arguments() = arguments;
        // The managed helper is expected to catch what the JSON call raises and pass it on as
        // text. An exception that arrives here has escaped it, and fails the test.
        MonoException* exception = nullptr;
        MonoObject* result = invoker.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    // The text, or "Type|Message" of what the call raised. Every text that
    // is not an exception must be JSON to python3.
    static std::string ToJson(ScriptingObjectPtr object, bool pretty = false)
    {
        ScriptingArguments arguments;
        arguments.AddObject(object);
        arguments.AddBoolean(pretty);
        const std::string text = TestString(CallJson("ToJson", arguments));
        // An rfind from position 0 asks whether the text starts with the prefix. The exceptions
        // raised here are all named "System.…", and the empty text is the answer for a null
        // object; neither is JSON, so both skip the Python check.
        if (!text.empty() && text.rfind("System.", 0) != 0)
        {
            EXPECT_EQ(PythonJsonVerdict(text), "") << text;
        }
        return text;
    }
    static ScriptingStringPtr ManagedText(const char* json)
    {
        // A null pointer stays a null managed string, so that a test can pass null and "" as
        // separate cases. The length comes from strlen, so a text with a zero inside cannot be
        // made this way.
        return json ? Scripting::NewManagedStringFromBuffer(json, std::strlen(json)) : nullptr;
    }
    // The new object, or null; error receives what the call raised.
    static ScriptingObjectPtr FromJson(const char* json, ScriptingClassPtr klass, std::string& error)
    {
        ScriptingArguments arguments;
        arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(ManagedText(json)));
        arguments.AddObject(klass ? Scripting::TypeObjectForClass(klass) : nullptr);
        ScriptingObjectPtr result = CallJson("FromJson", arguments);
        // The error text lives in a static field of Calls, so it is read right after the call,
        // before another call can replace it.
        error = StaticString(JsonClass("Calls"), "lastError");
        return result;
    }
    static ScriptingObjectPtr FromJson(const char* json, const char* className)
    {
        std::string error;
        ScriptingObjectPtr result = FromJson(json, JsonClass(className), error);
        // This overload is for text that must be accepted; a test that expects an error uses the
        // one with the error parameter.
        EXPECT_EQ(error, "") << json;
        return result;
    }
    static std::string Overwrite(const char* json, ScriptingObjectPtr target)
    {
        ScriptingArguments arguments;
        arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(ManagedText(json)));
        arguments.AddObject(target);
        return TestString(CallJson("FromJsonOverwrite", arguments));
    }
    static std::string StaticString(ScriptingClassPtr klass, const char* field)
    {
        ScriptingStringPtr value = nullptr;
        // The static is read through the class's vtable in the current domain. For a string field
        // Mono stores the reference itself into value, while StaticInt receives the four bytes of
        // the number.
        gMono.mono_field_static_get_value(gMono.mono_class_vtable(gMono.mono_domain_get(), klass),
                                          Scripting::FindFieldByName(klass, field), &value);
        return scripting_cpp_string_for(value).c_str();
    }
    static int32_t StaticInt(ScriptingClassPtr klass, const char* field)
    {
        int32_t value = 0;
        gMono.mono_field_static_get_value(gMono.mono_class_vtable(gMono.mono_domain_get(), klass),
                                          Scripting::FindFieldByName(klass, field), &value);
        return value;
    }
    static void SetObject(ScriptingObjectPtr holder, const char* field, ScriptingObjectPtr value)
    {
        // For a field of reference type Mono takes the object pointer itself as the value, not the
        // address of a variable that holds it.
        gMono.mono_field_set_value(holder, FieldOf(holder, field), value);
    }
    static ScriptingArrayPtr Array(ScriptingObjectPtr holder, const char* field)
    {
        return reinterpret_cast<ScriptingArrayPtr>(Get<ScriptingObjectPtr>(holder, field));
    }
    template <class T> static T Element(ScriptingArrayPtr array, size_t index)
    {
        T value;
        // sizeof(T) is also the stride, so past index 0 it must equal the array's element size.
        // For 8-byte elements, index 1 with a 4-byte T would land in the middle of element 0.
        std::memcpy(&value, Scripting::GetArrayElementPtr(array, index, sizeof(T)), sizeof(T));
        return value;
    }
    // A List`1 field's count and its item array.
    static int32_t ListCount(ScriptingObjectPtr holder, const char* field)
    {
        ScriptingObjectPtr list = Get<ScriptingObjectPtr>(holder, field);
        // A null list gives -1, which keeps it apart from an empty list with 0.
        return list ? Get<int32_t>(list, "_size") : -1;
    }
    static ScriptingObjectPtr ListItem(ScriptingObjectPtr holder, const char* field, size_t index)
    {
        ScriptingObjectPtr list = Get<ScriptingObjectPtr>(holder, field);
        // The item array may be longer than the list, because a List`1 keeps spare capacity. Check
        // the index against ListCount first, or an unused slot is read as if it were an item.
        return Scripting::GetArrayElementObject(Array(list, "_items"), index);
    }

    IIMGUI* m_PreviousGUI = nullptr;
    std::unique_ptr<JsonStyleGUI> m_GUI;
};

// The check every ToJson output goes through refuses what it must.
TEST(JsonUtilityPythonCheck, RefusesNonFiniteConstantsAndMalformedText)
{
    // The accepted text comes first for a reason: if python3 could not run at all, the refusals
    // below would still pass, and this line alone would fail.
    EXPECT_EQ(PythonJsonVerdict(R"({"a":[1,null,"\u00e9"]})"), "");
    EXPECT_NE(PythonJsonVerdict(R"({"a":NaN})"), "");
    EXPECT_NE(PythonJsonVerdict(R"({"a":-Infinity})"), "");
    EXPECT_NE(PythonJsonVerdict(R"({"a":1,})"), "");
    // The byte 0xFF cannot occur in UTF-8, so this text is refused by the decode step before the
    // JSON parser sees it.
    EXPECT_NE(PythonJsonVerdict("{\"a\":\"\xff\"}"), "");
}

// The values sit where a wrong width or sign would show: 4000000000 is over the signed 32-bit
// range, and 18000000000000000000 over the signed 64-bit one. A char is written as its code, 65
// for 'A', an enumeration as its number, and 0.1f with the digits of its double value,
// 0.10000000149011612.
const char kNumbersJson[] =
    R"({"flag":true,"small":-1,"octet":255,"shortValue":-2,"letter":65,"ushortValue":65000,"count":-5,)"
    R"("uintValue":4000000000,"longValue":-5000000000,"ulongValue":18000000000000000000,)"
    R"("single":0.10000000149011612,"real":0.5,"text":"q\"\\\n\u0001/é","smallEnum":2,"plainEnum":2})";

TEST_F(JsonUtilityTest, EveryPrimitiveRowIsWrittenAndReadBack)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    EXPECT_EQ(ToJson(NewJson("Numbers")), kNumbersJson);

    // Into an object whose every field differs, by name, in another order.
    ScriptingObjectPtr target = New(JsonClass("Numbers"));
    // The template types give the stored width of each field: a managed bool takes one byte, a
    // char two, and an enumeration the size of its underlying type, here one byte for smallEnum
    // and four for plainEnum.
    Set<uint8_t>(target, "flag", 0);
    Set<int8_t>(target, "small", 0);
    Set<uint8_t>(target, "octet", 0);
    Set<int16_t>(target, "shortValue", 0);
    Set<uint16_t>(target, "letter", 0);
    Set<uint16_t>(target, "ushortValue", 0);
    Set<int32_t>(target, "count", 0);
    Set<uint32_t>(target, "uintValue", 0);
    Set<int64_t>(target, "longValue", 0);
    Set<uint64_t>(target, "ulongValue", 0);
    Set<float>(target, "single", 0);
    Set<double>(target, "real", 0);
    SetString(target, "text", "");
    Set<uint8_t>(target, "smallEnum", 0);
    Set<int32_t>(target, "plainEnum", 0);
    ASSERT_EQ(Overwrite(kNumbersJson, target), "");
    EXPECT_EQ(Get<uint8_t>(target, "flag"), 1);
    EXPECT_EQ(Get<int8_t>(target, "small"), -1);
    EXPECT_EQ(Get<uint8_t>(target, "octet"), 255);
    EXPECT_EQ(Get<int16_t>(target, "shortValue"), -2);
    EXPECT_EQ(Get<uint16_t>(target, "letter"), 'A');
    EXPECT_EQ(Get<uint16_t>(target, "ushortValue"), 65000);
    EXPECT_EQ(Get<int32_t>(target, "count"), -5);
    EXPECT_EQ(Get<uint32_t>(target, "uintValue"), 4000000000u);
    EXPECT_EQ(Get<int64_t>(target, "longValue"), -5000000000);
    EXPECT_EQ(Get<uint64_t>(target, "ulongValue"), 18000000000000000000ull);
    EXPECT_EQ(Get<float>(target, "single"), 0.1f);
    EXPECT_EQ(Get<double>(target, "real"), 0.5);
    EXPECT_EQ(GetString(target, "text"), "q\"\\\n\x01/\xC3\xA9");
    EXPECT_EQ(Get<uint8_t>(target, "smallEnum"), 2);
    EXPECT_EQ(Get<int32_t>(target, "plainEnum"), 2);
}

TEST_F(JsonUtilityTest, ValuesOfAnotherKindConvertByTheReadersRules)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    struct Case
    {
        const char* json;
        const char* field;
        int64_t expected;
    };
    // A fraction is cut towards zero (2.9 gives 2, -2.9 gives -2). A number too large for the
    // field's narrow type wraps, so -1 becomes 65535 in 16 bits and 256 becomes 0 in 8, but 1e30
    // stops at INT32_MAX. Since count starts at -5, the 0 expected for true and null shows that
    // the field was written, not skipped.
    const Case cases[] = {
        {R"({"count":2.9})", "count", 2},          {R"({"count":"42"})", "count", 42},
        {R"({"count":true})", "count", 0},         {R"({"ushortValue":-1})", "ushortValue", 65535},
        {R"({"flag":"TRUE"})", "flag", 1},         {R"({"flag":"yes"})", "flag", 0},
        {R"({"octet":256})", "octet", 0},          {R"({"smallEnum":1})", "smallEnum", 1},
        {R"({"count":1e30})", "count", INT32_MAX}, {R"({"count":-2.9})", "count", -2},
        {R"({"count":null})", "count", 0},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr target = NewJson("Numbers");
        ASSERT_EQ(Overwrite(c.json, target), "") << c.json;
        // The field's own bytes, zero-extended.
        int64_t value = 0;
        // Mono writes just the field's own bytes, so value must be 0 beforehand for the upper ones
        // to be defined.
        gMono.mono_field_get_value(target, FieldOf(target, c.field), &value);
        const size_t size = size_t(Scripting::GetArrayElementSize(
            Scripting::ClassFromType(Scripting::GetFieldType(FieldOf(target, c.field)))));
        // Cuts the expected value to the field's width, to match the zero-extended bytes. For
        // count, size is 4 and the mask is 0xFFFFFFFF, so -2 is compared as 4294967294. Eight
        // bytes are a case apart because a shift by 64 is undefined.
        const int64_t mask = size < 8 ? (int64_t(1) << (8 * size)) - 1 : -1;
        EXPECT_EQ(value, c.expected & mask) << c.json;
    }
}

TEST_F(JsonUtilityTest, PrettyPrintingIndentsTheSameMembers)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    // Pretty printing indents by four spaces and puts a space after the colon. An object without
    // members stays "{}" in both forms, with no line break inside.
    EXPECT_EQ(ToJson(NewJson("Item"), true), "{\n    \"id\": 5,\n    \"label\": \"new\"\n}");
    EXPECT_EQ(ToJson(NewJson("Item"), false), R"({"id":5,"label":"new"})");
    EXPECT_EQ(ToJson(NewJson("Empty"), true), "{}");
    EXPECT_EQ(ToJson(NewJson("Empty"), false), "{}");
}

TEST_F(JsonUtilityTest, EngineValueStructsUseTheirForms)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr values = NewJson("EngineValues");
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    gMono.mono_field_set_value(values, FieldOf(values, "matrix"), matrix);
    std::string matrixJson = "{";
    // The names run row by row, while the value at row r and column c is element r + 4 * c of
    // memory, which is stored by columns. So e01 is 4.0 and e10 is 1.0; a transposed form would
    // swap them.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            char member[32];
            std::snprintf(member, sizeof(member), "%s\"e%d%d\":%d.0", r + c ? "," : "", r, c, r + 4 * c);
            matrixJson += member;
        }
    matrixJson += "}";
    const std::string expected =
        R"({"position":{"x":1.0,"y":2.5,"z":-3.0},"size":{"x":4.0,"y":5.0},"plane":{"x":6.0,"y":7.0,"z":8.0,"w":9.0},)"
        R"("area":{"serializedVersion":"2","x":10.0,"y":11.0,"width":12.0,"height":13.0},)"
        R"("rotation":{"x":0.0,"y":0.0,"z":0.0,"w":1.0},"matrix":)" +
        matrixJson +
        R"(,"box":{"m_Center":{"x":1.0,"y":1.0,"z":1.0},"m_Extent":{"x":2.0,"y":2.0,"z":2.0}},)"
        R"("color":{"r":0.5,"g":0.25,"b":1.0,"a":1.0},"color32":{"r":255,"g":0,"b":128,"a":255},)"
        R"("mask":{"serializedVersion":"2","m_Bits":4294967295}})";
    const std::string written = ToJson(values);
    EXPECT_EQ(written, expected);

    // The text goes into a new object and out again. Comparing the two texts covers the reading of
    // each form without a check for every part.
    ScriptingObjectPtr back = FromJson(written.c_str(), "EngineValues");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ToJson(back), expected);
    // Members a form's text lacks keep their part; an old mask gets the
    // upper bits of bit 5.
    ASSERT_EQ(Overwrite(R"({"position":{"y":7},"mask":{"m_Bits":32}})", back), "");
    float position[3];
    gMono.mono_field_get_value(back, FieldOf(back, "position"), position);
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(position[1], 7.0f);
    EXPECT_EQ(position[2], -3.0f);
    // The text has no "serializedVersion", which marks the mask as an old one. Its value 32 is bit
    // 5 alone, and with the upper 16 bits filled in, 0x00000020 becomes 0xFFFF0020.
    EXPECT_EQ(Get<uint32_t>(back, "mask"), 0xFFFF0020u);
}

TEST_F(JsonUtilityTest, ClassesWithANativeValue)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr values = NewJson("NativeValues");
    const std::string written = ToJson(values);
    // Only the start and the end of the text are compared, which leaves the long gradient in the
    // middle unchecked except for its first key's name.
    EXPECT_EQ(written.rfind(R"({"curve":{"serializedVersion":"2","m_Curve":[],"m_PreInfinity":2,"m_PostInfinity":2,)"
                            R"("m_RotationOrder":4},"gradient":{"key0":)",
                            0),
              0u)
        << written;
    EXPECT_NE(written.find(R"(,"padding":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0}})"), std::string::npos);
    // Written from new objects that the fields do not keep.
    EXPECT_EQ(Get<ScriptingObjectPtr>(values, "curve"), nullptr);
    // All three fields must still be null here, because the next step tells a field that the text
    // names from one that it leaves out by whether an object appeared.
    EXPECT_EQ(Get<ScriptingObjectPtr>(values, "gradient"), nullptr);
    EXPECT_EQ(Get<ScriptingObjectPtr>(values, "padding"), nullptr);

    // A present member makes an object; members it lacks take the defaults.
    ASSERT_EQ(Overwrite(R"({"padding":{"m_Left":3},"curve":{"m_Curve":[{"time":1,"value":2}]}})", values), "");
    ASSERT_NE(Get<ScriptingObjectPtr>(values, "padding"), nullptr);
    // The handle is the native value behind the managed object, so the pointer is good for as long
    // as that object lives and keeps its value.
    const RectOffset* padding =
        static_cast<RectOffset*>(Scripting::GetNativeHandlePtr(Get<ScriptingObjectPtr>(values, "padding")));
    EXPECT_EQ(padding->m_Left, 3);
    EXPECT_EQ(padding->m_Right, 0);
    EXPECT_EQ(Get<ScriptingObjectPtr>(values, "gradient"), nullptr);
    AnimationCurveTpl<float>* curve =
        static_cast<AnimationCurveTpl<float>*>(Scripting::GetNativeHandlePtr(Get<ScriptingObjectPtr>(values, "curve")));
    ASSERT_EQ(curve->GetKeyCount(), 1);
    EXPECT_EQ(curve->GetKey(0).value, 2.0f);

    // Whatever the curve held, a member with only "m_Curve" resets the rest.
    curve->SetPreInfinityInternal(0);
    // Kept to show that the second read refills the existing object instead of replacing it. The
    // native pointer in curve is used again below and relies on that.
    ScriptingObjectPtr same = Get<ScriptingObjectPtr>(values, "curve");
    ASSERT_EQ(Overwrite(R"({"curve":{"m_Curve":null}})", values), "");
    EXPECT_EQ(Get<ScriptingObjectPtr>(values, "curve"), same);
    EXPECT_EQ(curve->GetKeyCount(), 0);
    EXPECT_EQ(curve->GetPreInfinityInternal(), 2);
    EXPECT_EQ(int(curve->GetRotationOrder()), 4);
}

TEST_F(JsonUtilityTest, StylesNeedTheGUIModule)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingClassPtr counting = Class("CountingStyle", "ScriptingTests.EngineTypes");
    // Without the module a style is a class like any other, and not marked
    // serializable.
    EXPECT_EQ(ToJson(NewJson("StyleField")), "{}");

    InstallStyleClass();
    ScriptingObjectPtr holder = NewJson("StyleField");
    const std::string written = ToJson(holder);
    EXPECT_EQ(written.rfind(R"({"style":{"m_Name":"","m_Normal":{"m_Background":{"instanceID":0},)", 0), 0u) << written;
    EXPECT_NE(written.find(R"("m_StretchHeight":false},"styles":[]})"), std::string::npos) << written;

    // The counter is static and goes on counting across tests in the same process, so the test
    // compares differences and not totals.
    const int32_t callsBefore = StaticInt(counting, "afterDeserialize");
    ASSERT_EQ(Overwrite(R"({"style":{"m_Name":"Box","m_FontSize":12},"styles":[{"m_Name":"a"},{}]})", holder), "");
    const GUIStyle* style =
        static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(Get<ScriptingObjectPtr>(holder, "style")));
    // Checked before the first use, as a field left null or a wrapper without its native value
    // would otherwise crash the test.
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->m_Name, "Box");
    EXPECT_EQ(style->m_FontSize, 12);
    ScriptingArrayPtr styles = Array(holder, "styles");
    ASSERT_EQ(Scripting::GetArrayLength(styles), 2);
    EXPECT_EQ(
        static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(Scripting::GetArrayElementObject(styles, 0)))->m_Name,
        "a");
    // Once for the field, once for each element.
    EXPECT_EQ(StaticInt(counting, "afterDeserialize") - callsBefore, 3);
}

TEST_F(JsonUtilityTest, ReferencesCarryTheInstanceIDAndFitTheirField)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    Quelt::GameObject* go = Make<Quelt::GameObject>();
    ASSERT_NE(go, nullptr);
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(go);
    const int32_t id = go->GetInstanceID();
    ScriptingObjectPtr holder = NewJson("ReferenceFields");
    SetObject(holder, "owner", wrapper);
    // On the JSON side a reference is the instance ID in "m_FileID" with "m_PathID" 0, and a null
    // reference has 0 in both.
    const std::string ref = R"({"m_FileID":)" + std::to_string(id) + R"(,"m_PathID":0})";
    const std::string none = R"({"m_FileID":0,"m_PathID":0})";
    EXPECT_EQ(ToJson(holder), R"({"any":)" + none + R"(,"owner":)" + ref + R"(,"place":)" + none + R"(,"places":[]})");

    // The game object's ID into every field: a transform field gets null.
    const std::string all = R"({"any":{"m_FileID":)" + std::to_string(id) + R"(},"owner":)" + ref + R"(,"place":)" +
                            ref + R"(,"places":[)" + ref + "," + none + "]}";
    ScriptingObjectPtr back = NewJson("ReferenceFields");
    ASSERT_EQ(Overwrite(all.c_str(), back), "");
    EXPECT_EQ(Get<ScriptingObjectPtr>(back, "any"), wrapper);
    EXPECT_EQ(Get<ScriptingObjectPtr>(back, "owner"), wrapper);
    EXPECT_EQ(Get<ScriptingObjectPtr>(back, "place"), nullptr);
    ScriptingArrayPtr places = Array(back, "places");
    // An element whose object does not fit is stored as null but keeps its place, so the length is
    // still the 2 of the text.
    ASSERT_EQ(Scripting::GetArrayLength(places), 2);
    EXPECT_EQ(Scripting::GetArrayElementObject(places, 0), nullptr);

    // 0, and an ID of no object, store null.
    ASSERT_EQ(Overwrite(R"({"owner":{"m_FileID":0},"any":{"m_FileID":987654}})", back), "");
    EXPECT_EQ(Get<ScriptingObjectPtr>(back, "owner"), nullptr);
    EXPECT_EQ(Get<ScriptingObjectPtr>(back, "any"), nullptr);
}

TEST_F(JsonUtilityTest, StringsAreNeverNull)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr strings = NewJson("Strings");
    EXPECT_EQ(ToJson(strings), R"({"text":"","other":"x"})");
    // A number read into a string field becomes its text with six decimals, so 1.5 gives
    // "1.500000".
    ScriptingObjectPtr back = FromJson(R"({"text":"","other":1.5})", "Strings");
    ASSERT_NE(back, nullptr);
    // GetString alone may not tell null from empty, so the reference itself is checked as well.
    EXPECT_NE(Get<ScriptingStringPtr>(back, "text"), nullptr);
    EXPECT_EQ(GetString(back, "text"), "");
    EXPECT_EQ(GetString(back, "other"), "1.500000");
    // Text after a zero character is not written.
    SetString(strings, "text", nullptr);
    // The length 3 is passed explicitly, so the managed string really holds a zero in the middle;
    // it is the writer that ends the text at "a".
    gMono.mono_field_set_value(strings, FieldOf(strings, "other"), Scripting::NewManagedStringFromBuffer("a\0b", 3));
    EXPECT_EQ(ToJson(strings), R"({"text":"","other":"a"})");
}

TEST_F(JsonUtilityTest, ArraysOfValues)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr arrays = NewJson("Arrays");
    EXPECT_EQ(ToJson(arrays),
              R"({"flags":[],"numbers":[1,2,3],"names":["a"],"letters":[],"points":[],"colors":[],"gradients":[]})");

    // Bool elements are bytes: true inside such an array reads as 0.
    ASSERT_EQ(Overwrite(R"({"flags":[1,0,true],"letters":[65],"colors":[{"r":255,"g":0,"b":128,"a":255}]})", arrays),
              "");
    ScriptingArrayPtr flags = Array(arrays, "flags");
    ASSERT_EQ(Scripting::GetArrayLength(flags), 3);
    EXPECT_EQ(Element<uint8_t>(flags, 0), 1);
    EXPECT_EQ(Element<uint8_t>(flags, 1), 0);
    EXPECT_EQ(Element<uint8_t>(flags, 2), 0);
    EXPECT_EQ(Element<uint16_t>(Array(arrays, "letters"), 0), 'A');
    // The bytes of a bool array are also written as numbers, 1 and 0, unlike a single bool field,
    // which is written as true or false.
    const std::string written = ToJson(arrays);
    EXPECT_NE(written.find(R"("flags":[1,0,0])"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("colors":[{"r":255,"g":0,"b":128,"a":255}])"), std::string::npos) << written;

    struct Case
    {
        const char* json;
        int64_t count;
        bool logged;
    };
    // The array starts as [1,2,3], so a count of 3 means untouched. An empty array and null both
    // clear it silently. A value of another kind clears it too, but logs; arrays of objects behave
    // differently and keep their content in that case, as the next test shows.
    const Case cases[] = {
        {R"({})", 3, false},
        {R"({"numbers":[]})", 0, false},
        {R"({"numbers":null})", 0, false},
        {R"({"numbers":{"a":1}})", 0, true},
        {R"({"numbers":7})", 0, true},
        {R"({"numbers":[4,5,6,7]})", 4, false},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr target = NewJson("Arrays");
        // A new capture for each case keeps a message logged by one case from counting for the
        // next.
        LogCapture log;
        ASSERT_EQ(Overwrite(c.json, target), "") << c.json;
        EXPECT_EQ(Scripting::GetArrayLengthSafe(Array(target, "numbers")), c.count) << c.json;
        EXPECT_EQ(log.Contains("Unexpected node type."), c.logged) << c.json;
    }
    ScriptingObjectPtr list = NewJson("Arrays");
    // Strings in a list follow the rules of single string fields: the number 2 becomes "2", and
    // null becomes an empty string.
    ASSERT_EQ(Overwrite(R"({"names":["x",2,null]})", list), "");
    EXPECT_EQ(ListCount(list, "names"), 3);
    EXPECT_EQ(TestString(ListItem(list, "names", 1)), "2");
    EXPECT_EQ(TestString(ListItem(list, "names", 2)), "");
}

TEST_F(JsonUtilityTest, ObjectArraysAndListsWithNullSlots)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr items = NewJson("Items");
    ASSERT_EQ(Overwrite(R"({"list":[{"id":1},{"id":2}]})", items), "");
    ASSERT_EQ(ListCount(items, "list"), 2);
    // A null slot is filled with a new object while the list is written.
    Scripting::SetArrayElementObject(Array(Get<ScriptingObjectPtr>(items, "list"), "_items"), 1, nullptr);
    // The first item has its id from the text and its label from its constructor. The second is
    // the object made for the null slot, with the default id 5. The null array and the pairs are
    // written as empty arrays.
    EXPECT_EQ(ToJson(items), R"({"list":[{"id":1,"label":"new"},{"id":5,"label":"new"}],"array":[],"pairs":[]})");
    ASSERT_NE(ListItem(items, "list", 1), nullptr);
    EXPECT_EQ(Get<int32_t>(ListItem(items, "list", 1), "id"), 5);

    // Elements by position; lengths follow the text.
    ASSERT_EQ(Overwrite(R"({"array":[{"id":7},{},{"label":"z"}],"pairs":[{"left":1,"right":2},[3,4]]})", items), "");
    ScriptingArrayPtr array = Array(items, "array");
    ASSERT_EQ(Scripting::GetArrayLength(array), 3);
    EXPECT_EQ(Get<int32_t>(Scripting::GetArrayElementObject(array, 0), "id"), 7);
    EXPECT_EQ(Get<int32_t>(Scripting::GetArrayElementObject(array, 1), "id"), 5);
    EXPECT_EQ(GetString(Scripting::GetArrayElementObject(array, 2), "label"), "z");
    ScriptingArrayPtr pairs = Array(items, "pairs");
    ASSERT_EQ(Scripting::GetArrayLength(pairs), 2);
    EXPECT_EQ(Element<int32_t>(pairs, 0), 1);
    EXPECT_EQ(Scripting::GetArrayElementPtr(pairs, 1, 8) != nullptr, true);
    int32_t second[2];
    // A pair is stored inline as two 32-bit integers, so the stride is 8 bytes and the second pair
    // begins at byte 8. A read with a 4-byte stride would find the right half of the first pair
    // there.
    std::memcpy(second, Scripting::GetArrayElementPtr(pairs, 1, 8), 8);
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(second[1], 4);

    // Absent: unchanged; of the wrong kind: logged and unchanged; null: empty.
    {
        LogCapture log;
        ASSERT_EQ(Overwrite(R"({"array":5})", items), "");
        EXPECT_TRUE(log.Contains("Unexpected node type."));
        // Compares the reference, not the length: the field must hold the very same array object
        // as before.
        EXPECT_EQ(Array(items, "array"), array);
    }
    ASSERT_EQ(Overwrite(R"({"list":null})", items), "");
    EXPECT_EQ(ListCount(items, "list"), 0);
    EXPECT_EQ(Array(items, "array"), array);
}

TEST_F(JsonUtilityTest, BaseClassFieldsComeFirstAndNestedObjectsAreFilled)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr derived = NewJson("Derived");
    EXPECT_EQ(Get<ScriptingObjectPtr>(derived, "inner"), nullptr);
    EXPECT_EQ(ToJson(derived), R"({"b":1,"d":2,"inner":{"speed":2.0},"pair":{"left":0,"right":0}})");
    // Writing filled the null nested field.
    ASSERT_NE(Get<ScriptingObjectPtr>(derived, "inner"), nullptr);

    // The speed is moved away from its default 2. If the read below made a new nested object for
    // the absent member, the 9 would be lost.
    Set<float>(Get<ScriptingObjectPtr>(derived, "inner"), "speed", 9);
    ASSERT_EQ(Overwrite(R"({"b":3,"pair":{"right":4}})", derived), "");
    EXPECT_EQ(Get<int32_t>(derived, "b"), 3);
    EXPECT_EQ(Get<float>(Get<ScriptingObjectPtr>(derived, "inner"), "speed"), 9.0f);
    int32_t pair[2];
    // A struct field is copied out whole, here 8 bytes into two integers. The text names just the
    // right half, so the left one stays 0.
    gMono.mono_field_get_value(derived, FieldOf(derived, "pair"), pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 4);
}

TEST_F(JsonUtilityTest, FieldsThatAreNotSerializedAndTheLongEnumeration)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    LogCapture log;
    EXPECT_EQ(ToJson(NewJson("Skipped")), R"({"kept":4,"shown":7})");
    EXPECT_TRUE(
        log.Contains("Unsupported enum type 'ScriptingTests.Json.WideEnum' used for field 'wide' in class 'Skipped'"));
    // Without this the message of the write would satisfy the next check, and a read that logged
    // nothing would pass.
    log.Clear();
    ScriptingObjectPtr back = FromJson(R"({"kept":1,"wide":3,"ignored":1,"hidden":1})", "Skipped");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(log.Contains("Unsupported enum type 'ScriptingTests.Json.WideEnum'"));
    EXPECT_EQ(Get<int32_t>(back, "kept"), 1);
    // The start value 1 << 40 does not fit in 32 bits, so the check also shows that no part of the
    // field was overwritten by the 3 in the text. The 5 and 6 below are likewise the fields' own
    // start values.
    EXPECT_EQ(Get<int64_t>(back, "wide"), int64_t(1) << 40);
    EXPECT_EQ(Get<int32_t>(back, "ignored"), 5);
    EXPECT_EQ(Get<int32_t>(back, "hidden"), 6);
}

TEST_F(JsonUtilityTest, NestingStopsAtTheDepthLimit)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    // Depths 0 to 7 keep their class fields; the Ping at depth 8 keeps only n.
    std::string expected = R"({"n":1})";
    // The text grows from the inside out, and depth 0 is wrapped last. Odd depths are the class
    // with a single "ping" member; even ones have "pong" and then n. After depth 7 it is
    // {"ping":{"n":1}}, and after depth 6 {"pong":{"ping":{"n":1}},"n":1}.
    for (int depth = 7; depth >= 0; --depth)
        expected = depth % 2 ? R"({"ping":)" + expected + "}" : R"({"pong":)" + expected + R"(,"n":1})";
    for (int call = 0; call < 2; ++call)
    {
        LogCapture log;
        EXPECT_EQ(ToJson(NewJson("Ping")), expected);
        // Every call builds its own list, and reports once.
        size_t reports = 0;
        for (const LogCapture::Entry& entry : log.Entries())
            if (entry.text.find("Serialization depth limit exceeded at 'ScriptingTests.Json::Ping'") !=
                std::string::npos)
                ++reports;
        EXPECT_EQ(reports, 1u);
    }
    // Reading builds its list under the same limit, so a text that is exactly as deep as the
    // writer goes comes back complete.
    ScriptingObjectPtr read = FromJson(expected.c_str(), "Ping");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ToJson(read), expected);
}

TEST_F(JsonUtilityTest, CallbacksRunOnceEach)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingClassPtr klass = JsonClass("Callbacks");
    // The counters are static and other tests may have moved them, so each check below works with
    // the difference from these two values.
    const int32_t before = StaticInt(klass, "before");
    const int32_t after = StaticInt(klass, "after");
    EXPECT_EQ(ToJson(NewJson("Callbacks")), R"({"value":1})");
    EXPECT_EQ(StaticInt(klass, "before") - before, 1);
    EXPECT_EQ(StaticInt(klass, "after") - after, 0);

    ScriptingObjectPtr read = FromJson(R"({"value":8})", "Callbacks");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(StaticInt(klass, "after") - after, 1);
    // After every field was read.
    EXPECT_EQ(StaticInt(klass, "valueSeenAfter"), 8);
    ASSERT_EQ(Overwrite(R"({"value":9})", read), "");
    EXPECT_EQ(StaticInt(klass, "after") - after, 2);
    // Two reads later the count is still 1: the callback before serialization belongs to writing,
    // as the one after it belongs to reading.
    EXPECT_EQ(StaticInt(klass, "before") - before, 1);
}

TEST_F(JsonUtilityTest, FromJsonRunsTheConstructorFirst)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingObjectPtr made = FromJson(R"({"b":5})", "WithConstructor");
    ASSERT_NE(made, nullptr);
    // The text names b alone, so a and c show what the constructor left, and b shows that the text
    // was applied after it.
    EXPECT_EQ(Get<int32_t>(made, "a"), 10);
    EXPECT_EQ(Get<int32_t>(made, "b"), 5);
    EXPECT_EQ(GetString(made, "c"), "made");

    // A throwing constructor is logged; the fields are read all the same.
    LogCapture log;
    ScriptingObjectPtr thrown = FromJson(R"({"a":7})", "ThrowingConstructor");
    ASSERT_NE(thrown, nullptr);
    EXPECT_TRUE(log.Contains("refused"));
    EXPECT_EQ(Get<int32_t>(thrown, "a"), 7);
    // What the constructor had stored before it threw is kept: b is still 2, although the object
    // was never finished.
    EXPECT_EQ(Get<int32_t>(thrown, "b"), 2);

    // A struct comes back boxed.
    ScriptingObjectPtr point = FromJson(R"({"x":3,"y":0.5})", "Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(Get<int32_t>(point, "x"), 3);
    EXPECT_EQ(Get<float>(point, "y"), 0.5f);
    // The managed helper returns a boxed integer, and mono_object_unbox gives the address of the
    // value inside the box.
    EXPECT_EQ(*static_cast<int32_t*>(gMono.mono_object_unbox(CallJson("FromJsonGenericStruct"))), 40);
}

TEST_F(JsonUtilityTest, TheChecksOfEachCallInTheirOrder)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    Quelt::GameObject* go = Make<Quelt::GameObject>();
    ASSERT_NE(go, nullptr);
    ScriptingObjectPtr engineObject = Scripting::ScriptingWrapperFor(go);
    ScriptingObjectPtr script = NewJson("Script");
    ScriptingObjectPtr asset = NewJson("Asset");
    const std::string engineTypes = "System.ArgumentException|JsonUtility.ToJson does not support engine types.";

    EXPECT_EQ(ToJson(nullptr), "");
    EXPECT_EQ(ToJson(engineObject), engineTypes);
    EXPECT_EQ(ToJson(engineObject, true), engineTypes);
    EXPECT_EQ(ToJson(script), R"({"hp":3,"title":"s"})");
    EXPECT_EQ(ToJson(asset), R"({"level":2})");

    struct FromCase
    {
        const char* json;
        ScriptingClassPtr klass;
        const char* error;
    };
    ScriptingClassPtr gameObjectClass = Scripting::GetObjectClass(engineObject);
    // Interfaces are abstract.
    ScriptingClassPtr receiver = GetCoreScriptingClasses().ISerializationCallbackReceiver;
    // Several rows have two things wrong, and the expected error tells which check comes first.
    // Empty text beats a null type; a null type beats the broken "{"; a script type beats it as
    // well. The parser's own messages thus appear only for a class that passed the checks. The
    // last two rows are valid JSON whose root is no object.
    const FromCase fromCases[] = {
        {nullptr, nullptr, ""},
        {"", nullptr, ""},
        {"", JsonClass("AbstractData"), ""},
        {"{}", nullptr, "System.ArgumentNullException|type"},
        {"{", nullptr, "System.ArgumentNullException|type"},
        {"{}", JsonClass("AbstractData"),
         "System.ArgumentException|Cannot deserialize JSON to new instances of type 'AbstractData.'"},
        {"{", JsonClass("Script"),
         "System.ArgumentException|Cannot deserialize JSON to new instances of type 'Script.'"},
        {"{}", JsonClass("Asset"),
         "System.ArgumentException|Cannot deserialize JSON to new instances of type 'Asset.'"},
        {"{}", gameObjectClass,
         "System.ArgumentException|Cannot deserialize JSON to new instances of type 'GameObject.'"},
        {"{}", receiver,
         "System.ArgumentException|Cannot deserialize JSON to new instances of type 'ISerializationCallbackReceiver.'"},
        {"{", JsonClass("Item"), "System.ArgumentException|JSON parse error: Missing a name for object member."},
        {"{}{}", JsonClass("Item"),
         "System.ArgumentException|JSON parse error: The document root must not follow by other values."},
        {" ", JsonClass("Item"), "System.ArgumentException|JSON parse error: The document is empty."},
        {"[1,2]", JsonClass("Item"), "System.ArgumentException|JSON must represent an object type."},
        {"null", JsonClass("Item"), "System.ArgumentException|JSON must represent an object type."},
    };
    for (const FromCase& c : fromCases)
    {
        std::string error;
        ScriptingObjectPtr result = FromJson(c.json, c.klass, error);
        EXPECT_EQ(error, c.error) << (c.json ? c.json : "(null)");
        EXPECT_EQ(result, nullptr);
    }

    ScriptingObjectPtr item = NewJson("Item");
    struct OverwriteCase
    {
        const char* json;
        ScriptingObjectPtr target;
        const char* error;
    };
    // The order is the same as for FromJson: text, then target, then type, then the parse. So an
    // engine object with empty text raises nothing, and with "{" it raises the type error and not
    // the parse error.
    const OverwriteCase overwriteCases[] = {
        {nullptr, nullptr, ""},
        {"", nullptr, ""},
        {"", engineObject, ""},
        {"{}", nullptr, "System.ArgumentNullException|objectToOverwrite"},
        {"{", engineObject,
         "System.ArgumentException|Engine types cannot be overwritten from JSON outside of the Editor."},
        {R"({"id":1)", item,
         "System.ArgumentException|JSON parse error: Missing a comma or '}' after an object member."},
        {R"([{"id":1}])", item, "System.ArgumentException|JSON must represent an object type."},
    };
    for (const OverwriteCase& c : overwriteCases)
        EXPECT_EQ(Overwrite(c.json, c.target), c.error) << (c.json ? c.json : "(null)");
    // A failed parse left the object as it was.
    EXPECT_EQ(Get<int32_t>(item, "id"), 5);

    // Script types are filled, and nothing else of them changes.
    ASSERT_EQ(Overwrite(R"({"hp":8,"m_Name":"x"})", script), "");
    EXPECT_EQ(Get<int32_t>(script, "hp"), 8);
    EXPECT_EQ(GetString(script, "title"), "s");
}

TEST_F(JsonUtilityTest, HostileTextIsRefusedOrReadWithoutHarm)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    // The text holds 600 objects inside each other around an empty one, which is deeper than the
    // parser's handler accepts. The refusal must come as an ordinary parse error, without
    // exhausting the stack.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += R"({"inner":)";
    deep += "{}" + std::string(600, '}');
    std::string many = R"({"array":[)";
    for (int i = 0; i < 20000; ++i)
        many += i ? ",{}" : "{}";
    many += "]}";
    struct Case
    {
        std::string json;
        const char* error;
        int64_t arrayLength; // of "array" afterwards; -1 for null
    };
    // A refused text leaves the array null even when its first element was complete, as in the
    // second row, because parsing ends before any field is read. The third row's five elements of
    // mixed kinds still count as five. In the fourth row nothing has the right kind, so nothing is
    // created.
    const Case cases[] = {
        {deep, "System.ArgumentException|JSON parse error: Terminate parsing due to Handler error.", -1},
        {R"({"array":[{"id":1},{"id")",
         "System.ArgumentException|JSON parse error: Missing a colon after a name of object member.", -1},
        {R"({"array":[1,"x",null,[],{"other":[]}],"pairs":[5]})", "", 5},
        {R"({"array":{"0":{"id":1}},"list":"text","pairs":true})", "", -1},
        {many, "", 20000},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr items = NewJson("Items");
        LogCapture log;
        EXPECT_EQ(Overwrite(c.json.c_str(), items), c.error) << c.json.substr(0, 60);
        ScriptingArrayPtr array = Array(items, "array");
        EXPECT_EQ(array ? Scripting::GetArrayLength(array) : -1, c.arrayLength) << c.json.substr(0, 60);
        // Elements that are no objects, or name no field, keep their defaults.
        if (array)
        {
            for (int64_t i = 0; i < Scripting::GetArrayLength(array); ++i)
                ASSERT_EQ(Get<int32_t>(Scripting::GetArrayElementObject(array, size_t(i)), "id"), 5);
        }
    }
}

TEST_F(JsonUtilityTest, TextAfterAnEmbeddedZeroIsNotRead)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    // The managed helper makes the text itself, because ManagedText measures its argument with
    // strlen and would cut it before the call under test.
    EXPECT_EQ(TestString(CallJson("FromJsonNul")), "9");
}

TEST_F(JsonUtilityTest, NumbersThatAreNotFiniteStayJson)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    const std::string written = ToJson(NewJson("NotFinite"));
    // JSON has no form for NaN or the infinities, so null stands in their place. Inside the array
    // it keeps the position, and the 1.0 after it is still the second element.
    EXPECT_EQ(written, R"({"nan":null,"up":null,"values":[null,1.0]})");
}

TEST_F(JsonUtilityTest, SixtyFourBitIntegersUnderTheHexFlag)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    ScriptingClassPtr klass = JsonClass("Wide");
    ScriptingObjectPtr wide = New(klass);
    for (bool hex : {false, true})
    {
        SerializationCommandList writeList;
        SerializationBuilderState state;
        state.klass = klass;
        state.kind = &GetJsonWriteKindBuilder();
        BuildSerializationCommands(state, writeList, false);
        ASSERT_EQ(writeList.commands.size(), 2u);
        // The hex flag (kJsonHex64Flag) is set on the finished commands by hand. The read list
        // below needs the same change, since text written as hex digits has to be read under the
        // same flag.
        for (SerializationCommand& command : writeList.commands)
            if (hex)
                command.metaFlags |= 0x1000000;
        JsonDocumentWrite writer(0x4000);
        ScriptingInstanceRef root{1, wide, klass};
        RunSerializationCommands(writeList.commands, &writer, root);
        QueltStr text;
        writer.OutputToString(text, false);
        // The digits go from the least significant byte to the most significant, so 1 is "01"
        // followed by seven "00" pairs. For -1 all eight bytes are ff, whatever their order. The
        // text is compared before ParseJson, which parses it in place and may change it.
        EXPECT_STREQ(text.c_str(),
                     hex ? R"({"value":"ffffffffffffffff","other":"0100000000000000"})" : R"({"value":-1,"other":1})");

        SerializationCommandList readList;
        // The builder state is used again for the read list, with the same class and just the kind
        // switched.
        state.kind = &GetJsonReadKindBuilder();
        BuildSerializationCommands(state, readList, false);
        for (SerializationCommand& command : readList.commands)
            if (hex)
                command.metaFlags |= 0x1000000;
        ScriptingObjectPtr back = New(klass);
        // The class starts with -1 and 1, the very values expected at the end, so both fields are
        // cleared or a read that did nothing would pass.
        Set<int64_t>(back, "value", 0);
        Set<uint64_t>(back, "other", 0);
        QueltStr error;
        JsonDocumentRead* reader = JsonDocumentRead::ParseJson(&text[0], true, error);
        ASSERT_NE(reader, nullptr) << error.c_str();
        RunSerializationCommands(readList.commands, reader, ScriptingInstanceRef{1, back, klass});
        JsonDocumentRead::Destroy(reader);
        EXPECT_EQ(Get<int64_t>(back, "value"), -1);
        EXPECT_EQ(Get<uint64_t>(back, "other"), 1u);
    }
}

TEST_F(JsonUtilityTest, TheModuleAddsAndRemovesTheJsonLists)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    Load();
    // Turns a class's command set into a short text: the kind of each slot in order, with "e"
    // after it when the slot's list is empty. "7e" is thus a slot of kind 7 without commands.
    auto keys = [](ScriptingClassPtr klass)
    {
        uint8_t depthReported = 0;
        SerializationCommandSet* set = BuildSerializationCommandSet(klass, depthReported);
        // The extra builders run in an order of their own: the keys sorted.
        std::vector<std::string> slots;
        for (int32_t i = 0; i < set->count; ++i)
            slots.push_back(std::to_string(set->slots[i].key.kind) + (set->slots[i].commands.empty() ? "e" : ""));
        // The keys are sorted as strings, which matches the order of the numbers as long as they
        // have one digit; a kind 10 would come before 3.
        std::sort(slots.begin(), slots.end());
        std::string text;
        for (const std::string& slot : slots)
            text += slot + " ";
        DestroySerializationCommandSet(set, kMemMono);
        return text;
    };
    ScriptingClassPtr script = JsonClass("Script");
    EXPECT_EQ(keys(script), "1 3 5 6 7e ");
    // The module manager loads every module, this one with its strong
    // registration, before it calls the set-up list.
    ModuleManager::Get().InvokeSetup();
    // The new 8 and 9 are the JSON write and read keys, and neither is empty for this class. The
    // other slots are unchanged.
    EXPECT_EQ(keys(script), "1 3 5 6 7e 8 9 ");
    ModuleManager::Get().InvokeCleanupAllModules();
    // The clean-up must bring back the first result exactly; it also keeps the JSON builders from
    // staying registered for tests that run later in the process.
    EXPECT_EQ(keys(script), "1 3 5 6 7e ");
}
} // namespace

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its C name and reads one pattern per line. Leaks whose
    // allocation stack passes through a matching library are left out; those from other code are
    // still reported.
    return "leak:libmonosgen-2.0.so\n";
}
