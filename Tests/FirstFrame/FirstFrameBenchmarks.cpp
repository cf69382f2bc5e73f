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
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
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
} // namespace

static void BM_DemoFrameVsBareGLFrame(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES runtimeFolder;
    if (!WGLIsAvailableForTests())
    {
        state.SkipWithError("no OpenGL context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    TempFolder folder;
    const std::string data = folder.Path() + "/Demo_Data";
    const std::string build = std::string("'" QUELT_GAMEBUILDER_PROGRAM "' demo '") + data + "' >/dev/null 2>&1";
    if (folder.Path().empty() || std::system(build.c_str()) != 0)
    {
        state.SkipWithError("the game builder did not write the demo");
        return;
    }

    // The player's start without a display, forced onto OpenGL Core at the
    // benchmark's size.
    const char* const argv[] = {"QueltPlayer", "-force-glcore", "-screen-width", "640", "-screen-height", "480"};
    SetupArgv(int(sizeof(argv) / sizeof(argv[0])), argv);
    if (GetGlobalEventQueue() == nullptr)
        CreateGlobalEventQueue();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    gBatchMode = true;
    BatchModeWindowCell* window = nullptr;
    if (!PlayerInitEngineNoGraphics(QueltStr(data.c_str())) || (window = CreateBatchModeWindow(u"Quelt Demo")) == nullptr ||
        !GetScreenManager().SetWindow(window->window) || !PlayerInitEngineGraphics() ||
        GetGfxDevice().GetRenderer() != kGfxRendererOpenGLCore)
    {
        state.SkipWithError("the demo did not start on OpenGL Core");
        return;
    }
    BeginFirstLevel();
    SendPauseAndFocusMessages();
    gPlayerIsRunning = true;
    // Programs, uploads and pools settle in the first frames.
    for (int i = 0; i < 5; ++i)
        PlayerLoop(false, true, nullptr);
    glFinish();

    const CurrentEGL engine;
    DemoReferenceScene scene;
    auto reference = std::make_unique<ReferenceFrameGL>();
    std::string error;
    if (!MakeDemoReferenceScene(scene, &error) ||
        !reference->Create(scene, ReferenceFrameGL::Target::kPbuffer, kWidth, kHeight, &error))
    {
        engine.Restore();
        state.SkipWithError(("the reference did not start: " + error).c_str());
    }
    else
    {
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
        bench::ReportRatio(state, seconds, "bare GL clear + draw + swap", 1.3);
    }
    // The reference's objects go with its own context current; then the
    // engine shuts down on its own.
    reference.reset();
    engine.Restore();
    FinishPlayerShutdown();
    DestroyBatchModeWindow(window);
}
BENCHMARK(BM_DemoFrameVsBareGLFrame)->Unit(benchmark::kMillisecond);
