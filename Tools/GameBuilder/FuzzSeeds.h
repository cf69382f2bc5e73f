#pragma once
// Seeds for the serialized-file fuzzer: one file per registered class that
// the builder can make, holding one object of it, once with type trees and
// once without, so that fuzzing starts from every class's reader. Main
// thread; the engine must be started (StartEngineForGameBuilder).

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Tools/GameBuilder/MeshWriter.h"

#include <string>
#include <vector>

struct ClassSeedFile
{
    std::string fileName; // "class-<Class>.assets" or "class-<Class>-no-trees.assets"
    int classID;
    bool typeTrees;
};

// The seeds, in class ID order.
std::vector<ClassSeedFile> ListClassSeedFiles();

// Writes every seed into folder; false with the reason.
bool WriteClassSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the mesh fuzzer: a byte that picks the reader (0 native, 1
// byte-swapping, 2 tolerant), then one mesh's stored form in that byte order;
// a mesh of every kind at every compression level for every reader.
struct MeshSeedFile
{
    std::string fileName; // "mesh-<Kind>-<level>-<native|swapped|tolerant>"
    MeshKind kind;
    uint8_t compression;
    uint8_t reader;
};
std::vector<MeshSeedFile> ListMeshSeedFiles();
bool WriteMeshSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the occlusion data fuzzer: baked blocks in our occlusion format,
// from empty to several rooms joined by portals.
struct OcclusionSeedFile
{
    std::string fileName; // "occlusion-<what>"
    std::vector<uint8_t> bytes;
};
std::vector<OcclusionSeedFile> ListOcclusionSeedFiles();
bool WriteOcclusionSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the light probes fuzzer: the reader byte as for meshes, then a
// probe lattice of 2 or 3 probes a side in that byte order.
struct LightProbesSeedFile
{
    std::string fileName; // "light-probes-<side>-<native|swapped|tolerant>"
    int side;
    uint8_t reader;
};
std::vector<LightProbesSeedFile> ListLightProbesSeedFiles();
bool WriteLightProbesSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the billboard asset fuzzer: the reader byte as for meshes, then a
// billboard of a quad or a six-sided outline with eight images.
struct BillboardSeedFile
{
    std::string fileName; // "billboard-<quad|hexagon>-<native|swapped|tolerant>"
    int sides;
    uint8_t reader;
};
std::vector<BillboardSeedFile> ListBillboardSeedFiles();
bool WriteBillboardSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the tree wind asset fuzzer: the reader byte as for meshes, then a
// wind asset with its defaults or with every curve and option set. The asset
// writes nothing in the swapped order, so its swapped seed is the native form
// with each 4-byte value reversed.
struct TreeWindSeedFile
{
    std::string fileName; // "tree-wind-<calm|gusty>-<native|swapped|tolerant>"
    bool gusty;
    uint8_t reader;
};
std::vector<TreeWindSeedFile> ListTreeWindSeedFiles();
bool WriteTreeWindSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the avatar fuzzer: the reader byte as for meshes, then an avatar
// in that byte order: a never-initialised one (a default constant with a
// default human) or a generic chain of five transforms with a root-motion
// bone.
struct AvatarSeedFile
{
    std::string fileName; // "avatar-<empty|chain>-<native|swapped|tolerant>"
    bool chain;
    uint8_t reader;
};
std::vector<AvatarSeedFile> ListAvatarSeedFiles();
bool WriteAvatarSeedFiles(const char* folder, QueltStr* error = nullptr);

// Seeds for the animation clip fuzzer: the reader byte as for meshes, then a
// clip in that byte order: a new one, or one with every kind of curve, two
// events and a muscle clip of streamed, dense and constant curves.
struct AnimationClipSeedFile
{
    std::string fileName; // "clip-<empty|full>-<native|swapped|tolerant>"
    bool full;
    uint8_t reader;
};
std::vector<AnimationClipSeedFile> ListAnimationClipSeedFiles();
bool WriteAnimationClipSeedFiles(const char* folder, QueltStr* error = nullptr);
// The full clip of the seeds, for tests.
class AnimationClip;
void FillSeedAnimationClip(AnimationClip& clip);

// Seeds for the animator controller fuzzer: the reader byte as for meshes,
// then a controller in that byte order: a new one (no constant), or one
// compiled from a description of two layers, parameters of every type, a
// clip state, a 1D blend tree state and transitions from a state and from
// any state; and, for the native reader, that controller with one index
// out of its array (the default state, a destination, a clip), which
// awakening refuses.
struct AnimatorControllerSeedFile
{
    // "controller-<empty|layers|bad-default|bad-destination|bad-clip>-<native|swapped|tolerant>"
    std::string fileName;
    int kind; // 0 empty, 1 layers, 2 to 4 the damaged ones in that order
    uint8_t reader;
};
std::vector<AnimatorControllerSeedFile> ListAnimatorControllerSeedFiles();
bool WriteAnimatorControllerSeedFiles(const char* folder, QueltStr* error = nullptr);
