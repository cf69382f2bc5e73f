/*
 * Runs the mesh bindings the way a script does and checks both what the script sees and what the
 * native mesh holds afterwards. Most tests start from a small quad, call a method of the managed
 * MeshScripts class through the fixture's helpers, and compare the text it returns. Refusals show
 * up either in the shared log, read through m_Log and Logged, or as an exception's type and
 * message inside that text. A few tests call MeshICalls directly, to pass counts and arrays of
 * their own choosing. Log checks that count messages need the log cleared first.
 */
#include "Runtime/ScriptBindings/MeshBindings.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/ScriptBindings/MeshScriptingForTests.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// googletest names a suite after its fixture, so the alias lists these tests under their own name
// while sharing the fixture's code.
typedef MeshScriptingTest MeshBindingsTest;

// The 8 is the element size in bytes, two 4-byte floats, and has to agree with the Vector2 class
// passed beside it.
ScriptingArrayPtr Vector2Array(size_t length)
{
    return Scripting::NewManagedArray(GetCoreScriptingClasses().Vector2, 8, length);
}
} // namespace

// A mesh that is not readable refuses every guarded call with its own text
// naming the mesh, and returns empty arrays; the mesh is left as it was.
TEST_F(MeshBindingsTest, GuardedCallsOnAnUnreadableMeshLogTheirTextNamingTheMesh)
{
    // One guarded call with the text the script must return and the text that must be logged. A
    // refused getter returns an array of length "0", while a refused setter still returns "ok":
    // the refusal goes to the log and raises nothing in the script.
    struct Case
    {
        const char* call;
        const char* result;
        const char* message;
    };
    const Case cases[] = {
        {"vertices", "0", "Not allowed to access vertices on mesh 'Locked'"},
        {"normals", "0", "Not allowed to access normals on mesh 'Locked'"},
        {"tangents", "0", "Not allowed to access tangents on mesh 'Locked'"},
        {"colors", "0", "Not allowed to access colors on mesh 'Locked'"},
        {"colors32", "0", "Not allowed to access colors on mesh 'Locked'"},
        {"uv", "0", "Not allowed to access uv on mesh 'Locked'"},
        {"uv2", "0", "Not allowed to access uv on mesh 'Locked'"},
        {"GetUVs", "0", "Not allowed to access uv on mesh 'Locked'"},
        {"SetUVs", "ok", "Not allowed to access uv on mesh 'Locked'"},
        {"triangles", "0", "Not allowed to access triangles on mesh 'Locked'"},
        {"set_triangles", "ok", "Not allowed to access triangles on mesh 'Locked'"},
        {"GetTriangles", "0", "Not allowed to call GetTriangles() on mesh 'Locked'"},
        {"GetIndices", "0", "Not allowed to call GetIndices() on mesh 'Locked'"},
        {"SetIndices", "ok", "Not allowed to call SetIndices() on mesh 'Locked'"},
        {"set_vertices", "ok", "Not allowed to access vertices on mesh 'Locked'"},
        {"RecalculateBounds", "ok", "Not allowed to call RecalculateBounds() on mesh 'Locked'"},
        {"RecalculateNormals", "ok", "Not allowed to call RecalculateNormals() on mesh 'Locked'"},
    };
    Mesh* mesh = Quad("Locked");
    // Readability is dropped after the quad is filled, so the mesh has real data that a missing
    // guard would hand out.
    mesh->SetIsReadable(false);
    for (const Case& c : cases)
    {
        // Without this clear, messages of earlier rows would pile up and the check for exactly one
        // message would fail from the second row on.
        m_Log->Clear();
        EXPECT_EQ(OnMesh(*mesh, c.call), c.result) << c.call;
        EXPECT_TRUE(Logged(c.message)) << c.call;
        EXPECT_EQ(m_Log->Count(), 1u) << c.call;
    }
    // Four vertices and six indices, two triangles, are what the quad began with, so the refused
    // set_vertices, set_triangles and SetIndices wrote nothing.
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    // Calls without a guard still work on an unreadable mesh.
    m_Log->Clear();
    EXPECT_EQ(OnMesh(*mesh, "vertexCount"), "4");
    EXPECT_EQ(OnMesh(*mesh, "isReadable"), "False");
    // These two skip an unreadable mesh without a word.
    EXPECT_EQ(OnMesh(*mesh, "MarkDynamic"), "ok");
    EXPECT_EQ(OnMesh(*mesh, "UploadMeshData"), "ok");
    EXPECT_EQ(m_Log->Count(), 0u);
    EXPECT_EQ(mesh->GetMeshFlags() & kDynamicBuffers, 0u);
    // The counterpart on a readable mesh: the same call sets the flag here, which shows that the
    // zero above comes from the skipped call and not from a flag that is never set.
    Mesh* open = Quad("Open");
    EXPECT_EQ(OnMesh(*open, "MarkDynamic"), "ok");
    EXPECT_NE(open->GetMeshFlags() & kDynamicBuffers, 0u);
}

