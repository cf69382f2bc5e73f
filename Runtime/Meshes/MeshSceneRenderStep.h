#pragma once
// The least scene draw a camera runs until the render loops exist: every
// mesh renderer that should be in the scene, with a mesh, is drawn under
// its world matrix, each material slot's sub-mesh with pass 0 of that
// material (the default material for an empty slot). No culling, sorting
// or batching. Installed through SetCameraRenderStep, so that the real
// render loop can take its place. Main thread.

class Camera;
class CullResults;

void RenderMeshRenderersStep(Camera& camera, CullResults& results);
// Installs the step unless another is installed; the uninstall only takes
// out this one.
void InstallMeshSceneRenderStep();
void UninstallMeshSceneRenderStep();
