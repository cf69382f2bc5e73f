/*
 * Records commands into buffers, executes them on a recording device and compares the device
 * calls, log texts and counts that come out. The fixture makes the mesh, two-pass material and
 * target that the tests share, and installs hooks for blits and plug-in callbacks that report into
 * two globals. Those globals, the log-once set and the texture pool are shared state, so SetUp
 * prepares them before a test and the order of TearDown matters. Besides drawing, the tests follow
 * ownership: temporaries between buffer and pool, and references between buffers and event lists.
 */
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Render textures work and every program is made.
class CommandBufferDevice : public RecordingGfxDevice
{
public:
    // The lambda edits the capabilities the base constructor hands it. The widest render texture
    // of these tests has 32 texels, well under the limit of 256.
    CommandBufferDevice()
        : RecordingGfxDevice(kGfxRendererNull,
                             [](GraphicsCaps& c)
                             {
                                 c.hasRenderToTexture = true;
                                 c.maxRenderTextureSize = 256;
                                 c.npotRenderTextures = 1;
                                 // The loop variable is a reference, so the table itself is
                                 // written; a copy would leave the formats as they were.
                                 for (bool& f : c.supportsRenderTextureFormat)
                                     f = true;
                                 c.hasNativeDepthTexture = true;
                                 c.hasInstancing = true;
                                 c.hasIndirectDraw = true;
                             })
    {
    }
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        // The base's answer is dropped. The caller gets the program made below, so whether one
        // exists does not depend on the base.
        RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
};

// The trailing space lets two passes be joined directly, which is how SetUp builds a shader with
// passes 0 and 1.
std::string PassText()
{
    return "Pass { " + ShaderProgramsForTests() + " } ";
}

// The arguments of one call to the blit hook. The pointers are borrowed and are compared while the
// fixture's objects are still alive.
struct BlitCall
{
    Texture* source;
    RenderTexture* destination;
    Quelt::Material* material;
    int pass;
};
// Global because the hook is a plain function pointer, with no room for a test's own state.
std::vector<BlitCall> gBlits;
void RecordBlit(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass)
{
    gBlits.push_back(BlitCall{source, destination, material, pass});
}

// The sum of the event ids and not a count of calls, so a wrong id shows as well as a wrong number
// of calls.
int gPluginEvents = 0;
void PluginCallback(int eventID)
{
    gPluginEvents += eventID;
}
// Plays the check for loaded plug-ins: PluginCallback alone passes, so other functions and null
// are refused.
bool OnlyTheTestCallback(const void* address)
{
    return address == reinterpret_cast<const void*>(&PluginCallback);
}

