/*
 * Checks the serialized layout of PreloadData and the copying of its asset list. Each test works
 * on a fresh default object, produced after the object model is set up for the suite and destroyed
 * when the test ends.
 */
#include "Runtime/Serialization/PreloadData.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class PreloadDataTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelForTests(); }
    void SetUp() override
    {
        m_Preload =
            static_cast<PreloadData*>(Object::Produce(ClassID(PreloadData), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Preload, nullptr);
    }
    void TearDown() override { DestroySingleObject(m_Preload); }
    PreloadData* m_Preload = nullptr;
};

TEST_F(PreloadDataTest, StoresNameThenAssetsThenDependencies)
{
    EXPECT_EQ(Object::GetSuperClassID(ClassID(PreloadData)), ClassID(NamedObject));
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*m_Preload, tree, kReadWriteFromSerializedFile);
    EXPECT_STREQ(tree.Root().Type(), "PreloadData");
    // The inherited m_Name comes first because Transfer calls the base class before its own
    // fields.
    const char* expected[][2] = {{"m_Name", "string"}, {"m_Assets", "vector"}, {"m_Dependencies", "vector"}};
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const auto& e : expected)
    {
        ASSERT_TRUE(field);
        EXPECT_STREQ(field.Name(), e[0]);
        EXPECT_STREQ(field.Type(), e[1]);
        field = field.Next();
    }
    // No sibling may follow the third field, so a field added to Transfer fails here.
    EXPECT_FALSE(field);
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Assets.Array.data").Type(), "PPtr<Object>");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Dependencies.Array.data").Type(), "string");
}

TEST_F(PreloadDataTest, AssetListIsCopiedInOrder)
{
    // An empty pointer keeps its place as ID 0, so indices in the copy match those in m_Assets.
    m_Preload->m_Assets = {PPtr<Object>(), PPtr<Object>(m_Preload)};
    dynamic_array<int, alignof(int)> ids(kMemTempAlloc);
    // The stale 99 proves that contents are replaced: appending would give a size of 3.
    ids.push_back(99);
    m_Preload->GetPreloadAssetInstanceIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], m_Preload->GetInstanceID());
}
} // namespace
