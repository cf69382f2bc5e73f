/*
 * Runs script-side helper methods through the real bindings and checks the text they return,
 * together with the calls a recording device saw and the messages logged. An exception comes back
 * as its type and message in the result string, so one comparison covers success and failure
 * alike. Most tests reset or remember the device's call counts right before the step they measure,
 * because setting up objects can make device calls too. A few reach past the scripts to inspect
 * queued renderers, bound targets or the recorded pass directly.
 */
#include "Runtime/ScriptBindings/GraphicsBindings.h"

#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/ScriptRenderTargets.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/ScriptBindings/GraphicsScriptingForTests.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ShaderLang::FastPropertyName;

namespace
{
// Two draws are queued: the first with a property block, layer 40 and sub-mesh 7, the second on
// layer 3 without a block. The binding forwards layer and sub-mesh unchanged, so the corrections
// to 0 happen where the renderer is made.
TEST_F(GraphicsBindingsTest, DrawMeshCopiesTheBlockAndMovesAnOutOfRangeLayerToZero)
{
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("Queued");
    const FastPropertyName name("_Tint");
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(mesh));
    arguments.AddObject(Wrapper(material));
    arguments.AddInt(name.index);
    // The block reads 2 after the draw while the queued copy below still holds 1, which shows that
    // the renderer does not refer back to the block.
    EXPECT_EQ(Result("DrawMeshWithBlock", arguments), "2") << "the block itself changed";

    IntermediateRenderers& queued = GetGlobalIntermediateRenderers();
    ASSERT_EQ(queued.GetRendererCount(), 2u) << "no camera: queued for every camera";
    const MeshIntermediateRenderer& first =
        *static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNode(0).renderer);
    EXPECT_EQ(first.GetLayer(), 0) << "layer 40 renders on layer 0";
    EXPECT_EQ(first.GetSubMeshIndex(), 0) << "sub-mesh 7 of a one sub-mesh cube";
    EXPECT_EQ(first.GetMaterial(0).GetInstanceID(), material->GetInstanceID());
    const ShaderPropertySheet& copied = first.GetOwnProperties();
    const int offset = copied.FindPropertyOffset(name, kShaderPropFloat);
    // Has to be an ASSERT: the next line reads at this offset, and a negative one would be outside
    // the sheet.
    ASSERT_GE(offset, 0);
    EXPECT_EQ(copied.GetValueAt<float>(offset), 1.0f) << "the value at the time of DrawMesh";

    const MeshIntermediateRenderer& second =
        *static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNode(1).renderer);
    EXPECT_EQ(second.GetLayer(), 3);
    // A negative offset is how the sheet says that it has no such property.
    EXPECT_LT(second.GetOwnProperties().FindPropertyOffset(name, kShaderPropFloat), 0) << "no block, no values";
}

// Goes through the three states of the recorded pass: none yet, set, and set with its shader
// destroyed since. The first and the last must behave the same.
TEST_F(GraphicsBindingsTest, DrawMeshNowNeedsASetPassFirst)
{
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("Immediate");
    {
        LogCapture log;
        m_Device.ClearCalls();
        // The missing pass is only logged, so the script call itself still returns normally.
        EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
        EXPECT_EQ(Call("DrawMeshNowMatrix", {mesh}), "ok");
        EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
        EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
    }
    ScriptingArguments pass;
    pass.AddObject(Wrapper(material));
    pass.AddInt(1);
    EXPECT_EQ(Result("SetPass", pass), "True");
    // The state identifies the shader by instance ID, which is what lets the last part of this
    // test notice its destruction.
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), material->GetShader()->GetInstanceID());
    m_Device.ClearCalls();
    EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
    EXPECT_EQ(Call("DrawMeshNowMatrix", {mesh}), "ok");
    // One device draw for each of the two calls.
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 2);

    // The pass's shader is gone: back to the error.
    Shader* shader = material->GetShader();
    Forget(shader);
    DestroySingleObject(shader);
    // A fresh capture, so the message from the first part cannot satisfy the check below.
    LogCapture log;
    m_Device.ClearCalls();
    EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
    EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}

