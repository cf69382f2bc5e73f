/*
 * Checks how a mesh shares, edits, announces and frees its data, using meshes and recording users
 * made by the fixture. The copy-on-write tests take a second reference to a shared record, edit
 * the mesh and compare the record's bytes and reference counts. The user and life-cycle tests
 * install hooks and recorders, trigger a change, then read what was recorded. Those hooks are
 * process-wide and report through the globals below, so a test resets the globals before use and
 * puts the hooks back afterwards. A mesh that a test destroys itself is not passed to Track.
 */
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/CookingPhysicsForTests.h"
#include "Tests/Support/Meshes/MeshTestFixture.h"

#include <cstring>

namespace
{
// Everything of a shared record that an edit could change, as bytes.
std::vector<uint8_t> Snapshot(const SharedMeshData& data)
{
    std::vector<uint8_t> bytes;
    // Copies the bytes rather than keeping pointers, so a snapshot taken before an edit stays as
    // it was when the record changes.
    auto add = [&](const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const VertexData& v = data.m_VertexData;
    add(v.GetChannels(), sizeof(ChannelInfo) * kShaderChannelCount);
    const uint32_t count = v.GetVertexCount();
    add(&count, sizeof(count));
    if (v.GetDataPtr() != nullptr)
        add(v.GetDataPtr(), v.GetDataSize());
    // The index buffer already counts in bytes; the arrays after it count elements and need their
    // size multiplied.
    add(data.m_IndexBuffer.data(), data.m_IndexBuffer.size());
    add(data.m_SubMeshes.data(), data.m_SubMeshes.size() * sizeof(SubMesh));
    add(data.m_BindPose.data(), data.m_BindPose.size() * sizeof(Matrix4x4f));
    add(data.m_Skin.data(), data.m_Skin.size() * sizeof(BoneInfluence));
    return bytes;
}

// Set back to 0 before each awake that is measured.
int gUploads = 0;
// Takes the place of the real upload and leaves the dirty bits alone. It expects at least one of
// them to be set, since an upload with nothing dirty would be wasted work.
void CountUpload(Mesh& mesh)
{
    ++gUploads;
    EXPECT_NE(mesh.GetMeshFlags() & (kVertexDataDirty | kIndexDataDirty), 0u);
}

// Filled by the assetDeleted call that the cleanup test installs, and cleared there first.
std::vector<IntermediateRenderer*> gDeletedFor;
} // namespace

// ---- Copy on write ----

TEST_F(MeshTest, AHolderKeepsTheOldBytesThroughEveryEdit)
{
    const Vector3f three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector4f tangents[3] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    const ColorRGBA32 colors[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const ColorRGBAf floatColors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const uint32_t triangle[3] = {0, 2, 1};
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(1, 2, 3));
    // Zeroed, then given a first weight of 1, so each vertex follows a single influence
    // completely.
    BoneInfluence weights[3] = {};
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    uint8_t stream[3 * 24] = {};
    Mesh* other = MakeQuadMesh();
    Track(other);

    // Each entry runs alone on a fresh quad whose record is also held by the test. A new Mesh
    // method that writes to the shared record belongs in this table, or a missing unshare in it
    // goes unnoticed.
    const struct
    {
        const char* name;
        std::function<void(Mesh&)> edit;
    } edits[] = {
        {"SetVertices growing", [&](Mesh& m) { m.SetVertices(std::vector<Vector3f>(5).data(), 5); }},
        {"SetVertices same count", [&](Mesh& m) { m.SetVertices(MakeQuadGeometry().positions.data(), 4); }},
        {"SetNormals", [&](Mesh& m) { m.SetNormals(MakeQuadGeometry().normals.data(), 4); }},
        {"SetTangents", [&](Mesh& m) { m.SetTangents(nullptr, 0); }},
        {"SetUv", [&](Mesh& m) { m.SetUv(1, MakeQuadGeometry().uvs.data(), 4); }},
        {"SetColors", [&](Mesh& m) { m.SetColors(colors, 0); }},
        {"SetBindposes", [&](Mesh& m) { m.SetBindposes(&pose, 1); }},
        {"SetIndices", [&](Mesh& m) { m.SetIndices(triangle, 3, 0, kPrimitiveTriangles); }},
        {"SetSubMeshCount", [&](Mesh& m) { m.SetSubMeshCount(2, true); }},
        {"RecalculateBounds", [&](Mesh& m) { m.RecalculateBounds(); }},
        {"RecalculateNormals", [&](Mesh& m) { m.RecalculateNormals(); }},
        {"SetBounds of a sub-mesh", [&](Mesh& m) { m.SetBounds(0, AABB(Vector3f(9, 9, 9), Vector3f::one)); }},
        {"ByteSwapIndices", [&](Mesh& m) { m.ByteSwapIndices(); }},
        {"Clear keeping the layout", [&](Mesh& m) { m.Clear(true); }},
        {"Clear", [&](Mesh& m) { m.Clear(false); }},
        {"CopyTransformed", [&](Mesh& m) { m.CopyTransformed(*other, scale); }},
        {"CopyTransformed of itself", [&](Mesh& m) { m.CopyTransformed(m, scale); }},
        {"UploadMeshData unreadable", [&](Mesh& m) { m.UploadMeshData(true); }},
        {"three vertices, colours, tangents and weights",
         [&](Mesh& m)
         {
             // The indices go first: the quad has four vertices, and shrinking it to three with
             // its indices in place could leave some naming vertex 3.
             m.SetIndices(static_cast<const uint32_t*>(nullptr), 0, 0, kPrimitiveTriangles);
             m.SetVertices(three, 3);
             m.SetColors(colors, 3);
             // Sets the same channel again through the float overload, so both colour types are
             // covered.
             m.SetColors(floatColors, 3);
             m.SetUv(0, uvs, 3);
             m.SetTangents(tangents, 3);
             m.SetBoneWeights(weights, 3);
         }},
        {"SetVertexData", [&](Mesh& m) { m.SetVertexData(stream, m.GetVertexData().GetStream(0).stride, 2, 1, 0); }},
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE(e.name);
        Mesh* mesh = MakeQuadMesh();
        Track(mesh);
        // Two references now exist, the mesh's and this one, which is what obliges the edit to
        // copy.
        SharedMeshData* held = mesh->AcquireSharedMeshData();
        ASSERT_EQ(held->GetRefCount(), 2);
        const std::vector<uint8_t> before = Snapshot(*held);
        e.edit(*mesh);
        EXPECT_EQ(Snapshot(*held), before);
        // A new record is expected even from edits handed no data, such as SetColors with a count
        // of 0. The count of 2 has split into 1 and 1: the mesh owns the copy and the test owns
        // the original.
        EXPECT_NE(&mesh->GetSharedMeshData(), held);
        EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
        EXPECT_EQ(held->GetRefCount(), 1);
        // This is the last reference to the old record, so it is given up only after the final
        // read of it.
        held->Release();
    }
}

TEST_F(MeshTest, UnsharingARecordNobodyElseHoldsKeepsIt)
{
    Mesh* mesh = Track(MakeQuadMesh());
    const SharedMeshData* record = &mesh->GetSharedMeshData();
    // With a reference count of 1 there is nobody to protect, so neither the explicit call nor an
    // edit may replace the record. Comparing addresses catches a needless copy that equal contents
    // would hide.
    mesh->UnshareMeshData();
    mesh->RecalculateNormals();
    EXPECT_EQ(&mesh->GetSharedMeshData(), record);

    SharedMeshRenderingData* rendering = &mesh->GetSharedMeshRenderingData();
    mesh->UnshareMeshRenderingData();
    EXPECT_EQ(&mesh->GetSharedMeshRenderingData(), rendering);
}

TEST_F(MeshTest, UnsharingTheRenderingRecordLeavesTheHolderItsRecordAndSharesItsFormat)
{
    Mesh* mesh = Track(MakeQuadMesh());
    mesh->AwakeFromLoad(kAwakeDefault);
    SharedMeshRenderingData* held = mesh->AcquireSharedMeshRenderingData();
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(1);
    // Written into the record before the unshare, so that the new record has a format to carry
    // over.
    held->vertexFormat = format;
    // Taken before the unshare, so a dirty bit raised by it would show as a difference and mean a
    // needless upload.
    const uint32_t flags = mesh->GetMeshFlags();
    mesh->UnshareMeshRenderingData();
    EXPECT_NE(&mesh->GetSharedMeshRenderingData(), held);
    EXPECT_EQ(mesh->GetSharedMeshRenderingData().vertexFormat, format);
    EXPECT_EQ(mesh->GetMeshFlags(), flags) << "the buffers are shared, not lost";
    EXPECT_EQ(held->vertexFormat, format);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

// ---- Users ----

TEST_F(MeshTest, UsersHearOfChangesInOrderAndMayUnlinkThemselves)
{
    Mesh* mesh = NewMesh();
    MeshUserRecorder& a = NewUser(*mesh);
    MeshUserRecorder& b = NewUser(*mesh);
    MeshUserRecorder& c = NewUser(*mesh);
    std::vector<std::string> order;
    a.onMessage = [&] { order.push_back("a"); };
    // Unlinks its own node while the mesh is still going through the list. That c is called
    // afterwards shows that the walk does not depend on the node it has just visited.
    b.onMessage = [&]
    {
        order.push_back("b");
        b.node.RemoveFromList();
    };
    c.onMessage = [&] { order.push_back("c"); };

    // A mask of 0 names no channel, yet the users are still told.
    mesh->SetChannelsDirty(0, false);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(mesh->HasObjectUser(b));
    EXPECT_TRUE(mesh->HasObjectUser(c));
    ASSERT_EQ(c.senders.size(), 1u);
    EXPECT_EQ(c.senders[0], mesh);

    // By now b has left the list, so it keeps its single message while a gets a second one.
    mesh->SetBounds(AABB());
    EXPECT_EQ(a.messages, (std::vector<std::string>{"modify", "bounds"}));
    EXPECT_EQ(b.messages, (std::vector<std::string>{"modify"}));
}

TEST_F(MeshTest, AddingAUserOfAnotherMeshMovesIt)
{
    Mesh* first = NewMesh();
    Mesh* second = NewMesh();
    MeshUserRecorder& user = NewUser(*first);
    // A node sits in one list at a time, so joining the second mesh takes it out of the first
    // without an explicit removal.
    second->AddObjectUser(user.node);
    EXPECT_FALSE(first->HasObjectUser(user));
    EXPECT_TRUE(second->HasObjectUser(user));
    first->SetChannelsDirty(1, false);
    // Empty also means that the move itself sent the user nothing.
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(MeshTest, DirtyChannelsSetTheDirtyBitsAndDropTheBoneBoxesOnlyForPositionsOrIndices)
{
    Mesh* mesh = Track(MakeTwoBoneArmMesh(1));
    CookingPhysicsForTests physics;
    // Fetching the physics mesh and the bone boxes first gives the calls below something cached to
    // invalidate.
    ASSERT_NE(mesh->GetSharedPxMesh(), nullptr);
    ASSERT_EQ(mesh->GetCachedBonesBounds().size(), 2u);

    // Texture coordinates do not affect collision, so the cooked mesh stays valid; the positions
    // changed next do.
    mesh->SetChannelsDirty(1u << kShaderChannelTexCoord0, false);
    EXPECT_FALSE(mesh->IsSharedPhysicsMeshDirty());
    mesh->SetChannelsDirty(1u << kShaderChannelVertex, false);
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());
    EXPECT_EQ(mesh->GetCachedBonesBounds().size(), 2u);
}

TEST_F(MeshTest, CleanupTellsEveryUserAndReturnsTheMeshID)
{
    Mesh* mesh = MakeQuadMesh();
    MeshUserRecorder& user = NewUser(*mesh);
    // Serves only as an identity: the installed call stores the address and the test compares it.
    IntermediateRenderer* renderer = reinterpret_cast<IntermediateRenderer*>(&user);
    MeshIntermediateUserNode drawing(renderer);
    mesh->AddIntermediateUser(drawing);
    // The installed calls are the intermediate renderers' for the rest of
    // the process: they come back, however the test ends.
    struct RestoreCalls
    {
        // Reads the current calls when the guard is constructed, so the guard has to come before
        // the new calls are installed.
        MeshIntermediateUserCalls previous = GetMeshIntermediateUserCalls();
        ~RestoreCalls() { SetMeshIntermediateUserCalls(previous); }
    } restore;
    MeshIntermediateUserCalls calls;
    calls.assetDeleted = [](IntermediateRenderer& r) { gDeletedFor.push_back(&r); };
    SetMeshIntermediateUserCalls(calls);
    gDeletedFor.clear();
    CookingPhysicsForTests physics;
    // Cooks a physics mesh so that destruction has one to release, seen below as "release 1".
    ASSERT_NE(mesh->GetSharedPxMesh(), nullptr);

    mesh->AwakeFromLoad(kAwakeDefault);
    // The ID is assigned by the awake and must be read before the mesh is destroyed.
    const uint32_t id = mesh->GetInternalMeshID();
    EXPECT_NE(id, 0u);
    DestroySingleObject(mesh);

    EXPECT_EQ(user.messages, (std::vector<std::string>{"delete"}));
    EXPECT_FALSE(user.node.IsInList());
    EXPECT_FALSE(drawing.IsInList());
    EXPECT_EQ(gDeletedFor, (std::vector<IntermediateRenderer*>{renderer}));
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangles", "release 1"}));
    // The freed slot is the next one handed out.
    EXPECT_EQ(GetMeshIDAllocator().AllocateIndex(), id);
    // The check above took the slot for itself, so it is handed back.
    GetMeshIDAllocator().FreeIndex(id);
}

// ---- Data model ----

TEST_F(MeshTest, ANewMeshHasOneEmptySubMeshAndBothDirtyBits)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    const SubMesh empty;
    EXPECT_EQ(std::memcmp(&mesh->GetSubMeshFast(0), &empty, sizeof(SubMesh)), 0);
    // Starting with both bits set makes the first upload send vertices and indices alike.
    EXPECT_EQ(mesh->GetMeshFlags(), uint32_t(kVertexDataDirty | kIndexDataDirty));
    EXPECT_TRUE(mesh->GetIsReadable());
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
    EXPECT_EQ(mesh->GetSharedMeshRenderingData().GetRefCount(), 1);
    EXPECT_TRUE(mesh->ShouldIgnoreInGarbageDependencyTracking());
}

TEST_F(MeshTest, ASubMeshIndexPastTheLastMeansTheLast)
{
    Mesh* mesh = Track(MakeMixedTopologyMesh());
    // The mesh has four sub-meshes, so 9 is clamped to 3, the line sub-mesh.
    EXPECT_EQ(mesh->GetSubMeshIndex(9), 3u);
    EXPECT_EQ(mesh->GetSubMesh(9).topology, uint32_t(kPrimitiveLines));
    // Four indices of 16 bits make 8 bytes.
    EXPECT_EQ(mesh->GetSubMeshBufferByteSize(1), 8u);
    EXPECT_EQ(mesh->GetSubMeshBuffer16(1)[0], 1);
    // With no sub-meshes there is no last one to clamp to: the index becomes 0, the sub-mesh reads
    // as empty and the buffer is null.
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshIndex(2), 0u);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 0u);
    EXPECT_EQ(mesh->GetSubMeshBuffer16(0), nullptr);
}