// Lets a logged text be compared whole, without its line end. The empty test comes first because
// back() on an empty string is undefined; a text of blanks alone ends up empty.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class RenderingCommandBufferTest : public ShaderAssetTestOn<CommandBufferDevice>
{
protected:
    void SetUp() override
    {
        // The base goes first, since the mesh, material and texture below are made with its
        // helpers.
        ShaderAssetTestOn<CommandBufferDevice>::SetUp();
        SetMeshUploadFunction(&UploadMeshForTests);
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        RenderTexture::CreateSurfaceMap();
        CreateRenderBufferManager();
        gBlits.clear();
        gPluginEvents = 0;
        SetCommandBufferBlitFunction(&RecordBlit);
        SetPluginCallbackCheck(&OnlyTheTestCallback);
        // A text already logged once stays silent, so one left by an earlier test would hide
        // messages that a later test counts.
        ClearLogOnceSet();
        m_Mesh = Keep(MakeQuadMesh());
        // The pass text stands twice in one sub-shader, so the material has passes 0 and 1: pass
        // -1 draws twice and pass 5 does not exist.
        m_TwoPasses = MakeMaterial(MakeShader("Shader \"Two\" { SubShader { " + PassText() + PassText() + "} }"));
        m_Target = MakeRenderTexture(32, 16);
    }
    void TearDown() override
    {
        SetCommandBufferBlitFunction(nullptr);
        SetPluginCallbackCheck(nullptr);
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->Cleanup();
        ReleaseRenderBufferManager();
        // Done before the base's TearDown, so that no texture is still active when the base cleans
        // up.
        RenderTexture::SetActive(nullptr);
        ShaderAssetTestOn<CommandBufferDevice>::TearDown();
        // SetUp made the map after the base's SetUp, yet it is dropped after the base's TearDown,
        // so it is still there while the base cleans up.
        RenderTexture::DestroySurfaceMap();
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        SetMeshUploadFunction(nullptr);
    }
    // Size and format are set before AwakeFromLoad, so the texture wakes with its final
    // description.
    RenderTexture* MakeRenderTexture(int width, int height, int format = kRTFormatARGB32)
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(format);
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        return texture;
    }
    // The device calls of the kinds a command buffer makes, in order.
    std::vector<std::string> Run(RenderingCommandBuffer& buffer)
    {
        // Calls outside this set are dropped, which keeps the expected lists short. ImmediateBegin
        // is one of them, so the test that counts quads asks the device itself.
        static const std::set<std::string> kShown = {"Clear",
                                                     "SetWorldMatrixAndType",
                                                     "SetShaderPropertiesCopied",
                                                     "DrawBuffers",
                                                     "DrawNullGeometry",
                                                     "DrawNullGeometryIndirect",
                                                     "SetRenderTargets",
                                                     "IssuePluginEventCallback"};
        // Limits the answer to one execution. The device keeps its full list afterwards, so
        // CountCalls after Run sees the last run alone.
        m_Device.ClearCalls();
        // Temporaries that no command releases stay with the buffer after this call.
        buffer.ExecuteCommandBuffer(*g_SharedPassContext);
        std::vector<std::string> names;
        for (const std::string& name : m_Device.CallNames())
            if (kShown.count(name) != 0)
                names.push_back(name);
        return names;
    }
    // The recording calls take the index of a property name and not its text.
    static int NameID(const char* name) { return ShaderLang::FastPropertyName(name).index; }

    Mesh* m_Mesh = nullptr;
    Quelt::Material* m_TwoPasses = nullptr;
    RenderTexture* m_Target = nullptr;
};

