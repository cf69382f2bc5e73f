#pragma once
// The frame's render step and when a drawn frame is presented. A direct
// device presents a frame at the start of the next one, so that the main
// thread starts the next frame's work before the driver blocks; a threaded
// device, and the first frame after a screen change, present at once.
// Main thread only.

class GfxDevice;

// True after the render step drew a frame that has not been presented yet.
extern bool gFramePendingPresent;
// When set, the frame just drawn is presented at the end of the same frame.
// Each end-of-frame present test clears it.
extern bool gPresentAtEndOfFrame;

// Hands the shell's screen and the frame time to the cameras, and gives
// them the least scene draw while no other render step is installed.
void InstallPlayerRenderScreen();
// The deferred loops' materials from the graphics settings' shaders (part
// of the above).
void InstallRenderPathMaterialServices();

// The device the frame draws with; a null device while none is created.
GfxDevice& GetPlayerGfxDevice();

// Tries to recover a lost device until it is valid or recovery fails;
// true when it is valid.
bool EnsureGfxDeviceValid();

// Draws every active display; presents at once when presentNow is set.
void PlayerRender(bool presentNow);
void PresentFrameNow();
// Presents only when the screen's window is visible.
void PresentIfWindowVisible();
// End of frame: a threaded device always presents, a direct one only when
// gPresentAtEndOfFrame is set.
void PresentAfterFrame(bool threadedDevice);
