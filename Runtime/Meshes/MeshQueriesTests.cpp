/*
 * Exercises the mesh's read functions on small fixture meshes: bone boxes and skin caches, channel
 * copies and iterators, index checks and bounds. Bone boxes are compared with a brute-force
 * computation that uses only the mesh's public accessors. The colour tests temporarily change the
 * global graphics capabilities, so the guard that restores them must enclose just the calls that
 * should see the change. Several tests write to the mesh's data directly to imitate stored data
 * that cannot be read normally.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/Meshes/MeshTestFixture.h"

#include <cstring>

namespace
{
// The tolerance widens the box on each side, so rounding differences between the two computations
// do not fail a point on its border.
bool Contains(const MinMaxAABB& box, const Vector3f& p, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < box.m_Min[i] - tolerance || p[i] > box.m_Max[i] + tolerance)
            return false;
    return true;
}

// The bind pose skinned by brute force: every influence of every vertex
// (with every blend-shape frame applied), in the space of its bone.
std::vector<MinMaxAABB> BruteForceBoneBoxes(Mesh& mesh)
{
    // Inverted boxes, like those the mesh starts from, so the first point sets both corners and a
    // bone without influences compares as empty.
    std::vector<MinMaxAABB> boxes(mesh.GetBindposeCount(), MinMaxAABB(Vector3f::infinity, -Vector3f::infinity));
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.ExtractVertexArray(positions.data());
    // Holds every position a vertex can take: its undeformed one, then one for each blend-shape
    // entry that moves it.
    std::vector<std::vector<Vector3f>> reach(positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
        reach[v].push_back(positions[v]);
    for (const BlendShapeVertex& entry : mesh.GetBlendShapeData().vertices)
        reach[entry.index].push_back(positions[entry.index] + entry.vertex);
    for (size_t v = 0; v < positions.size(); ++v)
        for (int k = 0; k < 4; ++k)
        {
            const BoneInfluence& w = mesh.GetSkin()[v];
            // Applies the same rule as the mesh, where a slot without positive weight does not
            // extend its bone's box.
            if (w.weight[k] <= 0.0f)
                continue;
            for (const Vector3f& p : reach[v])
                boxes[w.boneIndex[k]].Encapsulate(mesh.GetBindpose()[w.boneIndex[k]].MultiplyPoint3(p));
        }
    return boxes;
}

// Scripts the device's preference for BGRA vertex colours for one test.
class SwizzlingDevice
{
public:
    // Saves the global setting before overwriting it, so the destructor puts back whatever value
    // was there, even when a failed assertion leaves the test early.
    SwizzlingDevice() : m_Saved(GetGraphicsCaps().reversedVertexColorByteOrder)
    {
        GetGraphicsCaps().reversedVertexColorByteOrder = true;
    }
    ~SwizzlingDevice() { GetGraphicsCaps().reversedVertexColorByteOrder = m_Saved; }

private:
    bool m_Saved;
};
} // namespace

// ---- Bone boxes and skin caches ----

TEST_F(MeshTest, BoneBoxesEncloseTheSkinnedBindPose)
{
    // Crosses the number of influences with the presence of blend shapes, because the mesh takes a
    // separate path when shapes exist.
    for (int influences : {1, 2, 4})
        for (bool shapes : {false, true})
        {
            SCOPED_TRACE(testing::Message() << influences << " influences, blend shapes " << shapes);
            Mesh* mesh = Track(MakeTwoBoneArmMesh(influences));
            if (shapes)
                AddTwoFrameBlendShape(*mesh);
            const dynamic_array<MinMaxAABB>& boxes = mesh->GetCachedBonesBounds();
            ASSERT_EQ(boxes.size(), 2u);
            const std::vector<MinMaxAABB> expected = BruteForceBoneBoxes(*mesh);
            for (int bone = 0; bone < 2; ++bone)
            {
                // The cache holds only the corners of each vertex's reach,
                // so it may be larger, never smaller.
                EXPECT_TRUE(Contains(boxes[bone], expected[bone].m_Min));
                EXPECT_TRUE(Contains(boxes[bone], expected[bone].m_Max));
                // Without shapes each vertex has a single position, so both computations use the
                // same points and the boxes have to match, not just enclose.
                if (!shapes)
                {
                    EXPECT_TRUE(CompareApproximately(boxes[bone].m_Min, expected[bone].m_Min));
                    EXPECT_TRUE(CompareApproximately(boxes[bone].m_Max, expected[bone].m_Max));
                }
            }
            // Bone 1 sits at x = 1: the forearm reaches from x = -1/3 (shared
            // ring) or 1/3 to 1 in its space.
            EXPECT_NEAR(boxes[1].m_Max.x, 1.0f, 1e-5f);
        }
}

TEST_F(MeshTest, ABoneIndexOutOfRangeGivesNoBoxesUntilTheCacheIsCleared)
{
    // One value on each side of the valid range: the mesh has bones 0 and 1, so -1 is negative and
    // 2 is one past the end.
    for (int bad : {-1, 2})
    {
        SCOPED_TRACE(bad);
        Mesh* mesh = Track(MakeTwoBoneArmMesh(2));
        std::vector<BoneInfluence> weights(mesh->GetSkin().begin(), mesh->GetSkin().end());
        // Uses the last slot of a single vertex, which shows that the check covers all four slots
        // and not just the leading ones.
        weights[5].boneIndex[3] = bad;
        ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
        // Has to exist before the call that logs, or the message would be missed.
        LogCapture log;
        EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
        EXPECT_TRUE(log.Contains("Bone influences index is not within the number of bones."));
        EXPECT_FALSE(mesh->VerifyBoneIndices(2));
        // Too large an index is only relative to the bone count: 2 is valid for 3 bones. A
        // negative index fails for every count.
        EXPECT_EQ(mesh->VerifyBoneIndices(3), bad == 2);

        // Setting valid weights must also discard the remembered failure; otherwise the next check
        // would still answer from the earlier scan.
        weights[5].boneIndex[3] = 0;
        ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
        EXPECT_TRUE(mesh->VerifyBoneIndices(2));
        EXPECT_EQ(mesh->GetCachedBonesBounds().size(), 2u);
    }
}

TEST_F(MeshTest, FewerBonesPerVertexComeFromTheFirstInfluences)
{
    Mesh* mesh = Track(MakeTwoBoneArmMesh(4));
    // Vertex 4 is used to check the rescaling: its two-bone weights must be the first two of the
    // four, divided by their sum.
    const BoneInfluence& four = mesh->GetSkin()[4];
    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    const auto* one = static_cast<const int32_t*>(mesh->GetSkinInfluence(1));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_FLOAT_EQ(two[4].weight[0], four.weight[0] / (four.weight[0] + four.weight[1]));
    EXPECT_FLOAT_EQ(two[4].weight[0] + two[4].weight[1], 1.0f);
    EXPECT_EQ(two[4].boneIndex[1], four.boneIndex[1]);
    // The one-bone layout is a plain array of indices, one per vertex, taken from the first slot.
    EXPECT_EQ(one[12], 1);
    // Four bones need no conversion, so the skin array itself is returned; three is not a
    // supported layout.
    EXPECT_EQ(mesh->GetSkinInfluence(4), mesh->GetSkin().data());
    EXPECT_EQ(mesh->GetSkinInfluence(3), nullptr);
    // Built once, from the record of the moment.
    EXPECT_EQ(mesh->GetSkinInfluence(2), two);
    mesh->ClearSkinCache();
    EXPECT_TRUE(mesh->GetSharedMeshData().m_CachedSkin2.empty());
    // The quad has no skin, so even the supported count of four gives null.
    EXPECT_EQ(Track(MakeQuadMesh())->GetSkinInfluence(4), nullptr);
}

// ---- Channels ----

TEST_F(MeshTest, ThePreferredTextureCoordinateIsTheHighestPresentUpToTheAskedOne)
{
    // The values do not matter, as the lookup only asks whether a channel is present.
    const Vector2f uvs[4] = {};
    const struct
    {
        std::vector<int> present; // UV numbers
        int asked;                // shader channel
        int expected;
    } cases[] = {
        {{0, 2}, kShaderChannelTexCoord2, kShaderChannelTexCoord2},
        {{0}, kShaderChannelTexCoord2, kShaderChannelTexCoord0},
        {{}, kShaderChannelTexCoord2, kShaderChannelNone},
        {{1, 3}, kShaderChannelTangent, kShaderChannelTexCoord3},
        {{0, 1}, kShaderChannelColor, kShaderChannelNone},
        {{1}, kShaderChannelTexCoord0, kShaderChannelNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        Mesh* mesh = Track(MakeQuadMesh());
        // Removes the UV 0 that the quad comes with, so each case starts without any UVs and adds
        // only the listed ones.
        mesh->SetUv(0, nullptr, 0);
        for (int uv : c.present)
            mesh->SetUv(uv, uvs, 4);
        EXPECT_EQ(mesh->GetPreferredTexCoordChannel(c.asked), c.expected);
    }
    // This quad keeps its UV 0 and gains UV 2, leaving UV 1 absent. Of the three lookups, just the
    // realtime one reaches UV 2; the others settle on UV 0.
    Mesh* mesh = Track(MakeQuadMesh());
    mesh->SetUv(2, uvs, 4);
    EXPECT_EQ(mesh->GetTexCoordChannelForAlbedo(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh->GetTexCoordChannelForBakedGI(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh->GetTexCoordChannelForRealtimeGI(), kShaderChannelTexCoord2);
}

TEST_F(MeshTest, SwizzledColoursReadBackAsRGBA)
{
    const ColorRGBA32 colors[4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {255, 0, 128, 1}};
    Mesh* mesh = Track(MakeQuadMesh());
    {
        // Only the upload runs under the changed setting; the reads below must rely on the mesh's
        // own record of how its colours are stored.
        SwizzlingDevice device;
        mesh->SetColors(colors, 4);
    }
    ASSERT_TRUE(mesh->GetVertexColorsSwizzled());
    // The second vertex's colour is {50, 60, 70, 80}, so exchanged storage begins with the blue 70
    // and has the red 50 in third place.
    const uint8_t* stored = mesh->GetChannelPointer(kShaderChannelColor, 1);
    EXPECT_EQ(stored[0], 70);
    EXPECT_EQ(stored[2], 50);

    std::vector<ColorRGBA32> bytes(4);
    mesh->ExtractColorArray(bytes.data());
    std::vector<ColorRGBAf> floats(4);
    mesh->ExtractColorArray(floats.data());
    for (int v = 0; v < 4; ++v)
    {
        // Comparing all four bytes also catches a green or alpha value that was moved by mistake.
        EXPECT_EQ(std::memcmp(&bytes[v], &colors[v], 4), 0) << v;
        EXPECT_FLOAT_EQ(floats[v].r, colors[v].r / 255.0f);
        EXPECT_FLOAT_EQ(floats[v].b, colors[v].b / 255.0f);
    }

    // Unswizzling restores the stored order; twice swizzling exchanges once.
    mesh->UnswizzleVertexColors(true);
    EXPECT_EQ(mesh->GetChannelPointer(kShaderChannelColor, 1)[0], 50);
    {
        SwizzlingDevice device;
        // The second call must find the colours already swizzled and leave them; exchanging again
        // would put 50 back in the first byte.
        mesh->SwizzleVertexColorsIfNeeded(true);
        mesh->SwizzleVertexColorsIfNeeded(true);
    }
    EXPECT_EQ(mesh->GetChannelPointer(kShaderChannelColor, 1)[0], 70);
    mesh->ExtractColorArray(bytes.data());
    EXPECT_EQ(bytes[1].r, 50);
}

TEST_F(MeshTest, ChannelCopiesConvertAndFillWhatIsMissing)
{
    Mesh* mesh = Track(MakeQuadMesh());
    // Chosen for the conversion to bytes: 0.5 * 255 = 127.5 rounds to 128, 2 is clamped to 255 and
    // -1 to 0.
    const ColorRGBAf half[4] = {{0.5f, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {2, -1, 0.25f, 1}};
    mesh->SetColors(half, 4);
    EXPECT_EQ(mesh->GetChannelType(kShaderChannelColor).format, kChannelFormatFloat);
    std::vector<ColorRGBA32> bytes(4);
    mesh->ExtractColorArray(bytes.data());
    EXPECT_EQ(bytes[0].r, 128);
    EXPECT_EQ(bytes[3].r, 255);
    EXPECT_EQ(bytes[3].g, 0);
    // Float colours cannot be viewed as ColorRGBA32, so the iterator is null although the copy
    // above succeeds.
    EXPECT_TRUE(mesh->GetColorBegin().IsNull());

    // Prefilled with 9 so that a zero afterwards proves the copy wrote it; the quad has no
    // tangents.
    std::vector<Vector4f> tangents(4, Vector4f(9, 9, 9, 9));
    mesh->ExtractTangentArray(tangents.data());
    EXPECT_EQ(tangents[2].w, 0.0f);
    // Three floats are requested from a two-component UV. Elements 6 to 8 belong to vertex 2, so
    // element 7 is its y and element 8 is the missing component, filled with zero.
    std::vector<float> uv3(12, 9.0f);
    mesh->ExtractUvArray(0, uv3.data(), 3);
    EXPECT_EQ(uv3[7], 1.0f);
    EXPECT_EQ(uv3[8], 0.0f);
    // Setting null colours removes the channel, and the copy must then overwrite the earlier bytes
    // with zeros, alpha included.
    mesh->SetColors(static_cast<const ColorRGBA32*>(nullptr), 0);
    mesh->ExtractColorArray(bytes.data());
    EXPECT_EQ(bytes[0].a, 0);
}

TEST_F(MeshTest, IteratorsWalkTheirChannelAndAreEmptyForAnotherFormat)
{
    Mesh* mesh = Track(MakeQuadMesh());
    int count = 0;
    for (auto it = mesh->GetVertexBegin(); it != mesh->GetVertexEnd(); ++it, ++count)
        EXPECT_EQ(it->z, 0.0f);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(mesh->GetUvBegin(0)[2].x, 1.0f);
    // The float view steps by the channel's full stride, not by the size of a float, so it lands
    // on each vertex's first component.
    EXPECT_EQ(mesh->GetFloatUvBegin(0).GetStride(), mesh->GetStride(kShaderChannelTexCoord0));
    EXPECT_TRUE(mesh->GetUvBegin(1).IsNull());
    EXPECT_TRUE(mesh->GetTangentBegin().IsNull());
    // Replaces UV 0 with a single float per vertex: too narrow for Vector2f, but enough for the
    // float iterator.
    mesh->SetUv(0, std::vector<float>(4).data(), 1, 4);
    EXPECT_TRUE(mesh->GetUvBegin(0).IsNull());
    EXPECT_FALSE(mesh->GetFloatUvBegin(0).IsNull());
}

// ---- Index checks and bounds ----

TEST_F(MeshTest, IndexAndVertexChecks)
{
    Mesh* mesh = Track(MakeQuadMesh());
    // Null means the mesh's own indices, so the count of 0 has no effect. The quad's largest index
    // is 3, which needs 4 vertices.
    EXPECT_TRUE(mesh->ValidateVertexCount(4, nullptr, 0));
    EXPECT_FALSE(mesh->ValidateVertexCount(3, nullptr, 0));
    const uint16_t indices[3] = {0, 7, 1};
    // The count limits the scan: one index reads just the 0, while two reach the 7, which is not
    // below 7.
    EXPECT_TRUE(mesh->ValidateVertexCount(7, indices, 1));
    EXPECT_FALSE(mesh->ValidateVertexCount(7, indices, 2));
    mesh->ByteSwapIndices();
    // The second index, 1, occupies bytes 2 and 3. After the swap its 1 sits in byte 3 and it
    // reads as 256, so the check against 4 vertices fails.
    EXPECT_EQ(mesh->GetIndexBuffer()[3], 1);
    EXPECT_FALSE(mesh->ValidateVertexCount(4, nullptr, 0));
}

TEST_F(MeshTest, SubMeshBoundsOfDataThatCannotBeReadAreZero)
{
    const AABB zero;
    const struct
    {
        // Each case damages a new quad in one way, so a failure points at a single cause through
        // the trace name.
        const char* name;
        std::function<void(SharedMeshData&)> damage;
    } cases[] = {
        {"indices past the buffer", [](SharedMeshData& d) { d.m_SubMeshes[0].indexCount = 100; }},
        {"a first byte past the buffer", [](SharedMeshData& d) { d.m_SubMeshes[0].firstByte = 400; }},
        {"an odd first byte", [](SharedMeshData& d) { d.m_SubMeshes[0].firstByte = 1; }},
        {"indices past the vertices",
         [](SharedMeshData& d)
         {
             // The quad has 4 vertices, so index 9 is past the end. The range itself stays
             // readable, which means each index must be rejected on its own.
             const uint16_t far = 9;
             for (size_t i = 0; i < d.m_IndexBuffer.size(); i += 2)
                 std::memcpy(d.m_IndexBuffer.data() + i, &far, 2);
         }},
        {"half-float positions",
         [](SharedMeshData& d)
         {
             VertexChannelsLayout formats = d.m_VertexData.GetChannelsLayout();
             formats.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
             // Stored data of another format: the layout changes, the bytes stay.
             d.m_VertexData.Resize(d.m_VertexData.GetVertexCount(), 1, 0, d.m_VertexData.GetStreamsLayout(), formats);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = Track(MakeQuadMesh());
        // Writes past the mesh's setters, which might refuse or correct such values, to reach a
        // state that only stored data could have.
        c.damage(const_cast<SharedMeshData&>(mesh->GetSharedMeshData()));
        mesh->RecalculateSubmeshBounds(0);
        EXPECT_EQ(mesh->GetBounds(0), zero);
        // The calls from here on have no expectations of their own; they have to get through the
        // damaged data without crashing.
        dynamic_array<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        mesh->RecalculateBounds();
        mesh->RecalculateNormals();
        mesh->UpdateSubMeshVertexRange(0);
    }
}

TEST_F(MeshTest, BoundsSettersNotifyEvenWhenNothingChanges)
{
    Mesh* mesh = Track(MakeQuadMesh());
    // Attached before the setters run, so it records every message they send to the mesh's users.
    MeshUserRecorder& user = NewUser(*mesh);
    const AABB same = mesh->GetBounds();
    mesh->SetBounds(same);
    mesh->SetBounds(0, mesh->GetBounds(0));
    mesh->RecalculateSubmeshBounds(0);
    // Exactly one message per call: the overall setter, the submesh setter and the recalculation
    // each notify, although every box stays the same.
    EXPECT_EQ(user.messages, (std::vector<std::string>{"bounds", "bounds", "bounds"}));
    EXPECT_EQ(mesh->GetBounds(), same);
}