// The whole list of shown calls must match, so an extra call fails a case just as a missing one
// does.
TEST_F(RenderingCommandBufferTest, EachKindMakesItsDeviceCalls)
{
    const int temp = NameID("_CommandTemp");
    struct Case
    {
        const char* what;
        std::function<void(RenderingCommandBuffer&)> record;
        std::vector<std::string> calls;
    } cases[] = {
        {"DrawMesh, every pass",
         [&](RenderingCommandBuffer& b) {
             // Pass -1 means every pass. The matrix is set once, then properties and draw follow
             // for pass 0 and again for pass 1: five calls.
             b.AddDrawMesh(Matrix4x4f::identity, m_Mesh->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, -1, nullptr);
         },
         {"SetWorldMatrixAndType", "SetShaderPropertiesCopied", "DrawBuffers", "SetShaderPropertiesCopied",
          "DrawBuffers"}},
        {"DrawMesh, pass 1",
         [&](RenderingCommandBuffer& b)
         { b.AddDrawMesh(Matrix4x4f::identity, m_Mesh->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, 1, nullptr); },
         {"SetWorldMatrixAndType", "SetShaderPropertiesCopied", "DrawBuffers"}},
        {"DrawMesh without a mesh",
         [&](RenderingCommandBuffer& b)
         { b.AddDrawMesh(Matrix4x4f::identity, 0, m_TwoPasses->GetInstanceID(), 0, -1, nullptr); },
         {}},
        {"DrawProcedural",
         [&](RenderingCommandBuffer& b)
         { b.AddDrawProcedural(Matrix4x4f::identity, m_TwoPasses->GetInstanceID(), 0, 0, 3, 1, nullptr); },
         {"SetWorldMatrixAndType", "SetShaderPropertiesCopied", "DrawNullGeometry"}},
        {"DrawProceduralIndirect",
         [&](RenderingCommandBuffer& b)
         { b.AddDrawProceduralIndirect(Matrix4x4f::identity, m_TwoPasses->GetInstanceID(), 0, 0, 7, 16, nullptr); },
         {"SetWorldMatrixAndType", "SetShaderPropertiesCopied", "DrawNullGeometryIndirect"}},
        {"SetRenderTarget to a texture, then the targets before",
         [&](RenderingCommandBuffer& b)
         { b.AddSetRenderTarget(CommandBufferTarget::Texture(m_Target->GetInstanceID()), 0, -1); },
         {"SetRenderTargets", "SetRenderTargets"}},
        {"SetRenderTarget with colour and depth",
         [&](RenderingCommandBuffer& b)
         {
             // The same texture serves as colour and as depth. Of the two binds expected, the
             // first is the command's and the second puts the earlier targets back.
             const CommandBufferTarget color = CommandBufferTarget::Texture(m_Target->GetInstanceID());
             b.AddSetRenderTargetMultiple(1, &color, color, 0, -1);
         },
         {"SetRenderTargets", "SetRenderTargets"}},
        {"ClearRenderTarget",
         [&](RenderingCommandBuffer& b) { b.AddClearRenderTarget(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0); },
         {"Clear"}},
        {"GetTemporaryRT, SetRenderTarget by its name, ReleaseTemporaryRT",
         [&](RenderingCommandBuffer& b)
         {
             // The bind stands between the get and the release, the stretch in which the name
             // resolves to a texture.
             b.AddGetTempRT(temp, 16, 16, kRTFormatARGB32, 0, 1, 0, 1);
             b.AddSetRenderTarget(CommandBufferTarget::Temporary(temp), 0, -1);
             b.AddReleaseTempRT(temp);
         },
         {"SetRenderTargets", "SetRenderTargets"}},
        {"IssuePluginEvent",
         [&](RenderingCommandBuffer& b) { EXPECT_TRUE(b.AddIssuePluginEvent(&PluginCallback, 5)); },
         {"IssuePluginEventCallback"}},
    };
    for (const Case& c : cases)
    {
        // A new buffer for each case, so no command or temporary carries over.
        RenderingCommandBuffer buffer;
        c.record(buffer);
        EXPECT_EQ(Run(buffer), c.calls) << c.what;
        EXPECT_EQ(RenderTexture::GetActive(), nullptr) << c.what << ": the targets before are active again";
        buffer.ReleaseTempRenderTextures();
    }
    // One case issues one event with id 5; a callback that ran twice would give 10.
    EXPECT_EQ(gPluginEvents, 5);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

// One run is checked from three sides: the shared property sheet, the recorded blit and the state
// of the shadow map.
TEST_F(RenderingCommandBufferTest, GlobalsBlitsAndShadowModeReachTheirTargets)
{
    RenderingCommandBuffer buffer;
    buffer.AddSetGlobalFloat(NameID("_CBFloat"), 2.5f);
    buffer.AddSetGlobalVector(NameID("_CBVector"), Vector4f(1, 2, 3, 4));
    Matrix4x4f scale;
    // The three factors differ, so reading 3 at (1, 1) proves that the y scale arrived in its
    // place.
    scale.SetScale(Vector3f(2, 3, 4));
    buffer.AddSetGlobalMatrix(NameID("_CBMatrix"), scale);
    buffer.AddSetGlobalTexture(NameID("_CBTexture"), CommandBufferTarget::Texture(m_Target->GetInstanceID()));
    // Goes to RecordBlit, which draws nothing. That leaves a single SetRenderTargets in the run,
    // the one that restores the earlier targets.
    buffer.AddBlit(CommandBufferTarget::Texture(m_Target->GetInstanceID()), CommandBufferTarget::Builtin(2),
                   m_TwoPasses->GetInstanceID(), 1);
    RenderTexture* shadow = MakeRenderTexture(16, 16, kRTFormatShadowMap);
    shadow->SetFilterMode(1);
    // The mode belongs to the texture and not to the buffer, so it would outlast the run if the
    // walk did not undo it.
    buffer.AddSetShadowSamplingMode(CommandBufferTarget::Texture(shadow->GetInstanceID()), 1);
    EXPECT_EQ(Run(buffer), (std::vector<std::string>{"SetRenderTargets"})) << "the blit's targets are restored";

    ShaderPropertySheet& globals = g_SharedPassContext->properties;
    const int f = globals.FindPropertyIndex(ShaderLang::FastPropertyName("_CBFloat"), kShaderPropFloat);
    const int v = globals.FindPropertyIndex(ShaderLang::FastPropertyName("_CBVector"), kShaderPropVector);
    const int m = globals.FindPropertyIndex(ShaderLang::FastPropertyName("_CBMatrix"), kShaderPropMatrix);
    // A negative index means the name was not found. ASSERT ends the test there, before the reads
    // below use the index.
    ASSERT_TRUE(f >= 0 && v >= 0 && m >= 0);
    EXPECT_EQ(globals.GetFloatByIndex(f), 2.5f);
    EXPECT_EQ(globals.GetVectorByIndex(v), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(globals.GetValueAt<Matrix4x4f>(globals.GetValueOffset(m)).Get(1, 1), 3.0f);
    EXPECT_GE(globals.FindPropertyIndex(ShaderLang::FastPropertyName("_CBTexture"), kShaderPropTexture), 0);
    // ASSERT and not EXPECT, since gBlits[0] on an empty list would read past its end.
    ASSERT_EQ(gBlits.size(), 1u);
    EXPECT_EQ(gBlits[0].source, m_Target);
    EXPECT_EQ(gBlits[0].destination, nullptr) << "type 2 on the screen is the back buffer";
    EXPECT_EQ(gBlits[0].material, m_TwoPasses);
    EXPECT_EQ(gBlits[0].pass, 1);
    // The shadow map's mode and filter are put back after the walk.
    EXPECT_EQ(shadow->GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadow->GetFilterMode(), 1);
}

// Here the blit is really drawn, as one ImmediateBegin and ImmediateEnd pair per pass: pass 1
// gives one quad, and -1 gives two because the material has two passes.
TEST_F(RenderingCommandBufferTest, ABlitDrawsItsMaterialsPassesIntoTheDestination)
{
    // Takes out the RecordBlit that SetUp installed; with no hook the buffer draws the blit
    // itself.
    SetCommandBufferBlitFunction(nullptr);
    RenderTexture* destination = MakeRenderTexture(16, 16);
    const struct
    {
        int pass;
        int quads;
    } cases[] = {{1, 1}, {-1, 2}, {0, 1}};
    for (const auto& c : cases)
    {
        RenderingCommandBuffer buffer;
        buffer.AddBlit(CommandBufferTarget::Texture(m_Target->GetInstanceID()),
                       CommandBufferTarget::Texture(destination->GetInstanceID()), m_TwoPasses->GetInstanceID(),
                       c.pass);
        m_Device.ClearCalls();
        buffer.ExecuteCommandBuffer(*g_SharedPassContext);
        EXPECT_EQ(m_Device.CountCalls("ImmediateBegin"), c.quads) << "pass " << c.pass;
        EXPECT_EQ(m_Device.CountCalls("ImmediateEnd"), c.quads) << "pass " << c.pass;
        // The destination is bound for the quads, then the targets before.
        const std::vector<std::string> names = m_Device.CallNames();
        const auto firstBind = std::find(names.begin(), names.end(), "SetRenderTargets");
        const auto firstQuad = std::find(names.begin(), names.end(), "ImmediateBegin");
        // Both iterators point into one vector, so the comparison is of positions. A missing bind
        // gives end() and fails here; a missing quad is caught by the counts above.
        EXPECT_TRUE(firstBind < firstQuad) << "pass " << c.pass;
        EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), 2) << "pass " << c.pass;
        EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    }
}