// With two passes the valid indices are 0 and 1. The values cover far too high, negative, and 2,
// the first index past the end, where an off-by-one in the range check would show.
TEST_F(GraphicsBindingsTest, SetPassOutOfRangeLogsTheMaterialsPassCount)
{
    Quelt::Material* material = TwoPassMaterial("Twice");
    for (int index : {5, -1, 2})
    {
        LogCapture log;
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(material));
        arguments.AddInt(index);
        EXPECT_EQ(Result("SetPass", arguments), "False") << index;
        EXPECT_TRUE(log.Contains("Trying to access pass " + std::to_string(index) +
                                 ", but material 'Twice' subshader (0) has only 2 valid passes."))
            << index;
    }
    // Instance ID 0 is the empty reference, so none of the failed calls left a shader for
    // DrawMeshNow to pick up.
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), 0) << "nothing recorded";
}

// One script call makes three attempts and joins their outcomes with '|'. The first two raise
// argument exceptions; the third goes ahead, and its invalid pass number 7 shows up only in the
// log.
TEST_F(GraphicsBindingsTest, BlitsRefuseMissingMaterialsAndOffsetsAndCheckThePass)
{
    Quelt::Material* material = TwoPassMaterial("Twice");
    LogCapture log;
    EXPECT_EQ(Call("Blits", {material}),
              "System.ArgumentException:material is null|System.ArgumentException:offsets is null|drew");
    EXPECT_TRUE(log.Contains("Invalid pass number (7) for Graphics.Blit. Material=Twice, npasses=2"));
}

// An unmet requirement is a different refusal from a bad index: SetPass returns False in both
// cases, but here the log must stay empty and nothing may be recorded.
TEST_F(GraphicsBindingsTest, SetPassOfAPassThatNeedsSoftVegetationIsRefusedSilently)
{
    Quelt::Material* material = MakeMaterial(
        MakeShader("Shader \"Test/Soft\" { SubShader { Pass { Tags { \"RequireOptions\" = \"SoftVegetation\" } " +
                   ShaderProgramsForTests() + " } } }"));
    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(material));
    arguments.AddInt(0);
    EXPECT_EQ(Result("SetPass", arguments), "False");
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), 0);
}

// A single pop without a push is expected to log three messages, one for each stack. The zero in
// the view matrix's translation shows that the failed pop did not leave a shifted view behind.
TEST_F(GraphicsBindingsTest, AnUnbalancedPopMatrixLogsOncePerStack)
{
    LogCapture log;
    EXPECT_EQ(Result("PopMatrix", {}), "ok");
    size_t empty = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.text.find("Matrix stack empty") != std::string::npos)
            ++empty;
    EXPECT_EQ(empty, 3u);
    EXPECT_EQ(m_Device.GetViewMatrix().Get(0, 3), 0.0f);
}

// The accepted numbers are 1, 4, 5 and 7. The refused ones include the gaps between them as well
// as the values just outside both ends, so a plain range check would not pass.
TEST_F(GraphicsBindingsTest, BeginTakesOnlyTheFourModes)
{
    const ScriptingSetPassState& state = GetScriptingSetPassState();
    (void)state;
    for (int mode : {1, 4, 5, 7})
    {
        ScriptingArguments arguments;
        arguments.AddInt(mode);
        EXPECT_EQ(Result("Begin", arguments), "ok") << mode;
    }
    // Cleared after the valid modes, so the zero count at the end speaks only for the refused
    // ones.
    m_Device.ClearCalls();
    for (int mode : {0, 2, 3, 6, 8, -1})
    {
        ScriptingArguments arguments;
        arguments.AddInt(mode);
        EXPECT_EQ(Result("Begin", arguments), "QueltEngine.QueltException:Invalid mode for GL.Begin") << mode;
    }
    EXPECT_EQ(m_Device.CountCalls("ImmediateBegin"), 0) << "nothing begun";
}

