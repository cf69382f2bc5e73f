// The demo's frame against the reference's: the player loop of a windowed
// player (scripts, culling, the forward loop, present) on the OpenGL Core
// device, its back buffer a pbuffer of the start-up size 640 x 480 as
// without a display, against the bare GL program's clear, draw and swap of
// the same scene into a 640 x 480 pbuffer. No vertical sync on either; both
// wait for the driver at the end of each frame, so that the time is the
// frame's own. The demo's script does not run here (this process loads no
// managed runtime), so its frames do not sleep.
#include "Compat/WGL/WGL.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Platform/Windows/BatchModeWindow.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

    // The player's start without a display, forced onto OpenGL Core at the
    // benchmark's size.
    static const char* const argv[] = {"QueltPlayer", "-force-glcore", "-screen-width", "640", "-screen-height", "480"};
    SetupArgv(int(sizeof(argv) / sizeof(argv[0])), argv);
    ParseGfxDeviceArgs();
    RegisterGfxDeviceFactoriesGLES();
    if (GetGlobalEventQueue() == nullptr)
        CreateGlobalEventQueue();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    gBatchMode = true;
    BatchModeWindowCell* window = nullptr;
    if (!PlayerInitEngineNoGraphics(QueltStr(data.c_str())) ||
        (window = CreateBatchModeWindow(u"Quelt Demo")) == nullptr || !GetScreenManager().SetWindow(window->window) ||
        !PlayerInitEngineGraphics() || GetGfxDevice().GetRenderer() != kGfxRendererOpenGLCore)
        return failure = "the demo did not start on OpenGL Core";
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
} // namespace

static void BM_DemoFrameVsBareGLFrame(benchmark::State& state)
{
    const std::string failure = StartDemoOnce();
    if (!failure.empty())
    {
        state.SkipWithError(failure.c_str());
        return;
    }
    const CurrentEGL engine;
    // Argument 0: the reference draws at the size of the demo's back buffer
    // (without a display, the master context's pbuffer, whatever the start-up
    // size asked; the sizes are reported beside the ratio). Argument 1: the
    // reference draws at 640 x 480.
    EGLint width = kWidth, height = kHeight;
    if (state.range(0) == 0)
    {
        eglQuerySurface(engine.display, engine.draw, EGL_WIDTH, &width);
        eglQuerySurface(engine.display, engine.draw, EGL_HEIGHT, &height);
    }
    DemoReferenceScene scene;
    auto reference = std::make_unique<ReferenceFrameGL>();
    std::string error;
    if (!MakeDemoReferenceScene(scene, &error) ||
        !reference->Create(scene, ReferenceFrameGL::Target::kPbuffer, width, height, &error))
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
            [&] {
                PlayerLoop(false, true, nullptr);
                glFinish();
            },
            [&] {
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
    // The demo's back buffer, and where the reference drew at its size,
    // whether the centre pixel (the cube's front face) is the reference's.
    EGLint demoWidth = 0, demoHeight = 0;
    eglQuerySurface(engine.display, engine.draw, EGL_WIDTH, &demoWidth);
    eglQuerySurface(engine.display, engine.draw, EGL_HEIGHT, &demoHeight);
    state.counters["demo_width"] = demoWidth;
    state.counters["demo_height"] = demoHeight;
    state.counters["reference_width"] = width;
    state.counters["reference_height"] = height;
    if (demoWidth == width && demoHeight == height)
    {
        uint8_t demoCentre[4] = {}, referenceCentre[4] = {};
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, demoCentre);
        peer.Restore();
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, referenceCentre);
        engine.Restore();
        int largest = 0;
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(demoCentre[c]) - int(referenceCentre[c])));
        state.counters["centre_difference"] = largest;
    }
    bench::ReportRatio(state, seconds, "bare GL clear + draw + swap", 1.3);
    // The reference's objects go with its own context current.
    reference.reset();
    engine.Restore();
}
BENCHMARK(BM_DemoFrameVsBareGLFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
