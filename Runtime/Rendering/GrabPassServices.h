#pragma once
// What grab passes of the shader runtime need of the rendering side: the
// camera that is rendering and temporary render textures from the pool.
// Installed by the camera class at start-up, removed at its clean-up.
// Main thread.

void InstallGrabPassServices();
void RemoveGrabPassServices();