// Three of the recorded commands are wrong and the buffer runs three times. Three texts are
// expected and not nine, so a message must not repeat from run to run.
TEST_F(RenderingCommandBufferTest, MissingTargetsAndBadPassesLogTheirTextOnce)
{
    const int temp = NameID("_GoneTemp");
    RenderingCommandBuffer buffer;
    buffer.SetName("Mine");
    buffer.AddGetTempRT(temp, 16, 16, kRTFormatARGB32, 0, 1, 0, 1);
    // The name is still held here, so this bind succeeds and logs nothing.
    buffer.AddSetRenderTarget(CommandBufferTarget::Temporary(temp), 0, -1);
    buffer.AddReleaseTempRT(temp);
    // After the release the same name no longer resolves, which gives the first expected text.
    buffer.AddSetRenderTarget(CommandBufferTarget::Temporary(temp), 0, -1);
    buffer.AddSetRenderTarget(CommandBufferTarget::Builtin(3), 0, -1);
    // The material has passes 0 and 1, so pass 5 is refused. Its text does not carry the buffer's
    // name, unlike the other two.
    buffer.AddDrawMesh(Matrix4x4f::identity, m_Mesh->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, 5, nullptr);
    LogCapture log;
    for (int run = 0; run < 3; ++run)
        Run(buffer);
    std::vector<std::string> texts;
    for (const LogCapture::Entry& entry : log.Entries())
        texts.push_back(Trimmed(entry.text));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "CommandBuffer: temporary render texture _GoneTemp not found while executing Mine "
                         "(SetRenderTarget)",
                         "CommandBuffer: built-in render texture type 3 not found while executing Mine "
                         "(SetRenderTarget)",
                         "RenderingCommandBuffer: invalid pass index 5 in DrawMesh"}));
    // Covers the third run, because Run clears the recorded calls at its start.
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}