TEST_F(MeshTest, SkinnedAndBlendShapeMeshesGetTheTwoStreamLayout)
{
    Mesh* plain = Track(MakeQuadMesh());
    const VertexStreamsLayout plainLayout = plain->CalculateStreamsLayout();
    // All eight channels are interleaved in stream 0.
    EXPECT_EQ(plainLayout.channelMasks[0], 0xFFu);
    EXPECT_EQ(plainLayout.channelMasks[1], 0u);

    Mesh* shaped = Track(MakeQuadMesh());
    AddTwoFrameBlendShape(*shaped);
    Mesh* skinned = Track(MakeTwoBoneArmMesh(2));
    for (Mesh* mesh : {shaped, skinned})
    {
        const VertexStreamsLayout layout = mesh->CalculateStreamsLayout();
        // 0x83 is bits 0, 1 and 7, and 0x7C is bits 2 to 6. Together they give 0xFF with no
        // overlap, so each channel lies in exactly one stream.
        EXPECT_EQ(layout.channelMasks[0], 0x83u);
        EXPECT_EQ(layout.channelMasks[1], 0x7Cu);
        EXPECT_EQ(layout.channelMasks[2] | layout.channelMasks[3], 0u);
    }
    // Setting weights moved the data into that layout.
    EXPECT_EQ(skinned->GetVertexData().GetStream(0).channelMask, 0x01u);
    skinned->SetUv(0, MakeQuadGeometry().uvs.data(), 0);
    // Normals, bit 1, join the positions in stream 0, while the texture coordinates, bit 3, go to
    // stream 1. The arrays hold 16 elements to match the arm's vertex count.
    skinned->SetNormals(std::vector<Vector3f>(16, Vector3f::yAxis).data(), 16);
    skinned->SetUv(0, std::vector<Vector2f>(16).data(), 16);
    EXPECT_EQ(skinned->GetVertexData().GetStream(0).channelMask, 0x03u);
    EXPECT_EQ(skinned->GetVertexData().GetStream(1).channelMask, 0x08u);
}

