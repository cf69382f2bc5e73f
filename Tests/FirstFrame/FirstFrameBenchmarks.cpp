// The demo's frame against the reference's: the player loop of a windowed
// player (scripts, culling, the forward loop, present) on the OpenGL Core
// device against the bare GL program's clear, draw and swap of the same
// scene, both into a 640 x 480 pbuffer. The player starts without a display
// and switches to 640 x 480 as a windowed player's start does; its device
// then draws at that size, but without a display the switch leaves the
// master context's small pbuffer as the back buffer, so the benchmark makes
// a 640 x 480 pbuffer in the same config and makes it current for the
// engine's context. No vertical sync on either; both wait for the driver at
// the end of each frame, so that the time is the frame's own. The demo's
// script does not run here (this process loads no managed runtime), so its
// frames do not sleep.
//
// Aim 1.3. What each side asks of the driver per frame, traced below the GL
// layer: one clear, one indexed draw of the same 36 indices, the finish;
// the same depth, blend, rasteriser and sampler states, nothing re-made or
// re-validated from frame to frame. The differences left: the engine's lit
// program lights per pixel (its material's program) where the bare one
// lights per vertex, which on the bare side measured within the noise;
// the bare pbuffer's config has 10-bit colour and no stencil against the
// engine's 8-bit colour and stencil (also within the noise when swapped);
// 16-bit indices against 32-bit. The rasteriser's time is the two clears
// of colour and depth (three fifths of the whole process) and the draw.
// Its extra 0.1 ms on the engine's side was the stand-in WGL's contexts
// being made without a config: Mesa gave them a single-buffered visual, so
// they drew to the front of the pbuffer and every finish (and every switch
// away from the context) copied the whole 640 x 480 surface out through
// the EGL loader, with fresh pages each time. With the format's config the
// engine's finish waits as long as the bare one's.
// Measured on a shared 13-core machine (load average 5-10), the binaries
// before and after in turns, five runs of each: pinned to two cores,
// medians 1.37 before and 1.18 after (ranges 1.36-1.38 and 1.15-1.20);
// unpinned 1.61 and 1.31 (1.59-1.71 and 1.25-1.34). The property sheets'
// values now grow by doubling (each renderer's light and reflection probe
// values were added one by one, each add moving all of them): in turns
// again, four runs of each, no change the load lets one see (pinned 1.20
// before and after, unpinned 1.36 and 1.33, ranges 1.34-1.37 and
// 1.25-1.38). Unpinned, the row sits at its aim, not under it.
// The main thread's share is what is left (about 0.12 ms against 0.04 ms
// for the bare side's calls and its two context switches, unpinned). Of
// the player loop, by its profile pinned to two cores: the forward loop's
// draw and clear calls into the driver (about a fifth, Mesa's own
// validation and binning), culling (an eighth, spread over the LOD data,
// the frustum planes, the light lists' per-frame arrays and the job
// hand-offs), the renderer's probe values added to the batcher's property
// sheet one by one (a twentieth), the realtime GI's per-frame light and
// environment keys (3%), the physics step's job wake-ups (3%). The audio
// mixer took a tenth: without an output device every update mixes a whole
// block, and each block zero-filled every group's buffer, copied the
// master's buffer into the block and walked every slot of the channel
// pool (512 by default, each its own allocation) twice for the few
// playing.
// Silent groups now keep their zeroed buffers, the master's block is
// handed over, the pool walks stop at the last playing channel: a
// twentieth is left, the master's fill and its unit's copy (the unit
// runs every block, its clock with it). Built-in names looked up by their
// strings (2%) now go through a hash of the name.
// In turns with the binary before (five runs each, load average 5-10):
// pinned to two cores, medians 1.23 before and 1.20 after the mixer
// change (ranges 1.21-1.23 and 1.20-1.23), unpinned 1.31 and 1.27
// (1.30-1.35 and 1.23-1.31); with the names too, pinned 1.23 and 1.19
// (1.21-1.25 and 1.19-1.22), unpinned 1.33 and 1.28 (1.29-1.36 and
// 1.27-1.31). Unpinned, the row is under its aim, not under 1.25.
// The player loop's profile again, pinned to three cores: the engine's own
// code is spread thin, nothing above an eighth. Gone from it: the camera
// set-up's, the lightmaps' and the fog's keywords looked up by name each
// frame (a lock and a map search each, 1.3% of the loop; the indices are
// now kept per keyword registry), the camera-to-world matrix inverted five
// times a frame (1.5%; now kept with the view matrix it inverts), and the
// forward loop's batcher growing its sheet step by step at each frame's
// first draws (under 1%; it starts with room for them). In turns with the
// binary before (ten runs each, load average 3.5-9): pinned to three
// cores, medians 1.213 before and 1.205 after (ranges 1.17-1.24 and
// 1.18-1.23), lower after in seven of the ten turns: the 3-4% of the loop
// is below what the load lets one see. What is left of the loop: the
// draw and clear calls into the driver (a fifth), culling (an eighth: the
// cull results' and light lists' arrays allocated afresh each frame, the
// LOD data, the frustum planes and shadow cull data, the job hand-offs),
// the probe and SH values added to the sheet property by property for
// every draw (5%), the mixer (4%, half of it the master unit's scratch and
// the master's buffer zeroed each block), the realtime GI's light and
// environment keys (3%), the physics step (2%), the preload manager's
// upload step (2%), the input axes (1.5%) and the frame-rate limit (1.3%).
// The clear's scissor (on and off again every frame, 0.5% and the driver's
// revalidation after it) covers the whole target here, but leaving it out
// needs the bound surface's own size, not the camera's idea of it.
#define GL_GLEXT_PROTOTYPES 1
#include "Compat/WGL/WGL.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Platform/Windows/BatchModeWindow.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 640, kHeight = 480;

