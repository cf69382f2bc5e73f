/*
 * Runs material, shader and global-property calls from managed test scripts and checks their
 * outcome on the native side. A typical test wraps engine objects, passes them to a
 * MaterialScripts method, compares the text it returns, then reads the same material, property
 * sheet or device directly, so a value merely echoed inside the script would not pass. A test that
 * destroys a material early first takes it out of the fixture's m_Objects, and textures from
 * MakeTexture are destroyed by the test that made them. Where scripts raise and catch exceptions,
 * the test is skipped from that point on under AddressSanitizer.
 */
#include "Runtime/Mono/MaterialBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include "Runtime/Mono/MaterialScriptingForTests.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TextureForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

using Quelt::Material;
using ShaderLang::FastPropertyName;

namespace
{
// TEST_F uses the fixture's name as the suite name, so this alias reports the tests under
// MaterialBindingsTest while they share the MaterialScriptingTest set-up.
typedef MaterialScriptingTest MaterialBindingsTest;
} // namespace

// What a script sets is what the engine's material holds, and what it reads
// back; unknown names read as their defaults.
TEST_F(MaterialBindingsTest, ValuesSetByScriptsReachTheMaterialAndReadBack)
{
    Material* material = MakeMaterial(PropertiesShader());
    EXPECT_EQ(Call("SetAndReadBack", {material}), "0.25|0.125,0.25,0.5,1|2,3|0.5,0.75|7,1|True,False|0");
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Glossiness")), 0.25f);
    EXPECT_EQ(material->GetColor(FastPropertyName("_Color")).b, 0.5f);
    // Scale sits in x and y, offset in z and w. The read-back 2,3|0.5,0.75 therefore has to show 3
    // in y and 0.75 in w.
    const Vector4f placement = material->GetTextureScaleAndOffset(FastPropertyName("_MainTex"));
    EXPECT_EQ(placement.y, 3.0f);
    EXPECT_EQ(placement.w, 0.75f);
    // A matrix transposed on its way from the script would have the 7 at (3, 0) instead.
    EXPECT_EQ(material->GetMatrix(FastPropertyName("_Offset")).Get(0, 3), 7.0f) << "column order kept";
    // Declared values reach the saved properties too.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(FastPropertyName("_Glossiness")), 0.25f);
}

TEST_F(MaterialBindingsTest, KeywordListsAreSortedAndNullEntriesNameNothing)
{
    Material* material = MakeMaterial(PropertiesShader());
    EXPECT_EQ(Call("Keywords", {material}), "ALPHA MID|True,False");
    // The native list is compared separately, so the sorting has to happen in the material and not
    // just in the text the script gets back.
    EXPECT_EQ(std::string(material->GetShaderKeywords().c_str()), "ALPHA MID");
}

TEST_F(MaterialBindingsTest, QueuesTagsFlagsAndSetPass)
{
    Material* material = MakeMaterial(PropertiesShader());
    // The part before the bar comes from the shader: its Queue tag is Transparent, which is queue
    // 3000, and it has one pass. The part after it shows the script's own settings, which the next
    // two checks find in the material as queue 2450 and flags 2.
    EXPECT_EQ(Call("QueuePassesAndTags", {material}), "3000,1,Transparent|2450,Opaque,2,True,True");
    EXPECT_EQ(material->GetCustomRenderQueue(), 2450);
    EXPECT_EQ(material->GetGlobalIlluminationFlags(), 2u);
    // The script's SetPass is the one immediate draws use.
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), material->GetShader()->GetInstanceID());
    EXPECT_NE(GetScriptingSetPassState().channels, nullptr);
}