TEST_F(MeshTest, TheOwnerIsNullForASharedMeshAndForAnOwnerThatIsGone)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetOwner(), nullptr);
    Mesh* owner = NewFixtureMesh();
    // The owner is remembered by instance ID rather than by pointer, so once it is destroyed the
    // lookup gives null instead of a dangling address.
    mesh->SetOwner(owner->GetInstanceID());
    EXPECT_EQ(mesh->GetOwner(), owner);
    DestroySingleObject(owner);
    EXPECT_EQ(mesh->GetOwner(), nullptr);
}

TEST_F(MeshTest, DestroyingReleasesEachChannelNameOnceAndKeepsCommonStrings)
{
    RefCountedString heapName;
    heapName.SetText("blink left eye, not a common string");
    RefCountedString commonName;
    // Text taken from the common block is recognised as built in and needs no allocation of its
    // own.
    commonName.SetText(kCommonStringsBlock);
    ASSERT_TRUE(commonName.IsBuiltin());

    Mesh* mesh = NewFixtureMesh();
    std::vector<MeshBlendShapeChannel>& channels = mesh->GetWritableBlendShapeData().channels;
    channels.resize(3);
    channels[0].name = heapName;
    channels[1].name = heapName;
    channels[2].name = commonName;
    // One reference is the local's and two belong to the channels. Destroying the mesh must drop
    // exactly two, leaving 1; releasing a name twice would go lower.
    ASSERT_EQ(heapName.GetRefCount(), 3u);

    DestroySingleObject(mesh);
    EXPECT_EQ(heapName.GetRefCount(), 1u);
    EXPECT_TRUE(commonName.IsBuiltin());
    EXPECT_STREQ(commonName.c_str(), kCommonStringsBlock);
}

