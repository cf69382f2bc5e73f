#pragma once
// The strips that line and trail renderers draw: BuildLineStrip turns points
// with widths and colours into two camera-space vertices per point; the
// scheduling puts one geometry job per renderer that needs new vertices into
// the device's dynamic geometry buffer (the jobs run on workers, each over a
// private copy of its input); the drawing sets the camera-to-world matrix and
// draws the renderer's range as a triangle strip.
// Scheduling and drawing on the main thread; BuildLineStrip anywhere.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class Camera;
class ChannelAssigns;
class ShaderPropertySheet;

struct LineParameters
{
    void* outputVertices = nullptr;
    ColorRGBA32 colorKeys[5];
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    bool useColorKeys = false;
    // The device keeps vertex colours blue first: red and blue bytes swapped.
    bool swapRedBlue = false;
};

struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(StripVertex) == 24, "strip vertices are 24 bytes");

// Vertex, colour and the first texture coordinate.
const uint32_t kStripChannelMask = 0x0D;

// Writes 2 x count vertices to parameters.outputVertices; count >= 2.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, size_t count);

// What the strip machinery keeps per renderer.
struct StripRenderState
{
    DynamicGeometryChunkHandle chunk;
    uint32_t byteOffset = 0;
    int cameraInstanceID = 0;
    uint32_t vertexCount = 0;
};

// The renderer's side of scheduling: its points and parameters.
class IStripSource
{
public:
    virtual ~IStripSource() = default;
    virtual StripRenderState& GetStripState() = 0;
    virtual size_t GetStripPointCount() const = 0;
    // Copies the points (world space for trails; as stored for lines).
    virtual void CopyStripPoints(Vector3f* out) const = 0;
    virtual void GetStripParameters(LineParameters& out) const = 0;
    // Lines in local space: their local-to-world matrix; false otherwise.
    virtual bool GetStripLocalToWorld(Matrix4x4f& out) const = 0;
};

// Examines the renderers in batches of 128 and schedules a job for each with
// at least 2 points whose chunk expired or was built for another camera.
void ScheduleStripGeometryJobs(IStripSource* const* sources, size_t count, const Matrix4x4f& worldToCamera,
                               int cameraInstanceID);
// Draws one renderer's range; nothing below 2 points or without a chunk.
void DrawStrip(IStripSource& source, const Matrix4x4f& cameraToWorld, const ShaderPropertySheet* properties,
               const ChannelAssigns& channels);