// Each row breaks one rule about a colour and depth pair and names the exact message. The four
// rules are a missing depth surface, a missing colour surface, and the two ways of mixing the
// screen with a render texture.
TEST_F(GraphicsBindingsTest, BadRenderBuffersRaiseTheirArgumentExceptionsAndBindNothing)
{
    RenderTexture* texture = MakeRenderTexture();
    const int rt = texture->GetInstanceID();
    // Surfaces go to the script as integer addresses, so a row can build a buffer with any mix of
    // ID and surface, including 0 for none.
    const int64_t rtColor = Address(texture->GetColorSurfaceHandle());
    const int64_t rtDepth = Address(texture->GetDepthSurfaceHandle());
    const int64_t screenColor = Address(m_Device.GetActiveRenderColorSurface(0));
    const int64_t screenDepth = Address(m_Device.GetActiveRenderDepthSurface());
    // These guard the table: if a surface were missing, its address would be 0 and a row about
    // mixing would test the missing buffer rule instead.
    ASSERT_NE(rtColor, 0);
    ASSERT_NE(rtDepth, 0);
    ASSERT_NE(screenColor, 0);
    const std::string prefix = "System.ArgumentException:Graphics.SetRenderTarget called with ";
    struct Case
    {
        int colorRT;
        int64_t color;
        int depthRT;
        int64_t depth;
        std::string expected;
    } cases[] = {
        {rt, rtColor, rt, 0, prefix + "bad depth RenderBuffer."},
        {rt, 0, rt, rtDepth, prefix + "bad color RenderBuffer."},
        {0, screenColor, rt, rtDepth,
         prefix + "color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {rt, rtColor, 0, screenDepth,
         prefix + "depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    // Taken after the texture and surfaces are set up, so only bindings made by the cases could
    // change it.
    const int bindings = m_Device.CountCalls("SetRenderTargets");
    for (const Case& c : cases)
    {
        ScriptingArguments arguments;
        arguments.AddInt(c.colorRT);
        arguments.AddInt64(c.color);
        arguments.AddInt(c.depthRT);
        arguments.AddInt64(c.depth);
        EXPECT_EQ(Result("SetRenderTarget", arguments), c.expected);
    }
    // The array's length of 0 has to reach validation as it is. This is why the bindings pass on
    // the script's count.
    EXPECT_EQ(Result("SetEmptyRenderTargets", {}), prefix + "empty (or null) color RenderBuffer array.");
    EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), bindings) << "nothing bound";
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// A script's load action works once: the binding takes the 2 from the surface and leaves 0 behind.
TEST_F(GraphicsBindingsTest, ALoadActionSetByAScriptIsUsedByOneBindingOnly)
{
    RenderTexture* texture = MakeRenderTexture();
    ScriptingArguments arguments;
    arguments.AddInt(texture->GetInstanceID());
    arguments.AddInt64(Address(texture->GetColorSurfaceHandle()));
    arguments.AddInt64(Address(texture->GetDepthSurfaceHandle()));
    EXPECT_EQ(Result("LoadActionOnce", arguments), "0,2,0");
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[0], 2) << "the binding used it";

    // The same result a second time shows that the surface really went back to 0 after the first
    // binding, since a leftover 2 would be the first value read.
    EXPECT_EQ(Result("LoadActionOnce", arguments), "0,2,0");
    m_Device.ClearCalls();
    // A third binding without setting it again loads.
    ScriptingArguments plain;
    plain.AddInt(texture->GetInstanceID());
    plain.AddInt64(Address(texture->GetColorSurfaceHandle()));
    plain.AddInt(texture->GetInstanceID());
    plain.AddInt64(Address(texture->GetDepthSurfaceHandle()));
    EXPECT_EQ(Result("SetRenderTarget", plain), "ok");
    // The device sees 0 because the two earlier bindings used up the values that were set.
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[0], 0);
    // A default buffer has no surface: nothing is written, 0 reads back.
    EXPECT_EQ(Result("DefaultBufferActions", {}), "0,0");
}