TEST_F(MaterialBindingsTest, ScriptsMakeMaterialsFromShadersMaterialsAndText)
{
    Shader* shader = PropertiesShader();
    Material* fromShader = Keep(Native<Material>("Create", {Wrapper(shader)}));
    ASSERT_NE(fromShader, nullptr);
    EXPECT_EQ(fromShader->GetShader(), shader);
    EXPECT_STREQ(fromShader->GetName(), "Test/Scripted");
    EXPECT_EQ(Wrapper(fromShader), Wrapper(fromShader)) << "one wrapper, the script's";

    // The shader's own queue is 3000, so finding 2100 on the copy proves the value came from the
    // source material and not from the shared shader.
    fromShader->SetCustomRenderQueue(2100);
    Material* copy = Keep(Native<Material>("Copy", {Wrapper(fromShader)}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2100);

    // Native only passes wrappers, and this method takes a string, so the call and the cast back
    // to a Material are written out here.
    ScriptingArguments text;
    text.AddString(("Shader \"Test/FromText\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }").c_str());
    MonoObject* result = CallTestMethod("MaterialScripts", "FromText", text);
    ASSERT_NE(result, nullptr);
    Material* fromText =
        Keep(dynamic_cast<Material*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(result))));
    ASSERT_NE(fromText, nullptr);
    ASSERT_NE(fromText->GetShader(), nullptr);
    // The shader was created along with the material from the text, so it is kept separately; the
    // two are distinct objects.
    Keep(fromText->GetShader());
    EXPECT_STREQ(fromText->GetShader()->GetName(), "Test/FromText");
    EXPECT_TRUE(fromText->GetShader()->IsSupported());
}

TEST_F(MaterialBindingsTest, LerpClampsTAndMissingMaterialsRaise)
{
    Shader* shader = PropertiesShader();
    Material* into = MakeMaterial(shader);
    Material* a = MakeMaterial(shader);
    Material* b = MakeMaterial(shader);
    a->SetFloat(FastPropertyName("_Glossiness"), 0.0f);
    b->SetFloat(FastPropertyName("_Glossiness"), 1.0f);
    // With 0 at the start and 1 at the end the result equals the clamped t: 0.25 stays 0.25, 2 is
    // cut to 1, and -1 is raised to 0.
    struct Case
    {
        float t;
        const char* expected;
    } cases[] = {{0.25f, "0.25"}, {2.0f, "1"}, {-1.0f, "0"}};
    for (const Case& c : cases)
    {
        ScriptingArguments arguments;
        for (Object* object : {static_cast<Object*>(into), static_cast<Object*>(a), static_cast<Object*>(b)})
            arguments.AddObject(Wrapper(object));
        arguments.AddFloat(c.t);
        EXPECT_EQ(Result("Lerp", arguments), c.expected) << c.t;
    }
    // Placed after the clamping cases, so that those still run in builds where the rest of the
    // test is skipped.
    QUELT_SKIP_SCRIPT_RAISES();
    EXPECT_EQ(Call("CatchLerpWithNull", {into}), "System.NullReferenceException");

    // A wrapper whose material is gone.
    ScriptingObjectPtr stale = Wrapper(a);
    // The fixture's list would otherwise hold a dangling pointer to the material. The wrapper was
    // fetched before this, since it has to have been bound to the material while that was alive.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), a));
    DestroySingleObject(a);
    ScriptingArguments arguments;
    arguments.AddObject(stale);
    EXPECT_EQ(Result("CatchOnDestroyed", arguments), "System.NullReferenceException");
}

namespace
{
// A texture with an instance ID, so that scripts get a wrapper for it. Its
// memory comes from the engine's allocator, which destruction frees it to.
TestTexture* MakeTexture(MaterialBindingsTest& test, TextureID id)
{
    void* memory = QUELT_MALLOC_ALIGNED(kMemBaseObject, sizeof(TestTexture), alignof(TestTexture));
    TestTexture* texture = new (memory) TestTexture(kTexDim2D, 4, 2, id);
    Object::AllocateAndAssignInstanceID(texture);
    (void)test;
    // The texture is not added to the fixture's objects, so the caller has to end it with
    // DestroySingleObject.
    return texture;
}

// The type is part of the lookup, so a property stored under another type counts as missing. A
// missing one fails the test but returns a default value, which keeps the sheet from being read at
// a negative offset.
template <class T> T SheetValue(const ShaderPropertySheet& sheet, const char* name, ShaderPropertyType type)
{
    const int offset = sheet.FindPropertyOffset(FastPropertyName(name), type);
    EXPECT_GE(offset, 0) << name;
    return offset >= 0 ? sheet.GetValueAt<T>(offset) : T();
}
} // namespace

TEST_F(MaterialBindingsTest, PropertyIDsAreTheInternedNamesAndStayTheSame)
{
    ScriptingArguments name;
    name.AddString("_QueltScriptedName");
    const std::string first = Result("PropertyIDs", name);
    EXPECT_EQ(first, Result("PropertyIDs", name)) << "a second script call gives the same ID";
    // IDs depend on which names were interned before, so the expected text is built from the
    // native index and not from a fixed number.
    const int id = FastPropertyName("_QueltScriptedName").index;
    EXPECT_EQ(first, std::to_string(id) + ",True,True,-1");
}