// The context, display and surfaces current on this thread, put back after
// the reference drew.
struct CurrentEGL
{
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    void Restore() const { eglMakeCurrent(display, draw, read, context); }
};

// A pbuffer of the benchmark's size in the config of the engine's current
// surface, current for the engine's context while it lives; the master's
// own surface is current again afterwards.
class EnginePbuffer
{
public:
    explicit EnginePbuffer(const CurrentEGL& engine) : m_Engine(engine)
    {
        EGLint id = 0, count = 0;
        EGLConfig config = nullptr;
        if (!eglQuerySurface(engine.display, engine.draw, EGL_CONFIG_ID, &id))
            return;
        const EGLint byId[] = {EGL_CONFIG_ID, id, EGL_NONE};
        if (!eglChooseConfig(engine.display, byId, &config, 1, &count) || count != 1)
            return;
        const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
        m_Surface = eglCreatePbufferSurface(engine.display, config, size);
        if (m_Surface != EGL_NO_SURFACE && !eglMakeCurrent(engine.display, m_Surface, m_Surface, engine.context))
        {
            eglDestroySurface(engine.display, m_Surface);
            m_Surface = EGL_NO_SURFACE;
        }
    }
    ~EnginePbuffer()
    {
        if (m_Surface == EGL_NO_SURFACE)
            return;
        m_Engine.Restore();
        eglDestroySurface(m_Engine.display, m_Surface);
    }
    EnginePbuffer(const EnginePbuffer&) = delete;
    EnginePbuffer& operator=(const EnginePbuffer&) = delete;
    bool IsCurrent() const { return m_Surface != EGL_NO_SURFACE && eglGetCurrentSurface(EGL_DRAW) == m_Surface; }

private:
    CurrentEGL m_Engine;
    EGLSurface m_Surface = EGL_NO_SURFACE;
};

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/qff-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// The engine starts once a process, and the benchmark runs more than once
// (repetitions, the iteration estimate): the demo is started on the first
// run and kept until the process ends. Empty: started.
std::string StartDemoOnce()
{
    static std::string failure = "not started";
    static bool tried = false;
    if (tried)
        return failure;
    tried = true;
    static BenchmarkRuntimeFolderGLES runtimeFolder;
    if (!WGLIsAvailableForTests())
        return failure = "no OpenGL context from EGL on this machine (no Mesa llvmpipe?)";
    static TempFolder folder;
    const std::string data = folder.Path() + "/Demo_Data";
    const std::string build = std::string("'" QUELT_GAMEBUILDER_PROGRAM "' demo '") + data + "' >/dev/null 2>&1";
    if (folder.Path().empty() || std::system(build.c_str()) != 0)
        return failure = "the game builder did not write the demo";

    // The player's start without a display, forced onto OpenGL Core, with
    // the windowed player's start-up resolution switch at the benchmark's
    // size (batch mode has none).
    static const char* const argv[] = {"QueltPlayer", "-force-glcore"};
    SetupArgv(int(sizeof(argv) / sizeof(argv[0])), argv);
    ParseGfxDeviceArgs();
    RegisterGfxDeviceFactoriesGLES();
    if (GetGlobalEventQueue() == nullptr)
        CreateGlobalEventQueue();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    gBatchMode = true;
    SetScreenManagerFactory(&CreateScreenManagerWin);
    BatchModeWindowCell* window = nullptr;
    if (!PlayerInitEngineNoGraphics(QueltStr(data.c_str())) ||
        (window = CreateBatchModeWindow(u"Quelt Demo")) == nullptr || !GetScreenManager().SetWindow(window->window) ||
        !PlayerInitEngineGraphics() || GetGfxDevice().GetRenderer() != kGfxRendererOpenGLCore)
        return failure = "the demo did not start on OpenGL Core";
    if (!GetScreenManager().SetResolutionImmediate(kWidth, kHeight, false, 0) ||
        GetScreenManager().GetWidth() != kWidth || GetScreenManager().GetHeight() != kHeight)
        return failure = "the start-up resolution switch failed";
    // The built level syncs every frame; the OpenGL device states no sync
    // interval its present honours, so the loop would pace itself to the
    // display's 60 a second. As a device whose present syncs (and a
    // pbuffer's never waits), the frame here is the frame's own time.
    GetGraphicsCaps().maxVSyncInterval = 4;
    BeginFirstLevel();
    SendPauseAndFocusMessages();
    gPlayerIsRunning = true;
    // Programs, uploads and pools settle in the first frames.
    for (int i = 0; i < 5; ++i)
        PlayerLoop(false, true, nullptr);
    glFinish();
    failure.clear();
    return failure;
}
// The engine's frame as the screen shows it, read from the default
// framebuffer with the pack state the engine's cache does not know of put
// back afterwards.
ReferenceImage ReadEngineFrame()
{
    GLint readFramebuffer = 0, packBuffer = 0, alignment = 4, rowLength = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    ReferenceImage image;
    image.width = kWidth;
    image.height = kHeight;
    const size_t stride = size_t(kWidth) * 4;
    std::vector<uint8_t> rows(stride * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    image.pixels.resize(rows.size());
    // GL reads bottom row first.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&image.pixels[size_t(y) * stride], &rows[size_t(kHeight - 1 - y) * stride], stride);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    return image;
}
} // namespace