// The full set-up reads one load and one store action per colour buffer:
// arrays shorter than the colour array are refused before anything binds.
TEST_F(GraphicsBindingsTest, AFullSetUpWithTooFewActionsRaisesAndBindsNothing)
{
    RenderTexture* texture = MakeRenderTexture();
    const std::string refused = "System.ArgumentException:Graphics.SetRenderTarget called with fewer load or store "
                                "actions than color RenderBuffers.";
    // A null expected text marks the rows that must be refused; their shared message is in
    // refused.
    struct Case
    {
        int loads;
        int stores;
        // The script binds two colour buffers, so {1, 2} and {2, 1} each fall one short on a
        // single side. {3, 5} passes because only too few actions are an error; extra ones are
        // ignored.
        const char* expected;
    } cases[] = {{1, 2, nullptr}, {2, 1, nullptr}, {-1, 2, nullptr}, {2, -1, nullptr},
                 {0, 0, nullptr}, {2, 2, "ok"},    {3, 5, "ok"}};
    for (const Case& c : cases)
    {
        // Each row starts from the screen. Without this, a texture left active by a successful row
        // would hide a wrong binding or look like one.
        RenderTexture::SetActive(nullptr);
        // Counted after the reset above, which may itself bind targets.
        const int bindings = m_Device.CountCalls("SetRenderTargets");
        ScriptingArguments arguments;
        arguments.AddInt(texture->GetInstanceID());
        arguments.AddInt64(Address(texture->GetColorSurfaceHandle()));
        arguments.AddInt64(Address(texture->GetDepthSurfaceHandle()));
        arguments.AddInt(c.loads);
        arguments.AddInt(c.stores);
        EXPECT_EQ(Result("FullSetup", arguments), c.expected ? c.expected : refused) << c.loads << " " << c.stores;
        if (c.expected == nullptr)
        {
            EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), bindings) << c.loads << " " << c.stores;
            EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        }
        else
        {
            EXPECT_EQ(RenderTexture::GetActive(0), texture);
            // Index 1 is checked, so the second element of the action array must have been read,
            // not just the first.
            EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[1], 2) << "the given actions";
        }
    }
}

// One name is set on the block and the other is not, so both outcomes of the property lookup are
// covered: the stored value and the getter's fallback.
TEST_F(GraphicsBindingsTest, PropertyBlockReadsGiveTheTablesDefaults)
{
    ScriptingArguments arguments;
    arguments.AddInt(FastPropertyName("_Offsets").index);
    arguments.AddInt(FastPropertyName("_NeverSet").index);
    EXPECT_EQ(Result("BlockReads", arguments), "True|0|1,4|1,0|True|True");
}