// Compares two ways to execute: ExecuteCommandBufferNow gives the temporaries back when it ends,
// while ExecuteCommandBuffer leaves them with the buffer until its destruction.
TEST_F(RenderingCommandBufferTest, TemporariesGoBackToThePoolAfterAnImmediateRunAndWithTheBuffer)
{
    const int a = NameID("_TempA"), b = NameID("_TempB");
    RenderBufferManager& pool = *GetRenderBufferManager();
    {
        RenderingCommandBuffer buffer;
        buffer.AddGetTempRT(a, 16, 16, kRTFormatARGB32, 0, 1, 0, 1);
        buffer.AddGetTempRT(b, 8, 8, kRTFormatARGB32, 2, 0, 0, 1);
        ExecuteCommandBufferNow(buffer);
        EXPECT_EQ(pool.GetTakenCount(), 0u);
        EXPECT_EQ(buffer.GetTemporaryCount(), 0u);

        // No command releases the two names, so both textures stay taken after the walk.
        buffer.ExecuteCommandBuffer(*g_SharedPassContext);
        EXPECT_EQ(pool.GetTakenCount(), 2u);
        EXPECT_EQ(buffer.GetTemporaryCount(), 2u);
        // A copy does not hand back what the original got.
        RenderingCommandBuffer copy(buffer);
        EXPECT_EQ(copy.GetTemporaryCount(), 0u);
        // The commands are copied in full and the reference count starts at 1 again; the
        // temporaries alone stay behind.
        EXPECT_EQ(copy.GetSizeInBytes(), buffer.GetSizeInBytes());
        EXPECT_EQ(copy.GetRefCount(), 1);
    }
    // The destroyed buffer handed its two back.
    EXPECT_EQ(pool.GetTakenCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 2u);
}