TEST_F(MaterialBindingsTest, ColourTextureAndVectorRoundTripThroughNameIDs)
{
    Material* material = MakeMaterial(PropertiesShader());
    TestTexture* texture = MakeTexture(*this, TextureID(7));
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(material));
    arguments.AddObject(Wrapper(texture));
    EXPECT_EQ(Result("RoundTripsByID", arguments), "0.25,0.5,0.75,1|1,0,0.5,0.25|1,2,3,4|True,True|0.75,True");
    const ColorRGBAf color = material->GetColor(FastPropertyName("_Color"));
    EXPECT_EQ(color.b, 0.5f);
    EXPECT_EQ(color.a, 0.25f);
    // _Wind is not among the shader's declared properties, so this also shows that the material
    // keeps values for undeclared names. The script's 1,2,3,4 puts 3 in the third float, which a
    // colour calls b.
    EXPECT_EQ(material->GetColor(FastPropertyName("_Wind")).b, 3.0f) << "a vector is stored as four floats";
    // The slot is empty again once the script returns, so destroying the texture below leaves no
    // pointer to it in the material.
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), nullptr);
    DestroySingleObject(texture);
}

TEST_F(MaterialBindingsTest, GlobalPropertiesReachTheSharedPassContextAndTheOldCallsDoNothing)
{
    TestTexture* texture = MakeTexture(*this, TextureID(11));
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(texture));
    EXPECT_EQ(Result("Globals", arguments), "ok");
    const ShaderPropertySheet& sheet = g_SharedPassContext->properties;
    EXPECT_EQ(SheetValue<float>(sheet, "_QueltGlobalF", kShaderPropFloat), 3.5f) << "tex-gen mode left it alone";
    // A global colour is stored as a vector, hence the vector type in the lookup and y for its
    // green part.
    EXPECT_EQ(SheetValue<Vector4f>(sheet, "_QueltGlobalC", kShaderPropVector).y, 0.25f);
    EXPECT_EQ(SheetValue<Vector4f>(sheet, "_QueltGlobalV", kShaderPropVector).w, 4.0f);
    EXPECT_EQ(SheetValue<Matrix4x4f>(sheet, "_QueltGlobalM", kShaderPropMatrix).Get(0, 3), 9.0f);
    // The sheet holds a texture binding and not the object, so the ID given to MakeTexture is what
    // can be compared.
    EXPECT_EQ(SheetValue<ShaderPropertyTexture>(sheet, "_QueltGlobalT", kShaderPropTexture).binding.textureID,
              TextureID(11));
    DestroySingleObject(texture);
}

TEST_F(MaterialBindingsTest, ShaderQueueAndBatchingComeFromTheParsedShader)
{
    EXPECT_EQ(Call("ShaderQueue", {PropertiesShader()}), "3000,False");
    Shader* noBatching = MakeShader("Shader \"Test/NoBatch\" { SubShader { Tags { \"DisableBatching\" = "
                                    "\"True\" } Pass { " +
                                    ShaderProgramsForTests() + " } } }");
    // Without a Queue tag the shader falls into the default geometry queue, 2000. The tag that
    // disables batching gives the True.
    EXPECT_EQ(Call("ShaderQueue", {noBatching}), "2000,True");
}