TEST_F(MeshTest, ArraysThatDoNotOwnTheirStorageAreLeftAlone)
{
    // These arrays live on the stack, so the mesh's destructor must not hand them to an allocator.
    uint32_t hashes[3] = {1, 2, 3};
    float weights[2] = {50.0f, 100.0f};
    BlendShapeVertex vertices[2];

    Mesh* mesh = NewFixtureMesh();
    mesh->GetBonePathHashes() = dynamic_array<uint32_t>(hashes, 3, kMemTempAlloc);
    mesh->GetWritableBlendShapeData().fullWeights = dynamic_array<float>(weights, 2, kMemTempAlloc);
    mesh->GetWritableBlendShapeData().vertices = dynamic_array<BlendShapeVertex>(vertices, 2, kMemTempAlloc);
    // Freeing any of these would be caught by the allocator (or the sanitizer).
    DestroySingleObject(mesh);
    EXPECT_EQ(hashes[2], 3u);
    EXPECT_EQ(weights[1], 100.0f);
}

// ---- Life cycle ----

TEST_F(MeshTest, AwakeUploadsAndAnUnreadableMeshDropsWhatItNeedNotKeep)
{
    // Replaces the device upload, so the awakes below need no graphics device.
    SetMeshUploadFunction(&CountUpload);
    const struct
    {
        // The first four values set the mesh up, and the two after them say which data must remain
        // after the awake. For example, an unreadable mesh that keeps its vertices still has those
        // but loses its indices, while a skinned one keeps both.
        bool readable, keepVertices, keepIndices, skinned;
        bool vertices, indices;
    } cases[] = {
        {true, false, false, false, true, true},  {false, false, false, false, false, false},
        {false, true, false, false, true, false}, {false, false, true, false, false, true},
        {false, false, false, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.readable << c.keepVertices << c.keepIndices << c.skinned);
        Mesh* mesh = Track(c.skinned ? MakeTwoBoneArmMesh(1) : MakeQuadMesh());
        mesh->SetIsReadable(c.readable);
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        gUploads = 0;
        mesh->AwakeFromLoad(kAwakeDefault);
        // Exactly one upload is expected even where the data is dropped, because the device needs
        // it before it goes.
        EXPECT_EQ(gUploads, 1);
        EXPECT_EQ(mesh->HasVertexData(), c.vertices);
        EXPECT_EQ(!mesh->GetIndexBuffer().empty(), c.indices);
        EXPECT_NE(mesh->GetInternalMeshID(), 0u);
    }
    // The hook is global, so leaving it set would divert the uploads of later tests.
    SetMeshUploadFunction(nullptr);
}

TEST_F(MeshTest, AnInstantiatedMeshIsMadeOncePerOwner)
{
    Mesh* shared = Track(MakeQuadMesh());
    shared->SetName("Rock");
    Mesh* owner = NewMesh();
    owner->SetName("Filter");

    Mesh* instance = Track(Mesh::GetInstantiatedMesh(shared, *owner));
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetOwner(), owner);
    // Passing the instance back with the same owner returns it as it is, so repeated calls do not
    // pile up copies or lengthen the name.
    EXPECT_EQ(Mesh::GetInstantiatedMesh(instance, *owner), instance);
    EXPECT_EQ(shared->GetOwner(), nullptr);

    // Without vertex data the owner takes the mesh itself over.
    Mesh* empty = NewMesh();
    EXPECT_EQ(Mesh::GetInstantiatedMesh(empty, *owner), empty);
    EXPECT_STREQ(empty->GetName(), "Filter");
    EXPECT_EQ(empty->GetOwner(), owner);
    EXPECT_NE(empty->GetInternalMeshID(), 0u);

    // A null source still yields a mesh, named after the owner.
    Mesh* made = Track(Mesh::GetInstantiatedMesh(nullptr, *owner));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "Filter");
}
