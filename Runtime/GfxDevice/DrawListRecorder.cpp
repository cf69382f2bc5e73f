/*
 * Passes and render states are noted as they are applied, and each draw then writes one line made
 * from the latest notes. All of it shares one state object, which holds the open file, the frame
 * and draw counters and the last noted pass. Starting a recording resets that object, so notes
 * made earlier do not carry over. Nothing here takes a lock, so the calls must not overlap between
 * threads.
 */
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// True only while a file is open: starting sets it as its last step and finishing clears it first.
bool gDrawListRecording = false;

namespace
{
struct DrawListState
{
    FILE* file = nullptr;
    // Stays 0 until the first BeginDrawListFrame, so draws made before that are written as frame
    // 0.
    int frame = 0;
    int drawIndex = 0;
    std::string material = "none";
    int passIndex = -1;
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    GfxRasterState raster;
};

DrawListState& State()
{
    // Built on first use, so it does not depend on the order in which global objects are
    // initialised.
    static DrawListState state;
    return state;
}
} // namespace

std::string FormatDrawListLine(int frame, int index, const char* mesh, const char* material, int passIndex,
                               const GfxBlendState& blend, const GfxDepthState& depth, const GfxStencilState& stencil,
                               const GfxRasterState& raster)
{
    // Only the numeric part goes through the fixed buffer, and snprintf keeps within it. The names
    // are appended to a string, so their length has no limit here. The casts give each argument
    // the type its format specifier expects.
    char states[256];
    std::snprintf(states, sizeof states,
                  " blend=%u,%u,%u,%u,%u,%u,%u,%u depth=%u,%u stencil=%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u raster=%d,%d,%g",
                  unsigned(blend.renderTargetWriteMask), unsigned(blend.srcBlend), unsigned(blend.dstBlend),
                  unsigned(blend.srcBlendAlpha), unsigned(blend.dstBlendAlpha), unsigned(blend.blendOp),
                  unsigned(blend.blendOpAlpha), unsigned(blend.alphaToMask), unsigned(depth.depthWrite),
                  unsigned(depth.depthFunc), unsigned(stencil.stencilEnable), unsigned(stencil.readMask),
                  unsigned(stencil.writeMask), unsigned(stencil.stencilFuncFront), unsigned(stencil.stencilPassOpFront),
                  unsigned(stencil.stencilFailOpFront), unsigned(stencil.stencilZFailOpFront),
                  unsigned(stencil.stencilFuncBack), unsigned(stencil.stencilPassOpBack),
                  unsigned(stencil.stencilFailOpBack), unsigned(stencil.stencilZFailOpBack), int(raster.cullMode),
                  int(raster.depthBias), double(raster.slopeScaledDepthBias));
    std::string line = "frame=" + std::to_string(frame) + " draw=" + std::to_string(index) + " mesh=";
    // Null and empty names both become "none", so every key has a value: "frame=2 draw=0 mesh=none
    // material=Sky pass=1 blend=...".
    line += mesh != nullptr && *mesh != 0 ? mesh : "none";
    line += " material=";
    line += material != nullptr && *material != 0 ? material : "none";
    line += " pass=" + std::to_string(passIndex);
    line += states;
    return line;
}

bool StartDrawListRecording(const char* path)
{
    // An earlier recording is closed first, since the reset below would otherwise drop its file
    // pointer without closing it.
    FinishDrawListRecording();
    DrawListState& state = State();
    state = DrawListState();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. A newly
    // created file is readable and writable by its owner alone.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        state.file = ::fdopen(fd, "a");
    if (state.file == nullptr)
    {
        // errno is saved before close and the string building, which may change it. The descriptor
        // is still ours to close only when fdopen failed; after a success, fclose closes it too.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ErrorString(
            ("The draw list '" + std::string(path) + "' is not recorded: " + std::strerror(error) + ".").c_str());
        return false;
    }
    gDrawListRecording = true;
    return true;
}

void StartDrawListRecordingFromEnvironment()
{
    const char* path = std::getenv("QUELT_DRAW_LIST");
    if (path != nullptr && *path != 0)
        StartDrawListRecording(path);
}

void FinishDrawListRecording()
{
    DrawListState& state = State();
    gDrawListRecording = false;
    if (state.file != nullptr)
    {
        std::fclose(state.file);
        state.file = nullptr;
    }
}

void BeginDrawListFrame()
{
    DrawListState& state = State();
    if (state.file == nullptr)
        return;
    // Flushing at each frame's start puts the finished frames in the file even if the process
    // later dies without closing it.
    std::fflush(state.file);
    ++state.frame;
    state.drawIndex = 0;
}

void NoteDrawListPass(const char* material, int passIndex)
{
    // The name is copied, so the caller's string may go away. The note holds for every later draw
    // until another pass replaces it.
    DrawListState& state = State();
    state.material = material != nullptr && *material != 0 ? material : "none";
    state.passIndex = passIndex;
}

void NoteDrawListState(const GfxBlendState& blend, const GfxDepthState& depth, const GfxStencilState& stencil,
                       const GfxRasterState& raster)
{
    DrawListState& state = State();
    state.blend = blend;
    state.depth = depth;
    state.stencil = stencil;
    state.raster = raster;
}

void NoteDrawListDraw(const char* mesh)
{
    DrawListState& state = State();
    if (state.file == nullptr)
        return;
    // The index is used and then advanced, so a frame's first draw is 0.
    const std::string line = FormatDrawListLine(state.frame, state.drawIndex++, mesh, state.material.c_str(),
                                                state.passIndex, state.blend, state.depth, state.stencil, state.raster);
    std::fputs(line.c_str(), state.file);
    std::fputc('\n', state.file);
}
