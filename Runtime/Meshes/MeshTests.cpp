#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

int gCollisionReleases = 0;
void CountCollisionRelease(void*)
{
    ++gCollisionReleases;
}
} // namespace

TEST_F(MeshTest, TheOwnerIsNullForASharedMeshAndForAnOwnerThatIsGone)
{
    Mesh* mesh = NewMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetOwner(), nullptr);

    Mesh* owner = NewMesh();
    mesh->SetOwner(owner->GetInstanceID());
    EXPECT_EQ(mesh->GetOwner(), owner);
    DestroySingleObject(owner);
    EXPECT_EQ(mesh->GetOwner(), nullptr);
    DestroySingleObject(mesh);
}

TEST_F(MeshTest, DestroyingReleasesEachChannelNameOnceAndKeepsCommonStrings)
{
    RefCountedString heapName;
    heapName.SetText("blink left eye, not a common string");
    RefCountedString commonName;
    commonName.SetText(kCommonStringsBlock);
    ASSERT_TRUE(commonName.IsBuiltin());
    ASSERT_EQ(heapName.GetRefCount(), 1u);

    Mesh* mesh = NewMesh();
    std::vector<BlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
    channels.resize(3);
    channels[0].name = heapName;
    channels[1].name = heapName;
    channels[2].name = commonName;
    mesh->GetBlendShapeData().fullWeights.push_back(100.0f);
    mesh->GetBlendShapeData().shapes.resize(2);
    mesh->GetBlendShapeData().vertices.resize(4);
    ASSERT_EQ(heapName.GetRefCount(), 3u);

    DestroySingleObject(mesh);
    EXPECT_EQ(heapName.GetRefCount(), 1u);
    EXPECT_STREQ(heapName.c_str(), "blink left eye, not a common string");
    EXPECT_TRUE(commonName.IsBuiltin());
    EXPECT_STREQ(commonName.c_str(), kCommonStringsBlock);
}

TEST_F(MeshTest, ArraysThatDoNotOwnTheirStorageAreLeftAlone)
{
    uint32_t hashes[3] = {1, 2, 3};
    AABB bounds[2];
    float weights[2] = {50.0f, 100.0f};
    BlendShape shapes[1];
    BlendShapeVertex vertices[2];

    Mesh* mesh = NewMesh();
    mesh->GetBoneNameHashes() = dynamic_array<uint32_t>(hashes, 3, kMemTempAlloc);
    mesh->GetCachedBonesBounds() = dynamic_array<AABB>(bounds, 2, kMemTempAlloc);
    mesh->GetBlendShapeData().fullWeights = dynamic_array<float>(weights, 2, kMemTempAlloc);
    mesh->GetBlendShapeData().shapes = dynamic_array<BlendShape>(shapes, 1, kMemTempAlloc);
    mesh->GetBlendShapeData().vertices = dynamic_array<BlendShapeVertex>(vertices, 2, kMemTempAlloc);
    ASSERT_FALSE(mesh->GetBoneNameHashes().owns_data());
    // Freeing any of these would be caught by the allocator (or the sanitizer).
    DestroySingleObject(mesh);
    EXPECT_EQ(hashes[2], 3u);
    EXPECT_EQ(weights[1], 100.0f);
}

TEST_F(MeshTest, UsersAreUnlinkedAndTheCookedMeshesReleasedOnce)
{
    Mesh* mesh = NewMesh();
    Mesh* user = NewMesh();
    MeshUserNode objectUser(user), dependent(user);
    mesh->GetObjectUsers().push_back(objectUser);
    mesh->GetIntermediateUsers().push_back(dependent);
    int cooked = 0;
    gCollisionReleases = 0;
    mesh->GetCollisionMeshData().cookedMeshes = &cooked;
    mesh->GetCollisionMeshData().release = &CountCollisionRelease;

    DestroySingleObject(mesh);
    EXPECT_FALSE(objectUser.IsInList());
    EXPECT_FALSE(dependent.IsInList());
    EXPECT_EQ(gCollisionReleases, 1);
    DestroySingleObject(user);
}