// Accessors on a block whose sheet was released raise "GetRef". The two other rows pin exceptions
// to that: SetTexture looks at its texture before the sheet, and DrawMesh treats the block as
// absent.
TEST_F(GraphicsBindingsTest, AFreedPropertyBlockRaisesGetRefAndANullTextureComesFirst)
{
    struct Case
    {
        const char* what;
        const char* expected;
    } cases[] = {
        {"SetFloat", "System.NullReferenceException:GetRef"},
        {"GetVector", "System.NullReferenceException:GetRef"},
        {"isEmpty", "System.NullReferenceException:GetRef"},
        {"Clear", "System.NullReferenceException:GetRef"},
        {"SetTextureNull", "System.ArgumentException:texture is null"},
        // A block without a sheet is no block; nothing to copy.
        {"DrawMesh", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallWith("OnFreedBlock", c.what), c.expected) << c.what;
}

// These exceptions come with an empty message, which tells a missing object apart from a freed
// property block and its "GetRef".
TEST_F(GraphicsBindingsTest, NullAndDestroyedObjectsRaiseTheEmptyNullReference)
{
    Quelt::Material* material = TwoPassMaterial("Doomed");
    ScriptingArguments pass;
    pass.AddObject(Wrapper(material));
    pass.AddInt(0);
    // Needed first: without a recorded pass DrawMeshNow would log and return before it looked at
    // the mesh, and no exception would come.
    EXPECT_EQ(Result("SetPass", pass), "True");
    EXPECT_EQ(Call("DrawMeshNow", {nullptr}), "System.NullReferenceException:");
    Mesh* mesh = MakeCubeMesh();
    // The wrapper is taken while the mesh is alive, so afterwards the script holds a reference
    // that is not null itself but whose native object is gone.
    ScriptingObjectPtr meshWrapper = Wrapper(mesh);
    DestroySingleObject(mesh);
    ScriptingArguments destroyed;
    destroyed.AddObject(meshWrapper);
    EXPECT_EQ(Result("DrawMeshNow", destroyed), "System.NullReferenceException:");
    EXPECT_EQ(Result("DrawMeshNowMatrix", destroyed), "System.NullReferenceException:");

    // The same order for the material: wrapper first, then destruction.
    ScriptingObjectPtr materialWrapper = Wrapper(material);
    Forget(material);
    DestroySingleObject(material);
    ScriptingArguments gone;
    gone.AddObject(materialWrapper);
    gone.AddInt(0);
    EXPECT_EQ(Result("SetPass", gone), "System.NullReferenceException:");
}

// Under the identity matrix the visible volume runs from -1 to 1. The first plane reads as normal
// x = 1 and distance 1, so a point at x = -1 gives 1 * -1 + 1 = 0 and lies exactly on it.
TEST_F(GraphicsBindingsTest, PlanesOfTheIdentityMatrixAndBoxesAgainstThem)
{
    EXPECT_EQ(CallWith("Planes", "first"), "1,1") << "left plane x >= -1";
    EXPECT_EQ(CallWith("Planes", "straddle"), "True");
    EXPECT_EQ(CallWith("Planes", "outside"), "False");
    EXPECT_EQ(CallWith("Planes", "null"), "System.ArgumentNullException:Value cannot be null.\nParameter name: planes");
}
// The counterpart of the first test: with a camera given, the draw must appear in that camera's
// list and the global one must stay empty.
TEST_F(GraphicsBindingsTest, DrawMeshWithACameraQueuesForThatCameraOnlyWithItsProbeAnchor)
{
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("ForOne");
    Camera* camera = MakeCameraObject();
    // The camera's own transform serves as the anchor, as any live transform would do for
    // comparing the ID.
    Transform& anchor = camera->GetComponent<Transform>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(mesh));
    arguments.AddObject(Wrapper(material));
    arguments.AddObject(Wrapper(camera));
    arguments.AddObject(Wrapper(&anchor));
    EXPECT_EQ(Result("DrawMeshForCamera", arguments), "ok");
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetRendererCount(), 0u);
    // ASSERT, because the next line takes the list's first node.
    ASSERT_EQ(camera->GetIntermediateRenderers().GetRendererCount(), 1u);
    const IntermediateRenderer& queued =
        *static_cast<const IntermediateRenderer*>(camera->GetIntermediateRenderers().GetSceneNode(0).renderer);
    EXPECT_EQ(queued.GetLayer(), 2);
    EXPECT_EQ(queued.GetReflectionProbeUsage(), 3) << "simple";
    EXPECT_EQ(queued.GetProbeAnchor().GetInstanceID(), anchor.GetInstanceID());
    // The bounds are stored in world space, so the matrix has to be applied to the mesh's box when
    // it is queued.
    EXPECT_EQ(camera->GetIntermediateRenderers().GetBounds(0).GetCenter(), Vector3f(0, 0, 5)) << "the box moved along";
    // Emptied by hand, so the queued draw does not stay on the camera after the test.
    camera->ClearIntermediateRenderers();
}