TEST_F(MeshBindingsTest, AMissingTextureSetReadsAsAnEmptyArrayNotZeros)
{
    Mesh* mesh = Quad();
    // The quad must have the first texture set and lack the second, otherwise the lengths 4 and 0
    // below would prove nothing.
    ASSERT_TRUE(mesh->HasChannel(kShaderChannelTexCoord0));
    ASSERT_FALSE(mesh->HasChannel(kShaderChannelTexCoord1));
    EXPECT_EQ(OnMesh(*mesh, "uv"), "4");
    EXPECT_EQ(OnMesh(*mesh, "uv2"), "0");
    EXPECT_EQ(OnMesh(*mesh, "tangents"), "0");
    EXPECT_EQ(OnMesh(*mesh, "colors"), "0");
    // Positions are there, so the zeros around this line come from the absent channels and not
    // from an empty mesh.
    EXPECT_EQ(OnMesh(*mesh, "vertices"), "4");
    EXPECT_EQ(OnMesh(*mesh, "boneWeights"), "0");
}

TEST_F(MeshBindingsTest, SettingTrianglesLeavesExactlyOneSubMesh)
{
    Mesh* mesh = Quad();
    // Starting from three sub-meshes makes the final count of one a result of the setter, as a
    // fresh quad has one already.
    mesh->SetSubMeshCount(3, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    ScriptingArrayPtr indices = Scripting::NewManagedArray(gMono.mono_get_int32_class(), 4, 3);
    int32_t* data = static_cast<int32_t*>(Scripting::GetArrayElementPtr(indices, 0, 4));
    // The highest index, 3, is the last of the quad's four vertices, so the bounds check lets this
    // triangle through.
    data[0] = 0, data[1] = 2, data[2] = 3;
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(mesh));
    arguments.AddArray(indices);
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "SetTriangles", arguments)), "3,1");
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
}

// The mesh's own refusals reach the script's log and leave the mesh as it
// was: too many vertices, indices past the vertices, arrays of the wrong
// length; null removes a channel.
TEST_F(MeshBindingsTest, BadScriptArraysGetTheMeshErrorsAndChangeNothing)
{
    Mesh* mesh = Quad();
    ScriptingArguments tooMany;
    tooMany.AddObject(Wrapper(mesh));
    // 65536 is above the limit of 65000 and would also become 0 if it were cut to 16 bits. The
    // returned "4" shows that the old vertices stay.
    tooMany.AddInt(65536);
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "SetVertexCount", tooMany)), "4");
    EXPECT_TRUE(Logged("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));

    ScriptingArrayPtr indices = Scripting::NewManagedArray(gMono.mono_get_int32_class(), 4, 3);
    int32_t* data = static_cast<int32_t*>(Scripting::GetArrayElementPtr(indices, 0, 4));
    // Index 4 is the first one out of bounds on a mesh whose vertices run from 0 to 3.
    data[0] = 0, data[1] = 1, data[2] = 4;
    ScriptingArguments past;
    past.AddObject(Wrapper(mesh));
    past.AddArray(indices);
    m_Log->Clear();
    CallTestMethod("MeshScripts", "SetTriangles", past);
    EXPECT_TRUE(Logged("Failed setting triangles. Some indices are referencing out of bounds vertices."));
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u) << "the refused indices leave the old ones";

    ScriptingArguments wrongLength;
    wrongLength.AddObject(Wrapper(mesh));
    // Three normals for four vertices: the setter refuses them, and the "4" read back is the old
    // channel, still whole.
    wrongLength.AddInt(3);
    m_Log->Clear();
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "SetNormals", wrongLength)), "4");
    EXPECT_TRUE(Logged("Mesh.normals is out of bounds. The supplied array needs to be the same size as the "
                       "Mesh.vertices array."));
    ScriptingArguments none;
    none.AddObject(Wrapper(mesh));
    // The count of -1 takes the null case: the channel itself goes away, whereas the wrong length
    // above left it alone.
    none.AddInt(-1);
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "SetNormals", none)), "0");
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelNormal));
}