// The size in bytes is the measure here: a refused command must leave it unchanged, and an
// accepted one adds its exact encoding.
TEST_F(RenderingCommandBufferTest, RecordingRefusesBadColourCountsAndForeignCallbacks)
{
    RenderingCommandBuffer buffer;
    // Nine entries, one more than is accepted, so the call with 9 still has a real array behind
    // it.
    CommandBufferTarget colors[9];
    LogCapture log;
    EXPECT_FALSE(buffer.AddSetRenderTargetMultiple(0, colors, colors[0], 0, -1));
    EXPECT_FALSE(buffer.AddSetRenderTargetMultiple(9, colors, colors[0], 0, -1));
    // Eight is the largest count taken. The 124 bytes checked below are this command's alone, as
    // the two refused ones left nothing.
    EXPECT_TRUE(buffer.AddSetRenderTargetMultiple(8, colors, colors[0], 0, -1));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Invalid color buffer count for SetRenderTarget"));
    EXPECT_EQ(buffer.GetSizeInBytes(), 124u);

    // Only a function of a loaded plug-in may be called back.
    log.Clear();
    auto notAPlugin = [](int) {};
    // The plus turns the lambda without captures into a plain function pointer, a real function
    // that the installed check does not know.
    EXPECT_FALSE(buffer.AddIssuePluginEvent(+notAPlugin, 1));
    EXPECT_FALSE(buffer.AddIssuePluginEvent(nullptr, 1));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(buffer.GetSizeInBytes(), 124u);
    SetPluginCallbackCheck(nullptr);
    EXPECT_FALSE(buffer.AddIssuePluginEvent(&PluginCallback, 1)) << "no loader, no callbacks";
    SetPluginCallbackCheck(&OnlyTheTestCallback);
    EXPECT_TRUE(buffer.AddIssuePluginEvent(&PluginCallback, 1));
    // The first 4 bytes lead from 124 to 128, already a multiple of 8, so the 16-byte payload
    // follows at once and ends at 144.
    EXPECT_EQ(buffer.GetSizeInBytes(), 124u + 4u + 16u);
    EXPECT_TRUE(buffer.AddIssuePluginEvent(&PluginCallback, 1));
    // Now the first 4 bytes end at 148, so 4 more pad up to 152 and the payload ends at 168.
    EXPECT_EQ(buffer.GetSizeInBytes(), 144u + 8u + 16u) << "the payload at the next 8-byte boundary";

    buffer.Clear();
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
}

// Commands differ in length, so past an unknown kind the walk cannot tell where the next one
// starts. It stops there, and the second clear does not run.
TEST_F(RenderingCommandBufferTest, AnUnknownKindLogsOnceAndSkipsTheRest)
{
    RenderingCommandBuffer buffer;
    buffer.SetName("Odd");
    buffer.AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    buffer.AppendRawCommandForTests(42);
    buffer.AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    LogCapture log;
    EXPECT_EQ(Run(buffer), std::vector<std::string>{"Clear"});
    // The second run stops at the same place but logs nothing more.
    EXPECT_EQ(Run(buffer), std::vector<std::string>{"Clear"});
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(Trimmed(log.Entries()[0].text),
              "Unknown RenderingCommandBuffer command: 42 (previous command: 7) in Odd");
}

