#pragma once
// Screenshots: a script's request is remembered; once a frame, after the
// cameras and the GUI have drawn, the player loop takes it: the back buffer
// is read (for a super size of 2 or more the frame is drawn again once per
// sub-pixel tile and the tiles interleaved) and a writer thread encodes the
// image as a PNG file. Capture runs on the main thread; at most one write
// runs at a time, and shut-down waits for it.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Textures/Image.h"

#include <memory>

// The screenshot a script asked for and the player loop has not yet taken.
struct PendingScreenshot
{
    QueltStr path;
    int superSize = 0;
    bool pending = false;
};
PendingScreenshot& GetPendingScreenshot();

// The largest super size; larger requests are clamped to it.
const int kMaxScreenshotSuperSize = 16;

// What a super-sized capture draws for each tile: the player installs its
// frame (the canvases' pre-render hooks, the cameras of display 0, the GUI
// and the overlays); without one, the cameras of display 0. Null puts that
// back.
typedef void ScreenshotTileRenderer();
void SetScreenshotTileRenderer(ScreenshotTileRenderer* renderer);

// Nothing without a pending request; a failed capture is not retried.
void TakePendingScreenshot();
// The screen as RGBA32, super-sized; null when it cannot be read or made.
std::unique_ptr<Image> CaptureScreenImage(int superSize);

struct ScreenshotWriteRequest
{
    QueltStr path;
    std::unique_ptr<Image> image;
};
// The writer thread's work: RGB24, PNG, the file; "Failed to store screen
// shot" when that fails. Frees the request.
void WriteScreenshotFile(ScreenshotWriteRequest* request);
// Returns once no screenshot is being written.
void WaitForScreenshotWriter();