TEST_F(MeshBindingsTest, ListsPassTheirCountAndUvSetsRoundTripInEveryWidth)
{
    // A newly produced mesh has no vertices, so the three counted below can come from the list
    // alone.
    Mesh* mesh = Keep(static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault)));
    EXPECT_EQ(Call("SetVerticesFromList", {Wrapper(mesh)}), "3:1");
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    Mesh* second = Quad();
    EXPECT_EQ(Call("RoundTripUVs", {Wrapper(second)}), "4:3.5,3|4:3|4");
    // The third texture set ends up with four components per vertex, so the width given by the
    // script reaches the vertex layout and is not cut to two.
    EXPECT_EQ(second->GetChannelType(kShaderChannelTexCoord2).dimension, 4);
}

// A list's count is never set past its item array: the array grows, keeping
// what it held.
TEST_F(MeshBindingsTest, ResizeListGrowsATooShortItemArray)
{
    MonoObject* list = Object_("NewUvList");
    ASSERT_NE(list, nullptr);
    MeshICalls::ResizeList(list, 10);
    ScriptingArguments at;
    at.AddObject(list);
    // Index 9 is the last item of a list resized to 10, so reading it fails if the count was
    // raised without growing the array behind it.
    at.AddInt(9);
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "ReadListAt", at)), "10:0");
    // The check is "at least", since the item array may grow beyond the requested count.
    EXPECT_GE(Scripting::GetArrayLength(MeshICalls::ExtractListData(list)), 10);
    EXPECT_EQ(MeshICalls::ExtractListData(nullptr), nullptr);
}

// A destination shorter than the mesh gets its own length's worth and its
// neighbour in memory is untouched.
TEST_F(MeshBindingsTest, GetUVsWritesNoMoreThanTheDestinationHolds)
{
    Mesh* mesh = Quad();
    MonoObject* arrays = Object_("NeighbouringArrays");
    ASSERT_NE(arrays, nullptr);
    // The script returns an array of arrays, so its element 0 is itself the destination array and
    // needs the cast back to an array pointer.
    ScriptingArrayPtr target = reinterpret_cast<ScriptingArrayPtr>(
        Scripting::GetArrayElementObject(reinterpret_cast<ScriptingArrayPtr>(arrays), 0));
    MeshICalls::GetUVsInternal(Wrapper(mesh), target, 0, 2);
    ScriptingArguments check;
    check.AddObject(arrays);
    // The part after the bar describes the neighbour: length 4 and four values of -7. An overrun
    // from the destination would change these.
    EXPECT_EQ(TestString(CallTestMethod("MeshScripts", "DescribeArrays", check)), "0,1|4,-7,-7,-7,-7");

    // A count past the array passes only the array's elements: the mesh
    // refuses them as too few.
    ScriptingArrayPtr two = Vector2Array(2);
    // Two elements are 16 bytes, while a count of 4 would read 32. Set 1 appears in the message as
    // uv2, because the script names start with uv for set 0.
    MeshICalls::SetUVsInternal(Wrapper(mesh), two, 1, 2, 4);
    EXPECT_TRUE(Logged("Mesh.uv2 is out of bounds."));
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelTexCoord1));
}

