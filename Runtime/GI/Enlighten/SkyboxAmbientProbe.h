#pragma once
// The ambient probe of a skybox: the skybox drawn into the six faces of a
// small cube, each face read back and projected onto the nine basis
// functions per colour channel. Main thread (it drives the device).

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"

class ImageReference;
namespace Quelt
{
class Material;
}

// Clears the probe; false without a material or when the faces could not be
// rendered.
bool ComputeSkyboxAmbientProbe(Quelt::Material* skybox, SphericalHarmonicsL2& probe, float intensity);
// isHDR (when given) tells whether the faces were read back as floats.
bool RenderSkyboxToSH(Quelt::Material& skybox, int faceSize, SphericalHarmonicsL2& probe, float intensity, bool* isHDR);

// One read-back N x N face (texels alpha, red, green, blue) added to the
// probe; u and v span the face, direction is its centre.
void AddCubeFaceToSHFloat(const float* texels, int size, const Vector3f& u, const Vector3f& v,
                          const Vector3f& direction, float texelScale, float intensity, bool linear,
                          SphericalHarmonicsL2& probe);
void AddCubeFaceToSHByte(const uint8_t* texels, int size, const Vector3f& u, const Vector3f& v,
                         const Vector3f& direction, float texelScale, float intensity, bool linear,
                         SphericalHarmonicsL2& probe);

// The pass that draws face f of a six-pass skybox.
int GetSkyboxPassForCubeFace(int face);

// The skybox drawn into the six faces of a resolution-sized cube and
// converted into the GI environment buffer (6 x resolution^2 texels of four
// floats, faces +X, -X, +Y, -Y, +Z, -Z) with the intensity; floatOutput
// (when given) tells whether the faces were read back as floats. False
// without a buffer, render textures or a drawable device.
bool RenderSkyboxCube(Quelt::Material& skybox, int resolution, float* buffer, float intensity, bool* floatOutput);
// One read-back float face (alpha, red, green, blue) into the buffer's face:
// gamma space takes value x intensity to linear; linear space applies the
// intensity in gamma space.
void ConvertFloatFaceToEnvironment(int face, const float* texels, int resolution, float* buffer, float intensity,
                                   bool linearSpace);