// Null and destroyed materials, and null shaders or sources where the
// calls need them, raise the empty null reference; none crashes.
TEST_F(MaterialBindingsTest, MisuseRaisesTheNullReferenceAndCopyFromNullIsLogged)
{
    // Nearly every call below raises, so the whole test is skipped and not just its tail.
    QUELT_SKIP_SCRIPT_RAISES();
    Material* doomed = MakeMaterial(PropertiesShader());
    ScriptingObjectPtr stale = Wrapper(doomed);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), doomed));
    DestroySingleObject(doomed);
    // Each string selects one operation inside the script's Misuse method, which returns the name
    // of the exception it caught, or "none".
    const char* cases[] = {"NewWithNullShader",
                           "NewWithNullMaterial",
                           "LerpNullStart",
                           "color",
                           "SetColor",
                           "mainTexture",
                           "SetVector",
                           "GetFloat",
                           "SetMatrix",
                           "HasProperty",
                           "SetTextureOffset",
                           "GetTextureScale",
                           "shader",
                           "renderQueue",
                           "shaderKeywords",
                           "GetTag"};
    // The 16 operations run once with a wrapper whose material is destroyed and once with a plain
    // null, 32 calls in all, because the two reach the native side differently.
    for (ScriptingObjectPtr self : {stale, ScriptingObjectPtr(nullptr)})
        for (const char* which : cases)
        {
            ScriptingArguments arguments;
            arguments.AddObject(self);
            arguments.AddString(which);
            EXPECT_EQ(Result("Misuse", arguments), "System.NullReferenceException") << which;
        }

    // A script-made collection has its native object: a variant without a
    // shader is refused quietly.
    ScriptingArguments collection;
    collection.AddObject(stale);
    collection.AddString("NewCollection");
    EXPECT_EQ(Result("Misuse", collection), "none");

    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(stale);
    EXPECT_EQ(Result("CopyFromNull", arguments), "none") << "the source is looked at first";
    EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
}

TEST_F(MaterialBindingsTest, CheckingAVariantDoesNothing)
{
    LogCapture log;
    EXPECT_EQ(Call("CheckVariant", {PropertiesShader()}), "ok");
    // The check must not even warn, so any captured log line fails the test.
    EXPECT_EQ(log.Count(), 0u);
}

// Texts a script hands to new Material(string) go through the shader
// parser; broken ones give a material that draws with an unsupported
// shader, never a crash.
TEST_F(MaterialBindingsTest, BrokenShaderTextsGiveAMaterialWithAnUnsupportedShader)
{
    LogCapture log;
    const std::string deep = "Shader \"Scripted/Deep\" { SubShader { Pass { " + std::string(20000, '{') + " } } }";
    const std::string nul = std::string("Shader \"Scripted/\0Nul\" { SubShader { Pass { } } }", 46);
    // Among the texts are an empty one, a name whose quote is never closed, 20000 nested braces
    // that would exhaust a parser recursing without a limit, and a Properties block with no Shader
    // around it.
    for (const std::string& text : {std::string(), std::string("Shader \"Scripted/Open { SubShader { Pass {"), deep,
                                    nul, std::string("Properties { _Color (\"C\", Color) = (1,1,1,1) }")})
    {
        ScriptingArguments arguments;
        arguments.AddString(text.c_str());
        MonoObject* result = CallTestMethod("MaterialScripts", "FromText", arguments);
        ASSERT_NE(result, nullptr) << text.substr(0, 40);
        Material* material =
            Keep(dynamic_cast<Material*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(result))));
        ASSERT_NE(material, nullptr);
        Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr);
        // The error shader is shared by whoever needs a fallback, so this test must not take
        // charge of it. Any other shader was made for this text and is kept.
        if (shader != Shader::GetErrorShader())
            Keep(shader);
        EXPECT_FALSE(shader->IsSupported()) << text.substr(0, 40);
    }
}

// Warming up sets up every pass of the loaded shaders inside a frame of its
// own, or the caller's; the null device draws nothing.
TEST_F(MaterialBindingsTest, WarmupSetsUpEveryPassExceptOnTheNullDevice)
{
    // Warm-up works on loaded shaders, so at least one has to exist for the counter to move.
    PropertiesShader();
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool insideFrame;
        bool drawsPasses;
    } cases[] = {{kGfxRendererNull, false, false}, {kGfxRendererD3D11, false, true}, {kGfxRendererD3D11, true, true}};
    for (const Case& c : cases)
    {
        m_Device.SetRenderer(c.renderer);
        if (c.insideFrame)
            m_Device.BeginFrame();
        // The counter keeps growing across the cases, so each one compares against its own
        // starting value.
        const int before = m_Device.setPassCalls;
        EXPECT_EQ(Result("Warmup", ScriptingArguments()), "ok");
        EXPECT_EQ(m_Device.setPassCalls > before, c.drawsPasses) << c.renderer;
        EXPECT_EQ(m_Device.IsInsideFrame(), c.insideFrame) << "the frame it began is ended, the caller's kept";
        if (c.insideFrame)
            m_Device.EndFrame();
    }
    m_Device.SetRenderer(kGfxRendererD3D11);
}
