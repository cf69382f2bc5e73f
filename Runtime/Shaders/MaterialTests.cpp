/*
 * Checks Material against a counting test device: pass set-up and its cached lists, saved
 * properties in both byte orders, keywords, tags, shared data, creation paths and unloading. The
 * tests build small shaders from text, change a material through its setters or hand-made bytes,
 * then compare getters, written bytes or device counters. Saved values and runtime values are
 * checked apart, because a value can live in one and not in the other. Several tests change
 * process-wide state, such as the shared pass context, hide flags or the script's last SetPass, so
 * restoring it and keeping m_Objects accurate matter.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

#include <algorithm>
#include <cstring>

using Quelt::Material;
using ShaderLang::FastPropertyName;

namespace
{
class MaterialTest : public ShaderAssetTest
{
public:
    // Takes the object out of the fixture's list before a test destroys it, so no stale pointer
    // stays there. The object must be in the list, because erase needs an iterator to a real
    // element.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }

    // Many expected numbers below come from this text: colour (1, 0.5, 0.25, 1), glossiness 0.5, a
    // Transparent queue and a single pass. Changing a default here means changing those tests.
    // Each call makes a new shader under the same name.
    Shader* PropertiesShader()
    {
        return MakeShader("Shader \"Test/Props\" { Properties { _Color (\"C\", Color) = (1,0.5,0.25,1) "
                          "_Glossiness (\"G\", Float) = 0.5 _MainTex (\"T\", 2D) = \"white\" {} } "
                          "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { " +
                          ShaderProgramsForTests() + " } } }");
    }
};
} // namespace

TEST_F(MaterialTest, OnADirectDeviceEverySetUpAppliesThePassAndNothingIsListed)
{
    Material* material = MakeMaterial(PropertiesShader());
    ShaderPassContext& context = *g_SharedPassContext;
    const ChannelAssigns* first = material->SetPassSlow(0, context);
    // The same pass with the same context still reaches the device again, hence two calls, while
    // the returned channels are the same pointer both times.
    const ChannelAssigns* second = material->SetPassSlow(0, context);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_Device.setPassCalls, 2);
    EXPECT_EQ(m_Device.liveLists, 0);
    // With no list recorded there is nothing to reset later, so the material stays out of the
    // global registry.
    EXPECT_FALSE(material->IsInAllCachedMaterials());
}

namespace
{
// A material's stored form by hand up to its saved properties, with one
// float section of the given entries and one colour.
std::vector<uint8_t> StoredMaterial(const std::vector<std::pair<std::string, float>>& floats,
                                    const std::string& colorName, bool big = false)
{
    // The writes below must follow the order in which a material reads its fields, since the
    // stream carries no field names. The flag selects big-endian output, so one builder serves
    // both byte orders.
    StoredBytes bytes(big);
    bytes.Str("stored");
    bytes.I32(0); // no shader
    bytes.I64(0);
    bytes.Str("");
    bytes.U32(5);
    bytes.I32(-1);
    bytes.U32(0); // no tags
    bytes.U32(0); // no textures
    // The count goes before the entries and includes repeated names, which lets a test store the
    // same name twice.
    bytes.U32(uint32_t(floats.size()));
    for (const auto& f : floats)
    {
        bytes.Str(f.first);
        bytes.F32(f.second);
    }
    // An empty colour name still writes a count of 0, so the colour section is present but has no
    // entries.
    bytes.U32(colorName.empty() ? 0 : 1);
    if (!colorName.empty())
    {
        bytes.Str(colorName);
        // Red is 0.5 here but 1 in the shader's default, so red tells a stored colour from a
        // default one.
        for (float c : {0.5f, 0.5f, 0.5f, 1.0f})
            bytes.F32(c);
    }
    return bytes.data;
}

// Gives the offset of the first match, or npos when the text is missing. As npos is the largest
// size_t, a missing left operand makes an EXPECT_LT on two offsets fail.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}
} // namespace

TEST_F(MaterialTest, AMaterialNamingOneColourGainsEveryOtherPropertyOfItsShader)
{
    Shader* shader = PropertiesShader();
    Material* material = Make<Material>();
    // The stored shader reference is 0 and only _Color is saved, so the float and the texture
    // checked below can come only from the shader set next.
    ReadObjectBytes(StoredMaterial({}, "_Color"), *material);
    material->SetShader(shader);
    material->AwakeFromLoad(kAwakeDefault);
    const QueltPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    // A default overwriting the saved entry would give 1 here.
    EXPECT_EQ(saved.m_Colors.begin()->second.r, 0.5f) << "the stored colour stays";
    ASSERT_EQ(saved.m_Floats.count(FastPropertyName("_Glossiness")), 1u);
    EXPECT_EQ(saved.m_Floats.at(FastPropertyName("_Glossiness")), 0.5f);
    ASSERT_EQ(saved.m_TexEnvs.count(FastPropertyName("_MainTex")), 1u);
    // The shader text gives no placement for _MainTex, so the scale is expected to be 1.
    EXPECT_EQ(saved.m_TexEnvs.at(FastPropertyName("_MainTex")).m_Scale.x, 1.0f);
    EXPECT_EQ(material->GetColor(FastPropertyName("_Color")).g, 0.5f);
}

TEST_F(MaterialTest, ARepeatedSavedNameKeepsItsFirstValueAndUndeclaredOnesStaySaved)
{
    Shader* shader = PropertiesShader();
    // The rule for repeated names has to hold in either byte order, so the whole case runs once
    // for each.
    for (bool big : {false, true})
    {
        Material* material = Make<Material>();
        const std::vector<uint8_t> bytes =
            StoredMaterial({{"_Glossiness", 0.25f}, {"_Glossiness", 0.75f}, {"_NotDeclared", 3.0f}}, "", big);
        // Byte order is a template argument, fixed at compile time, so the loop's runtime flag
        // needs a branch.
        if (big)
            ReadObjectBytes<true>(bytes, *material);
        else
            ReadObjectBytes<false>(bytes, *material);
        material->SetShader(shader);
        // 0.25 is stored before 0.75 under the same name, and the first one is kept.
        EXPECT_EQ(material->GetFloat(FastPropertyName("_Glossiness")), 0.25f) << big;
        // The saved map holds the undeclared float, while ApplyToPropertySheet skips names the
        // shader's sheet lacks. The value therefore survives in the file without becoming a
        // property.
        EXPECT_EQ(material->GetSavedProperties().m_Floats.at(FastPropertyName("_NotDeclared")), 3.0f) << big;
        EXPECT_FALSE(material->HasProperty(FastPropertyName("_NotDeclared"))) << "never reaches the sheet";
    }
}

TEST_F(MaterialTest, SavedPropertiesAndTagsAreWrittenInNameTextOrder)
{
    // Interned in the opposite order of their text.
    const FastPropertyName zeta("_OrderZeta"), alpha("_OrderAlpha");
    Material* first = MakeMaterial(nullptr);
    Material* second = MakeMaterial(nullptr);
    // The two materials get the same entries in opposite orders, for floats and for tags. Equal
    // bytes then show that insertion order does not reach the file.
    first->GetSavedProperties().m_Floats[zeta] = 1.0f;
    first->GetSavedProperties().m_Floats[alpha] = 2.0f;
    first->SetOverrideTag("TagZ", "b");
    first->SetOverrideTag("TagA", "a");
    second->GetSavedProperties().m_Floats[alpha] = 2.0f;
    second->GetSavedProperties().m_Floats[zeta] = 1.0f;
    second->SetOverrideTag("TagA", "a");
    second->SetOverrideTag("TagZ", "b");
    const std::vector<uint8_t> a = WriteObjectBytes(*first);
    const std::vector<uint8_t> b = WriteObjectBytes(*second);
    EXPECT_EQ(a, b);
    // Equal bytes alone would also pass if both were written in id order, so the text order is
    // checked separately.
    EXPECT_LT(Find(a, "_OrderAlpha"), Find(a, "_OrderZeta"));
    EXPECT_LT(Find(a, "TagA"), Find(a, "TagZ"));

    // Reading the bytes back shows that sorting keeps every value with its own name.
    Material* copy = Make<Material>();
    ReadObjectBytes(a, *copy);
    EXPECT_EQ(copy->GetTag("TagZ", false, "none"), "b");
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.at(zeta), 1.0f);
}

TEST_F(MaterialTest, WrittenMaterialsReadBackThroughEveryReader)
{
    Shader* shader = PropertiesShader();
    Material* material = MakeMaterial(shader);
    material->SetName("written");
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    material->EnableKeyword("MY_ON");
    material->SetCustomRenderQueue(2450);
    // The same material is written in both byte orders. The little-endian bytes serve two readers:
    // the plain one and the one guided by the type tree.
    const std::vector<uint8_t> little = WriteObjectBytes<false>(*material);
    const std::vector<uint8_t> big = WriteObjectBytes<true>(*material);
    // Running the material's transfer through a proxy fills the tree with its field layout and
    // version. The tree must be complete before the tolerant read below uses it.
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, material, int(sizeof(Material)));
    material->VirtualRedirectTransfer(proxy);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);

    auto check = [&](Material& copy, const char* kind)
    {
        // The copy is woken before its getters are asked, so the runtime values have been set up
        // from what was read.
        copy.AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(copy.GetShader(), shader) << kind;
        // Exact float comparison is right here, because the stored bits should come back
        // unchanged.
        EXPECT_EQ(copy.GetColor(FastPropertyName("_Color")).b, 0.3f) << kind;
        EXPECT_EQ(copy.GetShaderKeywords(), "MY_ON") << kind;
        EXPECT_TRUE(copy.IsKeywordEnabled("MY_ON")) << kind;
        EXPECT_EQ(copy.GetCustomRenderQueue(), 2450) << kind;
        EXPECT_TRUE(copy.GetSavedProperties() == material->GetSavedProperties()) << kind;
    };
    Material* a = Make<Material>();
    ReadObjectBytes<false>(little, *a);
    check(*a, "streamed");
    Material* b = Make<Material>();
    ReadObjectBytes<true>(big, *b);
    check(*b, "swapped");
    Material* c = Make<Material>();
    // Pairs the tree with the little-endian bytes.
    ReadObjectBytesTolerantly(tree, little, *c);
    check(*c, "type tree");
}

TEST_F(MaterialTest, KeywordChangesRewriteTheSortedTextAndOnlyRealChangesDirtyTheHashes)
{
    Material* material = MakeMaterial(PropertiesShader());
    material->EnableKeyword("KW_B");
    material->EnableKeyword("KW_A");
    // KW_B was enabled first, so insertion order would give the reverse text.
    EXPECT_EQ(material->GetShaderKeywords(), "KW_A KW_B");
    // Brings the hashes up to date so the dirty bit starts clear. Without this, the earlier
    // keyword changes would hide what the next call does.
    material->UpdateHashesIfNeeded();
    // KW_A is already on, so this changes nothing and must leave the bit clear; switching KW_B off
    // is a real change and sets it.
    material->EnableKeyword("KW_A");
    EXPECT_FALSE(material->GetSharedMaterialData().Has(SharedMaterialData::kHashesDirty));
    material->DisableKeyword("KW_B");
    EXPECT_TRUE(material->GetSharedMaterialData().Has(SharedMaterialData::kHashesDirty));
    EXPECT_EQ(material->GetShaderKeywords(), "KW_A");
}

TEST_F(MaterialTest, RuntimeOnlyValuesAreLostOnLoadAndSavedTexturesWinTheGetter)
{
    Material* material = MakeMaterial(PropertiesShader());
    // The shader does not declare _Extra, so the value goes to the runtime sheet and not to the
    // saved maps.
    material->SetFloat(FastPropertyName("_Extra"), 7.0f);
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Extra")), 7.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(FastPropertyName("_Extra")), 0u);
    // Loading sets the runtime values up again from the saved ones. _Extra was not saved, so its
    // getter falls back to 0.
    material->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Extra")), 0.0f);
    // A matrix nobody set reads as identity, not zero; memcmp compares all of its bytes at once.
    const Matrix4x4f none = material->GetMatrix(FastPropertyName("_None"));
    EXPECT_EQ(std::memcmp(&none, &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
    // Scale is in x and y and offset in z and w, so an untouched texture gives (1, 1, 0, 0).
    const Vector4f st = material->GetTextureScaleAndOffset(FastPropertyName("_MainTex"));
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.z, 0.0f);
}

TEST_F(MaterialTest, ShaderQueueTagsAndTheErrorShader)
{
    Material* material = MakeMaterial(nullptr);
    // Without a shader the material reports errors, yet its getters hand out the error shader, so
    // callers still get a usable shader and pass count.
    EXPECT_TRUE(material->ShaderHasErrors());
    EXPECT_EQ(material->GetShader(), m_ErrorShader);
    EXPECT_EQ(material->GetPassCount(), 1) << "the error shader's passes";
    material->SetShader(PropertiesShader());
    // No custom queue was set, so the number comes from the shader's Transparent tag.
    EXPECT_EQ(material->GetCustomRenderQueue(), 3000);
    EXPECT_FALSE(material->ShaderHasErrors());

    const int queue = ShaderLang::GetShaderTagID("Queue");
    EXPECT_EQ(material->GetTag("Queue", false, ""), "Transparent");
    // An override hides the shader's own tag without changing the shader. Setting it to an empty
    // string removes the override, which shows as -1, and the shader's value is visible again.
    material->SetOverrideTag("Queue", "Overlay");
    EXPECT_EQ(material->GetTag("Queue", false, ""), "Overlay");
    EXPECT_NE(material->GetOverrideTag(queue), -1);
    material->SetOverrideTag("Queue", "");
    EXPECT_EQ(material->GetOverrideTag(queue), -1);
    EXPECT_EQ(material->GetTag("Queue", false, ""), "Transparent");
}

TEST_F(MaterialTest, AnAcquiredBlockKeepsItsValuesWhileTheMaterialChanges)
{
    Material* material = MakeMaterial(PropertiesShader());
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    // One reference belongs to the material and one to this test.
    EXPECT_EQ(held->GetRefCount(), 2);
    // The block is shared at this point, so the setter must move the material to its own copy
    // before writing. The old block keeps 0.5 and loses the material's reference, which leaves a
    // count of 1.
    material->SetFloat(FastPropertyName("_Glossiness"), 0.9f);
    EXPECT_NE(&material->GetSharedMaterialData(), held);
    const int index = held->properties.FindPropertyIndex(FastPropertyName("_Glossiness"), kShaderPropFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(held->properties.GetFloatByIndex(index), 0.5f);
    EXPECT_EQ(held->GetRefCount(), 1);
    // Gives up the last reference, so held must not be used after this line. The material reads
    // from its new block.
    held->Release();
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Glossiness")), 0.9f);
}

TEST_F(MaterialTest, EqualMaterialsHaveEqualChecksums)
{
    Shader* shader = PropertiesShader();
    Material* a = MakeMaterial(shader);
    Material* b = MakeMaterial(shader);
    a->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    b->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    // These are two separate objects with equal content, so the checksum cannot depend on which
    // object it is taken from.
    EXPECT_EQ(a->ComputeCRC(), b->ComputeCRC());
    b->EnableKeyword("KW_A");
    EXPECT_NE(a->ComputeCRC(), b->ComputeCRC());
}

TEST_F(MaterialTest, PassCachesHoldFourKeywordSetsAndDropTheLeastRecentlyUsed)
{
    // Makes the device record lists, unlike the direct device of the first test, so set-ups can be
    // replayed from a cache.
    m_Device.records = true;
    Material* material = MakeMaterial(PropertiesShader());
    ShaderPassContext& context = *g_SharedPassContext;
    // The context is shared by the whole process and the lambda overwrites its keywords, so they
    // are put back at the end.
    const ShaderKeywordSet saved = context.keywords;
    ShaderLang::Pass* pass = material->GetShader()->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    // Each call sets up the same pass with exactly one keyword on, so each number stands for a
    // separate keyword set.
    auto setUpWith = [&](int keyword)
    {
        context.keywords = ShaderKeywordSet();
        context.keywords.Enable(keyword);
        return material->SetPassFast(pass, context, material->GetShader(), 0);
    };
    const ChannelAssigns* channels = setUpWith(1);
    // Sets 1 to 5 are all new, giving 5 recordings. The cache holds 4, so the fifth pushes out set
    // 1.
    for (int set = 2; set <= 5; ++set)
        EXPECT_EQ(setUpWith(set), channels);
    EXPECT_EQ(m_Device.recordings, 5);
    EXPECT_EQ(m_Device.liveLists, 4) << "the first set's list went";
    EXPECT_TRUE(material->IsInAllCachedMaterials());

    // A replay also makes set 2 the most recently used. From oldest to newest the cache is now 3,
    // 4, 5, 2.
    setUpWith(2);
    EXPECT_EQ(m_Device.recordings, 5) << "set 2 replays";
    EXPECT_EQ(m_Device.listCalls, 1);
    // Set 6 pushes out set 3, so asking for set 3 records again and pushes out set 4. Set 2 is
    // still cached, so the next call for it records nothing.
    setUpWith(6);
    setUpWith(3);
    EXPECT_EQ(m_Device.recordings, 7) << "the sixth set evicted set 3";
    setUpWith(2);
    EXPECT_EQ(m_Device.recordings, 7);
    EXPECT_EQ(context.keywords.IsEnabled(2), true) << "the caller's keywords come back";

    // Changing a property leaves the four old lists in place for now. The next set-up drops them
    // and records one new list, so recordings go to 8 and live lists to 1.
    material->SetFloat(FastPropertyName("_Glossiness"), 0.1f);
    EXPECT_EQ(material->FindPassCache(pass)->GetValidCount(), 4) << "invalidated at the next set-up";
    setUpWith(2);
    EXPECT_EQ(m_Device.recordings, 8);
    EXPECT_EQ(m_Device.liveLists, 1);
    // Ten set-ups ran in all: 8 recorded and 2 replayed, both for set 2. The counter includes
    // replays.
    EXPECT_EQ(m_Device.setPassCalls, 10);

    // Frees the remaining list and takes the material out of the registry.
    Material::ResetAllMaterialsCachedPasses();
    EXPECT_EQ(m_Device.liveLists, 0);
    EXPECT_FALSE(material->IsInAllCachedMaterials());
    context.keywords = saved;
}

TEST_F(MaterialTest, CreationPathsCarryNamesSettingsAndOwners)
{
    Shader* shader = PropertiesShader();
    // A material made from a shader takes the shader's name.
    Material* source = Keep(Material::CreateMaterial(*shader, 0));
    EXPECT_STREQ(source->GetName(), "Test/Props");
    EXPECT_EQ(source->GetShader(), shader);
    source->SetCustomRenderQueue(2100);
    source->EnableKeyword("KW_C");
    source->SetOverrideTag("RenderType", "Cutout");

    // Copying from a material carries its own settings too: the queue, the keywords and the tag
    // overrides.
    Material* copy = Keep(Material::CreateMaterial(*source, 0));
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2100);
    EXPECT_EQ(copy->GetShaderKeywords(), "KW_C");
    EXPECT_EQ(copy->GetTag("RenderType", false, ""), "Cutout");

    // Shaders stand in as owners only because an owner can be any Object; nothing here uses them
    // as shaders.
    Object* owner = Make<Shader>();
    Object* otherOwner = Make<Shader>();
    Material* instance = Keep(Material::GetInstantiatedMaterial(source, owner, true));
    EXPECT_STREQ(instance->GetName(), "Test/Props (Instance)");
    // Asking again with the same owner returns the same instance. Another owner gets a new one,
    // whose name has the suffix twice because it was copied from the first instance.
    EXPECT_EQ(Material::GetInstantiatedMaterial(instance, owner, true), instance);
    EXPECT_TRUE(instance->GetSharedMaterialData().Has(SharedMaterialData::kBuilt)) << "drawn at once";
    Material* again = Keep(Material::GetInstantiatedMaterial(instance, otherOwner, true));
    EXPECT_STREQ(again->GetName(), "Test/Props (Instance) (Instance)");

    const std::string text = "Shader \"Test/FromText\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }";
    Material* fromText = Keep(Material::CreateMaterialFromString(QueltStr(text.c_str()), 0));
    EXPECT_STREQ(fromText->GetName(), "Test/FromText");
    // The text produced a shader as well as a material, so it needs its own Keep.
    Keep<Object>(fromText->GetShader());
}

TEST_F(MaterialTest, DefaultMaterialsAreMadeOnceHiddenAndFallBackOnTheErrorShader)
{
    Material* diffuse = Material::GetDefaultDiffuseMaterial();
    // The second call must return the same object rather than make another.
    EXPECT_EQ(Material::GetDefaultDiffuseMaterial(), diffuse);
    EXPECT_EQ(diffuse->GetShader(), m_ErrorShader) << "no shader is named Standard";
    EXPECT_EQ(diffuse->GetHideFlags(), 61);
    Material* plain = Material::GetDefault();
    EXPECT_EQ(plain->GetHideFlags(), 61);
    EXPECT_EQ(Material::GetDefault(), plain);
    Keep(diffuse);
    Keep(plain);
}

#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Textures/Texture2D.h"

#include <map>

// Unloading unused assets keeps what a kept material names: its shader and
// its saved textures, and nothing else.
TEST_F(MaterialTest, UnloadingKeepsAKeptMaterialsShaderAndSavedTextures)
{
    Shader* shader = PropertiesShader();
    Material* material = MakeMaterial(shader);
    // Both textures are made alike; only the first is named by the material, so only that
    // reference can save it. The two shaders differ in the same way.
    Texture2D* named = Make<Texture2D>();
    Texture2D* loose = Make<Texture2D>();
    Shader* looseShader = PropertiesShader();
    material->SetTexture(FastPropertyName("_MainTex"), named);
    ASSERT_EQ(material->GetTexture(FastPropertyName("_MainTex")), named);

    // Everything else is kept by hide flag 32 for the run, then restored.
    const int candidates[] = {shader->GetInstanceID(), named->GetInstanceID(), loose->GetInstanceID(),
                              looseShader->GetInstanceID()};
    // Remembers the original flags by instance ID, because a pointer could be stale after the
    // collection.
    std::map<int, int> flags;
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    // The material is not a candidate, so it gets the flag and is kept. The four candidates must
    // survive or go by their references alone.
    for (int id : ids)
        if (std::find(std::begin(candidates), std::end(candidates), id) == std::end(candidates))
        {
            Object* object = Object::IDToPointer(id);
            flags[id] = object->GetHideFlags();
            object->SetHideFlags(object->GetHideFlags() | 32);
        }
    // These IDs are read now because both objects should be destroyed by the collection, after
    // which their pointers must not be followed.
    const int looseID = loose->GetInstanceID(), looseShaderID = looseShader->GetInstanceID();
    // Captures what the collection prints and throws it away, keeping the test output short.
    testing::internal::CaptureStdout();
    CollectUnusedAssets(false);
    testing::internal::GetCapturedStdout();
    for (const auto& [id, hideFlags] : flags)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(hideFlags);
    // The fixture must not keep pointers to the two destroyed objects. The comparison uses only
    // the pointer values and does not touch the objects.
    m_Objects.erase(
        std::remove_if(m_Objects.begin(), m_Objects.end(), [&](Object* o) { return o == loose || o == looseShader; }),
        m_Objects.end());

    EXPECT_EQ(Object::IDToPointer(shader->GetInstanceID()), shader);
    EXPECT_EQ(Object::IDToPointer(named->GetInstanceID()), named);
    EXPECT_EQ(Object::IDToPointer(looseID), nullptr);
    EXPECT_EQ(Object::IDToPointer(looseShaderID), nullptr);
}

#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Tests/Support/LogCapture.h"

#include <functional>

// A script's SetPass is remembered with the channels it returned; the
// channels go when the shader's runtime form does, the shader stays named.
TEST_F(MaterialTest, TheScriptsLastSetPassIsDroppedWithItsShadersRuntimeForm)
{
    // Each case ends a shader's runtime form in a different way, and the same checks run after all
    // of them.
    struct Case
    {
        const char* what;
        std::function<void(MaterialTest&, Shader&)> destroyForm;
    } cases[] = {
        {"a new text",
         [](MaterialTest&, Shader& s) { s.SetScript(QueltStr("Shader \"Test/Other\" { SubShader { Pass { } } }")); }},
        {"set to default at the end of the frame",
         [](MaterialTest&, Shader& s)
         {
             // Queuing the shader does not finish the job; the pending list has to be processed
             // for the change to take effect.
             Shader::AddPendingSetToDefault(&s);
             Shader::ProcessPendingShaders();
         }},
        {"destruction",
         [](MaterialTest& test, Shader& s)
         {
             // Forget comes first, while the shader is still alive and listed.
             test.Forget(&s);
             DestroySingleObject(&s);
         }},
    };
    for (const Case& c : cases)
    {
        Shader* shader = PropertiesShader();
        Material* material = MakeMaterial(shader);
        Material* other = MakeMaterial(PropertiesShader());
        ASSERT_TRUE(material->SetPass(0));
        // A reference, not a copy, so later checks see what the destruction changed.
        ScriptingSetPassState& state = GetScriptingSetPassState();
        EXPECT_EQ(state.shader.GetInstanceID(), shader->GetInstanceID()) << c.what;
        EXPECT_NE(state.channels, nullptr) << c.what;

        // Another shader's form going leaves the state alone.
        other->GetShader()->SetScript(QueltStr("Shader \"Test/Third\" { SubShader { Pass { } } }"));
        EXPECT_NE(state.channels, nullptr) << c.what;

        // Read before the form goes, because in the destruction case the shader itself is gone
        // afterwards.
        const int shaderID = shader->GetInstanceID();
        c.destroyForm(*this, *shader);
        EXPECT_EQ(state.channels, nullptr) << c.what;
        // The state names the shader by ID, which can still be compared when the object no longer
        // exists.
        EXPECT_EQ(state.shader.GetInstanceID(), shaderID) << c.what;
    }
    // An out-of-range pass is refused and records nothing.
    Material* material = MakeMaterial(PropertiesShader());
    LogCapture log;
    // The shader has a single pass, so 0 is the only valid index and 1 is just past the end.
    EXPECT_FALSE(material->SetPass(1));
    EXPECT_TRUE(log.Contains("Trying to access pass 1, but material '' subshader (0) has only 1 valid passes."));
    // The refused call must not have put this material's shader into the state.
    EXPECT_NE(GetScriptingSetPassState().shader.GetInstanceID(), material->GetShader()->GetInstanceID());
}
