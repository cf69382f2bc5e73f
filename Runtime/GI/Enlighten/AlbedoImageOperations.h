#pragma once
// What turns a system's meta-pass rendering into its albedo or emission
// texels: the material's meta pass and emission flags, the read-back's byte
// order, and a chart-aware dilation followed by 2 x 2 halvings, so that the
// empty texels at chart borders take their own chart's colour. No state:
// every call works on its own buffers. Main thread.

#include <cstdint>

struct GIChartMap;
namespace Quelt
{
class Material;
}

// Texels of 4 bytes, byte 3 the alpha (0: empty); pitch in texels.
struct GIImage
{
    const uint8_t* texels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// The later meta pass (light mode 11) of the active subshader, or -1.
int FindMetaPass(const Quelt::Material& material);
// The material's GI flags: 1 realtime emission, 2 baked emission, 4 black.
bool IsRealtimeEmissiveFlags(uint32_t flags);
bool IsBakedEmissiveFlags(uint32_t flags);
bool IsRealtimeEmissive(const Quelt::Material& material);
bool IsBakedEmissive(const Quelt::Material& material);

// (b0, b1, b2, b3) of every texel becomes (b1, b2, b3, b0).
void ConvertARGBToRGBA(uint8_t* texels, int width, int rows);

// The image's texels dilated dilationPasses times (within charts when a map
// is given) and halved downsampleCount times into out, (width >> count) x
// (height >> count) texels. A chart map of another size than the image is
// refused with an error and the dilation skipped; an odd size halves to the
// lower size. False for an image without texels or sizes that cannot be
// halved that often.
bool DilateAndDownsample(const GIImage& image, int downsampleCount, int dilationPasses, uint8_t* out,
                         const GIChartMap* chartMap);

// One dilation pass from source to destination (both width x height).
void DilateImagePass(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts);
// Halves width x height texels in place; the result has pitch width / 2.
void HalveImageInPlace(uint8_t* texels, int width, int height);
