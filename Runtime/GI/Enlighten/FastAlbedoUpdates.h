#pragma once
// A system's albedo and emission: its renderers drawn with their materials'
// meta pass into temporary render targets, read back, dilated within charts
// and halved into the system's albedo and emission texels, then turned into
// the solver's albedo and emissive buffers; and the fast path that changes
// one instance's emissive colour without drawing. Main thread (it drives the
// device); the solver reads the buffers only through queued commands.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/Hash128.h"

class EnlightenSceneMapping;
class RadiosityData;
struct GIChartMap;
class Image;

// One renderer of a system as the meta pass draws it.
struct GIRendererEntry
{
    int instanceID = 0;
    // Realtime lightmap scale and offset within the system.
    Vector4f lightmapST = Vector4f(1, 1, 0, 0);
    // Terrain chunks: the chunk's scale and offset within the terrain.
    Vector4f tileST = Vector4f(1, 1, 0, 0);
};

// Meta pass flags.
enum
{
    kMetaAlbedo = 1,
    kMetaRealtimeEmission = 2,
    kMetaBakedEmission = 4,
    kMetaOtherVertexControl = 8,
};
enum GIMetaKind
{
    kGIMetaAlbedo = 0,
    kGIMetaEmission = 1,
};

// The renderers of the mapping's system, in mapping order; empty for an index
// outside the mapping.
void BuildSystemRendererList(const EnlightenSceneMapping& mapping, int systemIndex,
                             dynamic_array<GIRendererEntry>& out);

// Renders at width x height, post-processes (dilation with the chart map,
// then halvings) and writes (width >> halvings) x (height >> halvings)
// texels to out. RenderAlbedo logs "Error: Global Illumination requires a
// graphics device to render albedo." and fails without a real device.
bool RenderAlbedo(int width, int height, const dynamic_array<GIRendererEntry>& list, uint8_t* out, int halvings,
                  int dilations, uint32_t metaFlags, bool postProcess, const GIChartMap* chartMap);
bool RenderEmission(int width, int height, const dynamic_array<GIRendererEntry>& list, uint8_t* out, int halvings,
                    int dilations, uint32_t metaFlags, bool postProcess, const GIChartMap* chartMap);
// The list drawn into a temporary target of the image's size and read back
// into it (red, green, blue, alpha per texel); false without a target.
bool RenderMetaPass(GIMetaKind kind, const dynamic_array<GIRendererEntry>& list, uint32_t metaFlags, Image& image);
void DrawMetaPass(uint32_t metaFlags, const dynamic_array<GIRendererEntry>& list, GIMetaKind kind);

// Renders and converts one system's albedo and emission into its data;
// every exit frees the temporary pixels.
bool UpdateSystemAlbedoData(RadiosityData& data, const dynamic_array<GIRendererEntry>& list, bool withEmission,
                            bool bakedEmission);
// The albedo and emissive buffers from the stored texels.
bool InitialiseSystemBuffers(RadiosityData& data);
// The instance's emission becomes the colour (gamma space) and the emissive
// buffer is rebuilt from the stored emission texels; false when a workspace
// or the material data is missing, or for a colour that is not finite.
bool SetInstanceEmissiveColor(const Hash128& instanceHash, RadiosityData* data, const ColorRGBAf& colour);
