#pragma once
// A test hook: with QUELT_DRAW_LIST=<file> in the environment at start-up,
// the player appends one line per draw to that file, so that a test can
// compare what two devices were asked to draw. Each line holds the frame
// (counted from 1 at each rendered frame), the draw's index in it, the
// mesh's name ("none" for geometry without a mesh), the material's name
// and pass index (the shader's name and -1 for passes applied without a
// material), and the render-state descriptors the pass asked for. Off by
// default: each draw site then costs one test of a flag.

#include <string>

struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;

extern bool gDrawListRecording;

inline bool IsDrawListRecording()
{
    return gDrawListRecording;
}

// Opens the file (created when missing, appended to, never through a link).
// A file that cannot be opened logs one line and records nothing. False then.
bool StartDrawListRecording(const char* path);
// Reads QUELT_DRAW_LIST once; nothing when it is unset or empty.
void StartDrawListRecordingFromEnvironment();
// Flushes and closes the file; recording stops.
void FinishDrawListRecording();

// The frame numbers advance here; the draws after it belong to the next.
void BeginDrawListFrame();
void NoteDrawListPass(const char* material, int passIndex);
void NoteDrawListState(const GfxBlendState& blend, const GfxDepthState& depth, const GfxStencilState& stencil,
                       const GfxRasterState& raster);
void NoteDrawListDraw(const char* mesh);

// The line a draw is written as (without its end of line).
std::string FormatDrawListLine(int frame, int index, const char* mesh, const char* material, int passIndex,
                               const GfxBlendState& blend, const GfxDepthState& depth, const GfxStencilState& stencil,
                               const GfxRasterState& raster);