TEST_F(MeshBindingsTest, BlendShapeFramesFollowTheNameAndWeightRules)
{
    Mesh* mesh = Quad();
    // The script joins the result of each step with a bar, and the whole text is compared, so a
    // change in the order of checks or the wording of a message fails here.
    EXPECT_EQ(Call("BlendShapeRules", {Wrapper(mesh)}),
              "ok"
              "|System.ArgumentException:Blend shape frame weight must be greather than previous frame weight"
              "|ok|2"
              "|ok"
              "|System.ArgumentException:Blend shape name already exists"
              "|ok"
              "|System.ArgumentException:AddBlendShape() input arrays size must match mesh vertex count"
              "|System.ArgumentException:AddBlendShape() input arrays size must match mesh vertex count"
              "|2,1,-1,B,2"
              "|1,0.75"
              "|System.ArgumentException:Blend shape frame index out of range."
              "|System.ArgumentException:Blend shape index out of range."
              "|System.ArgumentException:Blend shape index out of range."
              "|4,0"
              "|System.ArgumentException:GetBlendShapeFrameVertices() output arrays size must match mesh vertex count"
              "|System.ArgumentException:GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    ASSERT_EQ(shapes.channels.size(), 2u);
    // Frames of all channels lie in one flat array, and each channel holds its first index and its
    // count. Channel 0 covers frames 0 and 1, channel 1 frames 2 and 3, so fullWeights[2] is the
    // first weight of the second channel. Four frames in total also means that the refused ones
    // left nothing behind.
    EXPECT_EQ(shapes.channels[0].frameIndex, 0);
    EXPECT_EQ(shapes.channels[0].frameCount, 2);
    EXPECT_EQ(shapes.channels[1].frameIndex, 2);
    EXPECT_EQ(shapes.channels[1].frameCount, 2);
    EXPECT_EQ(shapes.shapes.size(), 4u);
    ASSERT_EQ(shapes.fullWeights.size(), 4u);
    EXPECT_EQ(shapes.fullWeights[2], 0.25f);
    // Normals are recorded per frame: two frames of the same channel may differ in having them.
    EXPECT_TRUE(shapes.shapes[2].hasNormals);
    EXPECT_FALSE(shapes.shapes[3].hasNormals);
    EXPECT_EQ(OnMesh(*mesh, "GetBlendShapeNameNegative"), "System.ArgumentException:Blend shape index out of range.");
}

// Null and destroyed meshes raise the empty null reference; the two calls
// that check their argument first log before they look at the mesh.
TEST_F(MeshBindingsTest, CallsOnADestroyedMeshRaiseTheEmptyNullReference)
{
    // The list mixes getters, setters and calls with an index. GetTopologyNegative is both a bad
    // index and a dead mesh, and the dead mesh must win.
    const char* calls[] = {"vertices",
                           "set_vertices",
                           "triangles",
                           "uv",
                           "GetUVs",
                           "SetUVs",
                           "subMeshCount",
                           "bounds",
                           "blendShapeCount",
                           "GetBlendShapeName",
                           "AddBlendShapeFrame",
                           "Clear",
                           "boneWeights",
                           "bindposes",
                           "GetTopologyNegative"};
    for (const char* call : calls)
    {
        Mesh* mesh = Quad();
        // The wrapper is fetched while the mesh still exists, because the native pointer must not
        // be used once the mesh is destroyed. That is also why the call below passes the wrapper
        // and not the mesh.
        ScriptingObjectPtr wrapper = Wrapper(mesh);
        DestroySingleObject(mesh);
        EXPECT_EQ(Call("OnMesh", {wrapper}, call), "System.NullReferenceException:") << call;
    }

    Mesh* mesh = Quad();
    m_Log->Clear();
    // The "ok" belongs to the negative count, which is logged and dropped without an exception
    // even though the mesh is gone.
    EXPECT_EQ(Call("DestroyedNegativeSubMeshCount", {Wrapper(mesh)}), "ok|System.NullReferenceException:");
    EXPECT_TRUE(Logged("subMeshCount can't be set to negative value"));
    EXPECT_EQ(OnMesh(*Quad(), "GetBlendShapeNameNegative"), "System.ArgumentException:Blend shape index out of range.");
}

TEST_F(MeshBindingsTest, TopologyOfABadSubMeshLogsAndReadsZero)
{
    Mesh* mesh = Quad();
    // A bad sub-mesh index is logged and reads as 0, unlike a bad blend shape index, which raises
    // an ArgumentException.
    EXPECT_EQ(OnMesh(*mesh, "GetTopologyNegative"), "0");
    EXPECT_TRUE(Logged("Failed getting topology. Submesh index is out of bounds."));
}

TEST_F(MeshBindingsTest, ScriptsMakeMeshesBoundToTheirWrapper)
{
    MonoObject* wrapper = Object_("Create");
    Mesh* mesh = Keep(NativeOf<Mesh>(wrapper));
    ASSERT_NE(mesh, nullptr);
    // The link must hold both ways: the wrapper leads to the mesh, and the mesh gives back the
    // same wrapper object, not a second one.
    EXPECT_EQ(Wrapper(mesh), wrapper);
    EXPECT_TRUE(mesh->CanAccessFromScript());
    EXPECT_EQ(OnMesh(*mesh, "vertices"), "0");
    // A new mesh has one sub-mesh even before it has vertices.
    EXPECT_EQ(OnMesh(*mesh, "subMeshCount"), "1");
}