// Follows one reference count: 1 from new, 4 after three adds, 2 after the removal, 1 after
// Release, and none once the context ends.
TEST_F(RenderingCommandBufferTest, EventListsHoldReferencesAndRunInOrder)
{
    // On the heap, because dropping the last reference deletes it.
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    {
        RenderEventsContext events(kCameraRenderEventCount);
        events.AddCommandBuffer(kCameraEventAfterForwardOpaque, buffer);
        // A duplicate is kept as an entry of its own, with its own reference.
        events.AddCommandBuffer(kCameraEventAfterForwardOpaque, buffer);
        events.AddCommandBuffer(kCameraEventAfterEverything, buffer);
        EXPECT_EQ(buffer->GetRefCount(), 4);
        EXPECT_EQ(events.GetTotalCommandBufferCount(), 3);

        m_Device.ClearCalls();
        events.ExecuteCommandBuffers(kCameraEventAfterForwardOpaque, *g_SharedPassContext);
        EXPECT_EQ(m_Device.CountCalls("Clear"), 2) << "twice in one list runs twice";

        // A copy holds copies of its own.
        RenderEventsContext copy(events);
        EXPECT_EQ(copy.GetTotalCommandBufferCount(), 3);
        EXPECT_NE(copy.GetCommandBuffers(kCameraEventAfterEverything)[0], buffer);
        EXPECT_EQ(buffer->GetRefCount(), 4);

        LogCapture log;
        events.AddCommandBuffer(0, nullptr);
        EXPECT_TRUE(log.Contains("A null command buffer was passed to Camera.AddCommandBuffer"));
        // Can live on the stack, since no list takes a reference to it.
        RenderingCommandBuffer other;
        events.RemoveCommandBuffer(kCameraEventAfterForwardOpaque, &other);
        EXPECT_EQ(events.GetTotalCommandBufferCount(), 3) << "a buffer not in the list";

        // One call removes both entries of this event; the entry under kCameraEventAfterEverything
        // stays.
        events.RemoveCommandBuffer(kCameraEventAfterForwardOpaque, buffer);
        EXPECT_EQ(buffer->GetRefCount(), 2) << "both entries and both references";
        EXPECT_EQ(events.GetTotalCommandBufferCount(), 1);

        // The script lets go; the list keeps it alive.
        buffer->Release();
        EXPECT_EQ(buffer->GetRefCount(), 1);
        m_Device.ClearCalls();
        events.ExecuteCommandBuffers(kCameraEventAfterEverything, *g_SharedPassContext);
        EXPECT_EQ(m_Device.CountCalls("Clear"), 1);
    }
    // The context's end dropped the last reference (the leak check sees it).
}
} // namespace

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The mesh comes from the MeshFilter and the matrix from the Transform. Two of the three commands
// lack a material or a renderer and must add no call.
TEST_F(RenderingCommandBufferTest, DrawRendererDrawsTheRenderersSubMeshAtItsTransform)
{
    // The order is identifiers, classes, then handlers, and the game object is made after all of
    // them.
    Quelt::InitializeMessageIdentifiers();
    Renderer::InitializeClass();
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();
    Quelt::InitializeMessageHandlers();
    Quelt::GameObject& go = CreateGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(m_Mesh->GetInstanceID()));
    // Moved after creation, so the test sees whether the draw brings the renderer's matrix up to
    // date.
    go.QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, 0));
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();

    RenderingCommandBuffer buffer;
    buffer.AddDrawRenderer(renderer->GetInstanceID(), m_TwoPasses->GetInstanceID(), 0, -1);
    buffer.AddDrawRenderer(renderer->GetInstanceID(), 0, 0, -1);
    buffer.AddDrawRenderer(0, m_TwoPasses->GetInstanceID(), 0, -1);
    EXPECT_EQ(Run(buffer), (std::vector<std::string>{"SetWorldMatrixAndType", "DrawBuffers", "DrawBuffers"}))
        << "both passes of the one renderer with a material";
    // The moved transform's matrix was computed before the draw.
    EXPECT_FALSE(renderer->IsTransformDirty());
    EXPECT_EQ(renderer->GetWorldMatrix().GetPosition().x, 3.0f);
    // Destroyed while the message handlers still exist.
    DestroyObjectHighLevel(&go);
    Quelt::CleanupMessageHandlers();
}
} // namespace