// Each pair is the owning texture's instance ID and whether there is a surface, for colour and
// then depth. The screen has ID 0 but still has real surfaces.
TEST_F(GraphicsBindingsTest, TheActiveBuffersAreTheScreensUntilARenderTextureIsBound)
{
    EXPECT_EQ(Result("ActiveBuffers", {}), "0,True|0,True");
    RenderTexture* texture = MakeRenderTexture();
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Result("ActiveBuffers", {}),
              std::to_string(texture->GetInstanceID()) + ",True|" + std::to_string(texture->GetInstanceID()) + ",True");
    EXPECT_EQ(Result("Screen", {}), "ok");
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// Calls the binding functions directly, with arrays that really hold nine entries, so the limit of
// eight is tested where it is applied and not in the script layer.
TEST_F(GraphicsBindingsTest, ASimpleBindingOfNineColourBuffersBindsEightAndLeavesTheNinthsActions)
{
    RenderTexture* textures[9];
    RenderSurfaceBase* colors[9];
    RenderTexture* resolved[9];
    for (int i = 0; i < 9; ++i)
    {
        textures[i] = MakeRenderTexture();
        colors[i] = textures[i]->GetColorSurfaceHandle().object;
        // Every surface starts with 2, so whichever surfaces the binding used can be told from the
        // rest by their return to 0.
        colors[i]->loadAction = 2;
        resolved[i] = textures[i];
    }
    RenderSurfaceBase* depth = textures[0]->GetDepthSurfaceHandle().object;
    ASSERT_EQ(ValidateRenderBuffers(9, colors, depth), nullptr);
    SetRenderTargetSimple(9, colors, resolved, depth, 0, -1);
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorCount, 8);
    // Index 7 is the last slot that fits, which shows that the limit is eight and not seven.
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[7], 2);
    EXPECT_EQ(colors[7]->loadAction, 0) << "taken by the binding";
    EXPECT_EQ(colors[8]->loadAction, 2) << "the ninth is left alone";
}

// A block stores only the texture's ID, so this covers the way back from the ID to the same script
// object.
TEST_F(GraphicsBindingsTest, PropertyBlockTexturesReadBackAsTheirWrapper)
{
    RenderTexture* texture = MakeRenderTexture();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(texture));
    arguments.AddInt(FastPropertyName("_MainTex").index);
    EXPECT_EQ(Result("BlockTexture", arguments), "True,False");
}

// Slot 1 gets the texture's ID. Slot 2 is given no texture and must reach the device as ID 0,
// since the call is still made in order to empty the slot.
TEST_F(GraphicsBindingsTest, RandomWriteTargetsTakeTheTexturesIDOrNone)
{
    RenderTexture* texture = MakeRenderTexture();
    m_Device.ClearCalls();
    EXPECT_EQ(Call("RandomWrite", {texture}), "ok");
    EXPECT_EQ(
        m_Device.CallTexts("SetRandomWriteTargetTexture"),
        (std::vector<std::string>{"SetRandomWriteTargetTexture(1, " + std::to_string(texture->GetTextureID()) + ")",
                                  "SetRandomWriteTargetTexture(2, 0)"}));
    EXPECT_EQ(m_Device.CountCalls("ClearRandomWriteTargets"), 1);
}

// Zero usable lights is a valid input: the light setup still runs, and the script sees no
// exception.
TEST_F(GraphicsBindingsTest, VertexLightsSkipNullLightsAndANullArray)
{
    EXPECT_EQ(Call("VertexLights", {nullptr}), "ok");
}

// The device calls no null callback.
TEST_F(GraphicsBindingsTest, ANullPluginCallbackReachesTheDeviceAndCallsNothing)
{
    m_Device.ClearCalls();
    EXPECT_EQ(Result("NullPluginCallback", {}), "ok");
    // The event must still arrive once, so the null is not filtered out on the way to the device.
    EXPECT_EQ(m_Device.CountCalls("IssuePluginEventCallback"), 1);
}

} // namespace
