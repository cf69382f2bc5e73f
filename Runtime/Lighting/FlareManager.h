#pragma once
// FlareManager: the records of every lens flare source (flare components and
// lights with a flare) by handle, slots reused and never removed; per camera
// with a flare layer, one brightness per slot that carries the fade from
// frame to frame; and the drawing of one camera's flares over its image:
// visibility and fading on jobs (occlusion rays cast beforehand on the main
// thread, since the raycast interface takes one thread at a time), quads
// built on jobs, one draw per run of flares sharing a texture. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/Flare.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class Camera;
namespace Quelt
{
class Material;
}

struct FlareRecord
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    // World position, or for a directional source the direction it points.
    Vector3f position = Vector3f(0, 0, 0);
    int flareInstanceID = 0;
    uint32_t layerMask = 0xFFFFFFFFu;
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = false;
};

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

const int kFlareVisibilityBatch = 10;
const int kFlareGeometryBatch = 64;

// One element as the geometry jobs see it, with what it takes from its flare.
struct FlareElementSlot
{
    FlareElement element;
    float brightness = 0.0f;
    ColorRGBAf sourceColor = ColorRGBAf(0, 0, 0, 0);
    int layout = 0;
    Vector3f viewPosition = Vector3f(0, 0, 0);
    Vector2f halfTexel = Vector2f(0, 0);
};
// The four vertices of one element.
void BuildFlareElementVertices(const FlareElementSlot& slot, bool linear, bool swizzle, FlareVertex* out);

// The next value of a camera's brightness towards the target.
float FadeFlareBrightness(float value, float target, float fadeSpeed, float deltaTime);

// The frame's delta time for fading (the player's time manager installs it;
// without it a frame counts as 1 second).
typedef float (*FlareDeltaTimeFunc)();
void SetFlareDeltaTimeFunc(FlareDeltaTimeFunc func);

class FlareManager
{
public:
    // The first free slot, else a new one; its brightness is 0 for every
    // camera.
    int AddFlare();
    void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void RemoveFlare(int handle);
    // Null for a slot out of range or not in use.
    const FlareRecord* Find(int handle) const;
    size_t GetSlotCount() const { return m_Records.size(); }

    // A fresh array of one 0 per slot (any older one discarded); by instance
    // ID, so that a destroyed camera's key is never dereferenced.
    void AddCamera(int cameraID);
    void RemoveCamera(int cameraID);
    // Null while the camera has no flare layer.
    std::vector<float>* GetCameraBrightness(int cameraID);

    // The current camera's flares; main thread.
    void RenderFlares();
    // Brings the current camera's brightness values up to date.
    void UpdateVisibility(const Camera& camera);
    // What the last RenderFlares did, for tests: its geometry work items and
    // its draws (vertex counts).
    int GetLastGeometryJobCount() const { return m_LastGeometryJobs; }
    const std::vector<int>& GetLastDrawVertexCounts() const { return m_LastDraws; }

    // Forgets every record and camera (engine clean-up and tests).
    void Clear();

private:
    std::vector<FlareRecord> m_Records;
    std::map<int, std::vector<float>> m_Cameras;
    int m_LastGeometryJobs = 0;
    std::vector<int> m_LastDraws;
};

FlareManager& GetFlareManager();

// The flare material, made from "Hidden/Internal-Flare" when first needed
// (again when it was destroyed); null without the shader.
Quelt::Material* EnsureFlareMaterial();

// The camera's post-layer step: its flares when its game object has an
// enabled flare layer.
void RenderCameraFlares(Camera& camera);
