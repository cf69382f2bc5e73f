/*
 * Feeds hand-built bytes to SceneSettings and watches, through a counting occlusion module and two
 * hooks, which tomes are made, deleted and reported. The fixture installs the module and hooks
 * globally for each test; the module is a member and so starts with zero counts, while the hook
 * globals are reset in SetUp.
 */
#include "Runtime/Lighting/SceneSettings.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Rendering/IUmbraStubForTests.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// The tests' occlusion module keeps each block as it was given; a tome is
// its block.
class FakeUmbra : public IUmbraStub
{
public:
    OcclusionTome* CreateTome(const uint8_t* bytes, size_t size) override
    {
        ++created;
        std::vector<uint8_t>* block = new std::vector<uint8_t>(bytes, bytes + size);
        // The tome's address is that of the block's first byte, so reading a tome as plain bytes
        // yields the block. This needs a non-empty block, which ReplaceTome ensures.
        OcclusionTome* tome = reinterpret_cast<OcclusionTome*>(block->data());
        m_Blocks[tome] = block;
        return tome;
    }
    void DeleteTome(OcclusionTome* tome) override
    {
        ++deleted;
        delete m_Blocks[tome];
        m_Blocks.erase(tome);
    }
    // A tome that was never made here, or was already deleted, makes at() throw instead of
    // returning a made-up size.
    size_t GetTomeSize(const OcclusionTome* tome) override { return m_Blocks.at(tome)->size(); }
    std::vector<uint8_t> Bytes(const OcclusionTome* tome) const { return *m_Blocks.at(tome); }
    int created = 0, deleted = 0;

private:
    std::map<const OcclusionTome*, std::vector<uint8_t>*> m_Blocks;
};

// The hooks are plain function pointers, so what they record and return has to be global.
int gMarked = 0;
const OcclusionTome* gCurrent = nullptr;
void Mark()
{
    ++gMarked;
}
const OcclusionTome* Current()
{
    return gCurrent;
}

// Writes a byte count, the block, padding, then two renderer references (11 and 12) and one portal
// reference (21). A seven-byte block makes the padding matter.
std::vector<uint8_t> StoredSceneSettings(bool big, const std::vector<uint8_t>& block)
{
    StoredBytes b(big);
    b.U32(uint32_t(block.size()));
    for (uint8_t byte : block)
        b.Byte(byte);
    b.Align();
    b.U32(2);
    b.I32(11);
    b.I64(0);
    b.I32(12);
    b.I64(0);
    b.U32(1);
    b.I32(21);
    b.I64(0);
    return b.data;
}

// An older form without the block.
struct StoredWithoutBlock
{
    dynamic_array<PPtr<RendererReference>> objects{kMemTempAlloc};
    static const char* GetTypeString() { return "SceneSettings"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(objects, "m_PVSObjectsArray"); }
};

class SceneSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        SetIUmbra(&m_Umbra);
        OcclusionDataHooks hooks;
        hooks.markOcclusionDataChanged = &Mark;
        hooks.currentTome = &Current;
        SetOcclusionDataHooks(hooks);
        gMarked = 0;
        gCurrent = nullptr;
    }
    void TearDown() override
    {
        // The base goes first, while the module is still installed, so settings destroyed there
        // can still hand back their tomes.
        ProducedObjectsTestBase::TearDown();
        SetIUmbra(nullptr);
        SetOcclusionDataHooks(OcclusionDataHooks());
    }
    FakeUmbra m_Umbra;
};
} // namespace

TEST_F(SceneSettingsTest, TheBlockGoesToTheModuleAndComesBackByteForByte)
{
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7};
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        const std::vector<uint8_t> bytes = StoredSceneSettings(big, block);
        SceneSettings* s = Make<SceneSettings>();
        if (big)
            ReadObjectBytes<true>(bytes, *s);
        else
            ReadObjectBytes<false>(bytes, *s);
        ASSERT_NE(s->GetTome(), nullptr);
        EXPECT_EQ(m_Umbra.Bytes(s->GetTome()), block);
        EXPECT_TRUE(s->ShouldWriteForBuild());
        ASSERT_EQ(s->GetPVSObjectsArray().size(), 2u);
        EXPECT_EQ(s->GetPVSObjectsArray()[1].GetInstanceID(), 12);
        EXPECT_EQ(s->GetPVSPortalsArray()[0].GetInstanceID(), 21);
        EXPECT_EQ(big ? WriteObjectBytes<true>(*s) : WriteObjectBytes<false>(*s), bytes);
    }
}

