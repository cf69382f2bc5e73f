/*
 * Gives a test a scene that the runtime manager can load. Describe and DescribeProbes fill the
 * lightmap settings and write matching files into one temporary folder, then Refresh hands that
 * folder's path to the manager. Neither describing method calls the manager itself, so a test
 * describes first and refreshes afterwards. Hashes on both sides come from small seeds, which is
 * how a settings entry, its file and a later lookup agree. TearDown undoes what the fixture set on
 * the manager, which it obtains from a global getter and does not own.
 */
#pragma once
// A scene's lightmap settings, light probes and GI folder over the runtime
// manager, for the manager's tests: systems in 8 x 8 atlases, probe sets,
// and the files they load from. Test code only.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIFilesForTests.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace GISceneForTests
{
using namespace GIFilesForTests;

struct SystemSpec
{
    // Gives both hashes of the system: seed 3 makes MakeHash(3) its GUID and MakeHash(53) its data
    // hash. Seeds below 50 stay apart from the ranges used for probe sets (from 100) and atlases
    // (from 200).
    uint8_t seed;
    // May lie outside the described atlases, such as -1: the system is still listed and written,
    // but no atlas takes it as its first.
    int atlas;
    int offsetX;
    int offsetY;
    SystemFiles files;
};

class GIScene : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        ASSERT_TRUE(HasEnlightenRuntimeManager());
        m_Manager = GetEnlightenRuntimeManager();
        m_Settings = Make<LightmapSettings>();
        m_Settings->Reset();
        // The settings must be in the context before a test calls Refresh, which passes the
        // manager only a folder path.
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_Manager->SetProcessorCountForTests(4);
    }
    void TearDown() override
    {
        // SynchronousFrame leaves this mode on, so it is switched off here for whichever test uses
        // the manager next.
        m_Manager->SetSynchronousMode(false);
        m_Manager->Clear();
        m_Manager->UpdateScene("");
        // The slot is emptied before the base class tears down, so the context no longer names
        // this fixture's settings by then. The manager is updated once with the settings still
        // there and once without them.
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        m_Manager->UpdateScene("");
        ProducedObjectsTestBase::TearDown();
    }

    // Atlases of 8 x 8 texels; systems of 2 x 2 unless said otherwise.
    void Describe(const std::vector<SystemSpec>& systems, int atlases)
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        // A second call replaces the earlier description instead of adding to it.
        mapping.GetSystems().clear();
        mapping.GetSystemAtlases().clear();
        for (int a = 0; a < atlases; ++a)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 8;
            atlas.atlasHash = MakeHash(uint8_t(200 + a));
            // Minus one means that no system has claimed the atlas yet; the loop below relies on
            // it.
            atlas.firstSystemId = -1;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        for (const SystemSpec& spec : systems)
        {
            EnlightenSystemInformation system;
            system.atlasIndex = spec.atlas;
            system.atlasOffsetX = spec.offsetX;
            system.atlasOffsetY = spec.offsetY;
            system.inputSystemHash = Guid(spec.seed);
            system.radiositySystemHash = DataHash(spec.seed);
            // The list's size before the push is the index this system is about to get. Systems in
            // atlases 0, 0 and 1 give first ids 0 and 2; the second system finds atlas 0 already
            // claimed.
            if (spec.atlas >= 0 && spec.atlas < atlases &&
                mapping.GetSystemAtlases()[size_t(spec.atlas)].firstSystemId < 0)
                mapping.GetSystemAtlases()[size_t(spec.atlas)].firstSystemId = int(mapping.GetSystems().size());
            mapping.GetSystems().push_back(system);
            WriteSystem(m_Folder.Path(), DataHash(spec.seed), Guid(spec.seed), spec.files);
        }
    }
    // One probe set per entry of counts, its probes one after another; the
    // files hold fileCounts probes (counts when empty) of coefficient
    // (set + 1) * 0.25 + k * 0.01 for coefficient k.
    void DescribeProbes(const std::vector<int>& counts, std::vector<int> fileCounts = {})
    {
        // A list given by the caller needs at least as many entries as counts, since it is indexed
        // by set. Different numbers make a file disagree with the size its set declares.
        if (fileCounts.empty())
            fileCounts = counts;
        LightProbeData data;
        int first = 0;
        for (size_t s = 0; s < counts.size(); ++s)
        {
            ProbeSetIndex set;
            set.m_Hash = DataHash(uint8_t(100 + s));
            // Offsets are running totals: counts of 3 and 2 give offsets 0 and 3, and five probes
            // in all.
            set.m_Offset = first;
            set.m_Size = counts[s];
            data.m_ProbeSets.push_back(set);
            first += counts[s];
            WriteProbeSet(m_Folder.Path(), set.m_Hash, Guid(uint8_t(100 + s)), Coefficients(int(s), fileCounts[s]));
        }
        for (int i = 0; i < first; ++i)
            data.m_Positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        // Later calls refill the same probes object, so a test can change the data behind a
        // pointer that is already in use.
        if (m_Probes == nullptr)
            m_Probes = Make<LightProbes>();
        std::vector<SphericalHarmonicsL2> baked(static_cast<size_t>(first));
        for (SphericalHarmonicsL2& sh : baked)
            sh.SetZero();
        m_Probes->SetData(data, baked.data(), baked.size());
        m_Settings->SetLightProbes(m_Probes);
    }
    // Twelve floats a probe, the same for all probes of a set. Coefficient 2 of set 1 is 0.5 +
    // 0.02 = 0.52, so a value read back tells both its set and its coefficient.
    static std::vector<float> Coefficients(int set, int count)
    {
        std::vector<float> values(size_t(count) * 12);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(set + 1) * 0.25f + float(i % 12) * 0.01f;
        return values;
    }
    static Hash128 Guid(uint8_t seed) { return MakeHash(seed); }
    static Hash128 DataHash(uint8_t seed) { return MakeHash(uint8_t(seed + 50)); }

    void Refresh() { m_Manager->UpdateScene(m_Folder.Path().c_str()); }
    void SynchronousFrame()
    {
        m_Manager->SetSynchronousMode(true);
        m_Manager->Update();
    }
    // Null when the manager holds no texture set for the atlas. The slot is not range-checked.
    Texture2D* AtlasTexture(int atlas, int slot)
    {
        auto it = m_Manager->GetAtlasTextureSets().find(MakeHash(uint8_t(200 + atlas)));
        if (it == m_Manager->GetAtlasTextureSets().end())
            return nullptr;
        Object* object = Object::IDToPointer(it->second->textureIDs[slot]);
        return static_cast<Texture2D*>(object);
    }
    // Minus one means no texture set at all, which a test can tell from a set with no users.
    int UseCount(int atlas)
    {
        auto it = m_Manager->GetAtlasTextureSets().find(MakeHash(uint8_t(200 + atlas)));
        return it == m_Manager->GetAtlasTextureSets().end() ? -1 : it->second->useCount.load();
    }
    std::vector<uint8_t> Texel(Texture2D* texture, int x, int y)
    {
        // The 8 is the atlas width and the 4 the bytes of an RGBA32 texel, so this fits only
        // textures of that shape. Texel (2, 1) starts at byte (8 + 2) * 4 = 40.
        const uint8_t* pixels = texture->GetImageData(0) + (size_t(y) * 8 + size_t(x)) * 4;
        return std::vector<uint8_t>(pixels, pixels + 4);
    }

    TestFolder m_Folder;
    EnlightenRuntimeManager* m_Manager = nullptr;
    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
};
} // namespace GISceneForTests
