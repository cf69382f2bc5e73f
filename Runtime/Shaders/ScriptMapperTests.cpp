/*
 * Checks name lookup, hide flags, dependency recording and serialization of the shader map against
 * real shader assets made from small texts. The fixture puts a fresh mapper into the manager
 * context, because FindDependencyShader and shader parsing reach it there, and puts the previous
 * one back afterwards. Tests that need only the map itself use a NameToObjectMap of their own.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"

namespace
{
class ScriptMapperTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        m_Mapper = Make<ScriptMapper>();
        // Read before the new mapper takes the slot, or TearDown would have nothing to restore.
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // Without this, later tests would find this fixture's mapper in the context.
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        ShaderAssetTest::TearDown();
    }
    // Builds a shader that declares the given name. The name goes into the text unescaped, so it
    // must not contain a quote.
    Shader* Named(const char* name)
    {
        return MakeShader(std::string("Shader \"") + name + "\" { SubShader { Pass { " + ShaderProgramsForTests() +
                          " } } }");
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
};
} // namespace

// One shader is listed, and two old spellings reach it through different tables. A changed case or
// a trailing space matches neither, and "Legacy Shaders/Specular" fails because no such shader was
// added.
TEST_F(ScriptMapperTest, OldNamesFindTheirCurrentShaderByExactText)
{
    Shader* legacy = Named("Legacy Shaders/Diffuse");
    m_Mapper->AddShader(*legacy);
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        {"Legacy Shaders/Diffuse", true},
        {"Diffuse", true},
        {" Diffuse", true},
        {"diffuse", false},
        {"Diffuse ", false},
        {"Legacy Shaders/Specular", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Mapper->FindShader(c.name), c.found ? legacy : nullptr) << c.name;
}

// 78 is the 44 prefixed names plus the 34 pairs, counts held by the static_asserts beside the
// tables. The samples here come from both tables.
TEST_F(ScriptMapperTest, TheOldNameTableHasSeventyEightDistinctNames)
{
    const char* const samples[][2] = {
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };
    for (const auto& s : samples)
    {
        const char* current = MapOldShaderName(s[0]);
        ASSERT_NE(current, nullptr) << s[0];
        EXPECT_STREQ(current, s[1]);
    }
    EXPECT_EQ(MapOldShaderName("Legacy Shaders/Diffuse"), nullptr) << "one step only";
    EXPECT_EQ(MapOldShaderName("Standard"), nullptr);
}

// 61 is all five flags, 1 + 4 + 8 + 16 + 32. 29 lacks 32, so in the last case the second shader
// does not count as hidden and wins as the later one.
TEST_F(ScriptMapperTest, AmongSharedNamesTheLastShaderNotHiddenAnswers)
{
    const struct
    {
        int firstFlags, secondFlags;
        int answer; // 0 the first, 1 the second
    } cases[] = {
        {0, 61, 0}, {0, 0, 1}, {61, 0, 1}, {61, 61, 0}, {0, 29, 1}, // hiding needs all five flags
    };
    for (const auto& c : cases)
    {
        Shader* first = Named("Shared");
        Shader* second = Named("Shared");
        first->SetHideFlags(c.firstFlags);
        second->SetHideFlags(c.secondFlags);
        // A new map for each case, so shaders named "Shared" in earlier rounds cannot answer.
        NameToObjectMap map;
        map.Add("Shared", PPtr<Shader>(first));
        map.Add("Shared", PPtr<Shader>(second));
        EXPECT_EQ(map.Find("Shared"), c.answer == 0 ? first : second) << c.firstFlags << " " << c.secondFlags;
    }
}

TEST_F(ScriptMapperTest, AddingAShaderAgainMovesItAndADestroyedOneIsSkipped)
{
    Shader* shader = Named("Test/Moved");
    m_Mapper->AddBuiltinShader("Test/Old", PPtr<Shader>(shader));
    EXPECT_EQ(m_Mapper->FindShader("Test/Old"), shader);
    // The text declares "Test/Moved", so listing the shader by its declared name removes the
    // "Test/Old" entry.
    m_Mapper->AddShader(*shader);
    EXPECT_EQ(m_Mapper->FindShader("Test/Old"), nullptr);
    EXPECT_EQ(m_Mapper->FindShader("Test/Moved"), shader);
    EXPECT_EQ(m_Mapper->GetShaders().GetObjectToName().size(), 1u);

    Shader* gone = Named("Test/Gone");
    // Added after the live shader under the same name, so it would be the answer if it were not
    // destroyed below.
    m_Mapper->AddBuiltinShader("Test/Moved", PPtr<Shader>(gone));
    // Relies on the shader just made being the last entry in m_Objects; make nothing else between
    // the two steps.
    m_Objects.pop_back();
    DestroySingleObject(gone);
    EXPECT_EQ(m_Mapper->FindShader("Test/Moved"), shader) << "the next entry under the name answers";

    // A stored map may name an object of another class.
    Object* notAShader = Make<CGProgram>();
    // Built from a bare instance ID, which gets past the pointer type and leaves the class check
    // to the lookup.
    m_Mapper->AddBuiltinShader("Test/Wrong", PPtr<Shader>(notAShader->GetInstanceID()));
    EXPECT_EQ(m_Mapper->FindShader("Test/Wrong"), nullptr);
}

// The baked lookups run while the mapper is still empty, so a hit can come only from the list.
TEST_F(ScriptMapperTest, DependenciesComeFromTheListWhenBakedAndAreRecordedOnceOtherwise)
{
    Shader* legacy = Named("Legacy Shaders/Diffuse");
    Shader* other = Named("Test/Other");
    ShaderLang::ShaderDependencyList baked = {other->GetInstanceID(), legacy->GetInstanceID()};
    EXPECT_EQ(FindDependencyShader("Diffuse", &baked, true), legacy);
    EXPECT_EQ(FindDependencyShader("Test/Missing", &baked, true), nullptr);
    EXPECT_EQ(baked.size(), 2u) << "a baked list never grows";

    m_Mapper->AddShader(*legacy);
    ShaderLang::ShaderDependencyList found;
    EXPECT_EQ(FindDependencyShader("Diffuse", &found, false), legacy);
    EXPECT_EQ(FindDependencyShader("Legacy Shaders/Diffuse", &found, false), legacy);
    // Two lookups, by the old and the current name, leave one entry.
    EXPECT_EQ(found, ShaderLang::ShaderDependencyList{legacy->GetInstanceID()});
    EXPECT_EQ(FindDependencyShader("Test/Other", &found, false), nullptr) << "not in the map";
}

// Parsing the user's text is enough to look up its fallback and record it as a dependency; the
// test makes no lookup itself.
TEST_F(ScriptMapperTest, AFallbackByNameResolvesThroughTheMapWhenTheShaderParses)
{
    Shader* target = Named("Test/Target");
    m_Mapper->AddShader(*target);
    Shader* user = MakeShader("Shader \"Test/User\" { SubShader { Pass { " + ShaderProgramsForTests() +
                              " } } Fallback \"Test/Target\" }");
    EXPECT_TRUE(user->IsSupported());
    EXPECT_EQ(user->GetDependencies(), ShaderLang::ShaderDependencyList{target->GetInstanceID()});
}

TEST_F(ScriptMapperTest, TheShaderMapIsLeftOutUnderItsFlagUnlessShadersPreload)
{
    m_Mapper->AddShader(*Named("Test/Stored"));
    const std::vector<uint8_t> full = WriteObjectBytes(*m_Mapper);
    const std::vector<uint8_t> skipped = WriteObjectBytes(*m_Mapper, ScriptMapper::kSkipShaderMapUnlessPreloading);
    // One byte for the bool and three of padding.
    EXPECT_EQ(skipped.size(), 4u) << "only the preload switch, aligned";
    m_Mapper->SetPreloadShaders(true);
    EXPECT_EQ(WriteObjectBytes(*m_Mapper, ScriptMapper::kSkipShaderMapUnlessPreloading).size(), full.size());

    ScriptMapper* copy = Make<ScriptMapper>();
    ReadObjectBytes(full, *copy);
    // Only m_ObjectToName is stored, so an entry here shows that Rebuild ran during the read.
    ASSERT_EQ(copy->GetShaders().GetNameToObject().size(), 1u) << "the name side is rebuilt after a read";
    EXPECT_EQ(copy->GetShaders().GetNameToObject().begin()->first, "Test/Stored");
}