TEST_F(SceneSettingsTest, ReadingAgainReplacesTheTomeAndAnEmptyBlockLeavesNone)
{
    SceneSettings* s = Make<SceneSettings>();
    ReadObjectBytes(StoredSceneSettings(false, {9, 9}), *s);
    ReadObjectBytes(StoredSceneSettings(false, {8}), *s);
    // The second read deletes the first tome and makes its own. The empty read further down
    // deletes that one too and makes none, so deleted reaches 2.
    EXPECT_EQ(m_Umbra.created, 2);
    EXPECT_EQ(m_Umbra.deleted, 1);
    EXPECT_EQ(m_Umbra.Bytes(s->GetTome()), std::vector<uint8_t>{8});
    ReadObjectBytes(StoredSceneSettings(false, {}), *s);
    EXPECT_EQ(s->GetTome(), nullptr);
    EXPECT_EQ(m_Umbra.deleted, 2);
    EXPECT_FALSE(s->ShouldWriteForBuild());
    EXPECT_EQ(WriteObjectBytes(*s), StoredSceneSettings(false, {}));
}

TEST_F(SceneSettingsTest, ATypeTreeReadWithoutTheBlockKeepsTheTome)
{
    SceneSettings* s = Make<SceneSettings>();
    ReadObjectBytes(StoredSceneSettings(false, {5, 6}), *s);
    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(it.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_PVSData", "m_PVSObjectsArray", "m_PVSPortalsArray"}));
    // With the block, the tolerant reader replaces the tome.
    SceneSettings* copy = Make<SceneSettings>();
    // The tree describes only the layout, so one built from an object with a two-byte block also
    // reads a three-byte block.
    ReadObjectBytesTolerantly(tree, StoredSceneSettings(false, {7, 7, 7}), *copy);
    ASSERT_NE(copy->GetTome(), nullptr);
    EXPECT_EQ(m_Umbra.Bytes(copy->GetTome()).size(), 3u);
    // Without it, the tome stays.
    StoredWithoutBlock stored;
    // One element against the two already held: a size of 1 afterwards shows that the old form was
    // really read while the tome stayed.
    stored.objects.push_back(PPtr<RendererReference>());
    TypeTree oldTree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, oldTree, bytes);
    const OcclusionTome* before = copy->GetTome();
    ReadObjectBytesTolerantly(oldTree, bytes, *copy);
    EXPECT_EQ(copy->GetTome(), before);
    EXPECT_EQ(copy->GetPVSObjectsArray().size(), 1u);
}

TEST_F(SceneSettingsTest, AwakeAndCleanupTellTheRendererScene)
{
    SceneSettings* s = Make<SceneSettings>();
    ReadObjectBytes(StoredSceneSettings(false, {1}), *s);
    s->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(gMarked, 1);
    // Plays a renderer scene that is culling with this tome; without it, cleanup would delete the
    // tome and mark nothing.
    gCurrent = s->GetTome();
    s->MainThreadCleanup();
    EXPECT_EQ(gMarked, 2);
    EXPECT_EQ(s->GetTome(), nullptr);
    EXPECT_EQ(m_Umbra.deleted, 1);
    // Another scene's tome in use: nothing to forget.
    static const uint8_t elsewhere[4] = {};
    gCurrent = reinterpret_cast<const OcclusionTome*>(elsewhere);
    SceneSettings* other = Make<SceneSettings>();
    ReadObjectBytes(StoredSceneSettings(false, {2}), *other);
    other->MainThreadCleanup();
    EXPECT_EQ(gMarked, 2);
}

TEST_F(SceneSettingsTest, WithoutTheModuleNoTomeIsMadeAndBadCountsRunOut)
{
    SetIUmbra(nullptr);
    SceneSettings* s = Make<SceneSettings>();
    ReadObjectBytes(StoredSceneSettings(false, {1, 2, 3}), *s);
    EXPECT_EQ(s->GetTome(), nullptr);
    // The block's bytes are still consumed without a module, otherwise the arrays after it would
    // be misread.
    EXPECT_EQ(s->GetPVSObjectsArray().size(), 2u);
    // Installed again so that the zero count below means the oversized block never got as far as
    // CreateTome.
    SetIUmbra(&m_Umbra);
    // A block count no file of this length can hold.
    StoredBytes huge;
    // Claims over two billion bytes with only four following, so the reader must report running
    // out instead of trusting the count.
    huge.U32(0x7FFFFFF0u);
    huge.U32(0);
    SceneSettings* bad = Make<SceneSettings>();
    EXPECT_TRUE(ReadObjectBytesMayEnd(huge.data, *bad));
    EXPECT_EQ(m_Umbra.created, 0);
}