static void BM_DemoFrameVsBareGLFrame(benchmark::State& state)
{
    const std::string failure = StartDemoOnce();
    if (!failure.empty())
    {
        state.SkipWithError(failure.c_str());
        return;
    }
    const CurrentEGL master;
    const EnginePbuffer pbuffer(master);
    if (!pbuffer.IsCurrent())
    {
        state.SkipWithError("no 640 x 480 pbuffer for the engine's context");
        return;
    }
    const CurrentEGL engine;
    DemoReferenceScene scene;
    auto reference = std::make_unique<ReferenceFrameGL>();
    std::string error;
    // The engine's default quality level forces a least anisotropy on every
    // texture, which the software rasteriser pays for on the cube's
    // minified faces: the bare frame samples the same way.
    int anisotropyMin = 1, anisotropyMax = 1;
    TextureSettings::GetAnisoLimits(anisotropyMin, anisotropyMax);
    const bool made = MakeDemoReferenceScene(scene, &error);
    scene.textureAnisotropy = std::max(1, anisotropyMin);
    if (!made || !reference->Create(scene, ReferenceFrameGL::Target::kPbuffer, kWidth, kHeight, &error))
    {
        engine.Restore();
        state.SkipWithError(("the reference did not start: " + error).c_str());
        return;
    }
    const CurrentEGL peer;
    reference->DrawFrame();
    glFinish();
    engine.Restore();

    bench::BesideSeconds seconds;
    long frames = 0;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds,
            [&]
            {
                PlayerLoop(false, true, nullptr);
                glFinish();
            },
            [&]
            {
                peer.Restore();
                reference->DrawFrame();
                glFinish();
                engine.Restore();
            });
        ++frames;
    }
    if (frames > 0)
    {
        state.counters["demo_ms"] = seconds.engine * 1000.0 / double(frames);
        state.counters["bare_gl_ms"] = seconds.peer * 1000.0 / double(frames);
    }
    // The frames stayed in the pbuffer and show the reference's scene
    // (the cube sits below the centre: the whole frame is compared, within
    // the on-screen test's tolerance).
    if (!pbuffer.IsCurrent())
    {
        reference.reset();
        state.SkipWithError("the engine's frames left the 640 x 480 pbuffer");
        return;
    }
    const ReferenceImage demoFrame = ReadEngineFrame();
    peer.Restore();
    const ReferenceImage referenceFrame = reference->ReadFrame();
    engine.Restore();
    const ImageDifference difference = CompareImages(referenceFrame, demoFrame, 3);
    state.counters["differing_share"] = double(difference.differing) / double(std::max<size_t>(difference.pixels, 1));
    if (!difference.Matches(0.005))
    {
        reference.reset();
        state.SkipWithError("the demo's frame is not the reference's scene");
        return;
    }
    bench::ReportRatio(state, seconds, "bare GL clear + draw + swap", 1.3);
    // The reference's objects go with its own context current.
    reference.reset();
    engine.Restore();
}
BENCHMARK(BM_DemoFrameVsBareGLFrame)->Unit(benchmark::kMillisecond);
