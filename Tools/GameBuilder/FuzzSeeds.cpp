/*
 * Generates small stored objects that serve as seed inputs for the engine's readers. For each
 * family a List function names the seeds and their parameters, and the matching Write function
 * walks that list, builds the object and stores it under the listed name. Most families put one
 * byte in front that picks the reader, 0 native, 1 swapped, 2 tolerant, with the fields after it
 * in that reader's byte order; class seeds are whole serialized files and occlusion seeds bare
 * data, without that byte. A Write function stops at the first failure and passes the reason out
 * through `error`.
 */
#include "Tools/GameBuilder/FuzzSeeds.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"
#include "Tools/GameBuilder/AnimatorControllerDescription.h"
#include "Tools/GameBuilder/AvatarDescription.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/LightWriter.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/OutputFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>

// Sorts the ids so that the list doesn't depend on the order in which classes are found. Classes
// without a factory are left out, as there is no way to create one; the others give two names
// each, for example class-Mesh.assets with type trees and class-Mesh-no-trees.assets without.
std::vector<ClassSeedFile> ListClassSeedFiles()
{
    dynamic_array<ClassIDType> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Object), classes, true);
    std::vector<int> ids(classes.begin(), classes.end());
    std::sort(ids.begin(), ids.end());
    std::vector<ClassSeedFile> seeds;
    for (int classID : ids)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        if (rtti == nullptr || rtti->factory == nullptr)
            continue;
        const std::string name = std::string("class-") + Object::ClassIDToString(classID);
        seeds.push_back({name + ".assets", classID, true});
        seeds.push_back({name + "-no-trees.assets", classID, false});
    }
    return seeds;
}

namespace
{
// Mixer groups and snapshots made from code draw a random identifier; a seed
// holds a fixed one, so that an unchanged class writes the same bytes.
void FixClassSeedIdentifiers(Object& object)
{
    // Built from the class id, so a group and a snapshot get different identifiers, while the two
    // seeds of one class get the same.
    const QueltGUID fixed(uint32_t(object.GetClassID()), 0x5eed, 0, 1);
    if (AudioMixerGroup* group = dynamic_cast<AudioMixerGroup*>(&object))
        group->m_GroupID.value = fixed;
    else if (AudioMixerSnapshot* snapshot = dynamic_cast<AudioMixerSnapshot*>(&object))
        snapshot->m_SnapshotID.value = fixed;
}
} // namespace

bool WriteClassSeedFiles(const char* folder, QueltStr* error)
{
    // One builder takes the objects, each placed in a file named by its seed, and the folder is
    // written in a single step at the end.
    GameBuilder builder;
    for (const ClassSeedFile& seed : ListClassSeedFiles())
    {
        Object* object = builder.CreateObject(seed.classID);
        // A class can have a factory and still yield no object here. Its names stay in the list,
        // but nothing is placed under them.
        if (object == nullptr)
            continue;
        FixClassSeedIdentifiers(*object);
        SerializedFileWriteOptions options;
        options.typeTrees = seed.typeTrees;
        builder.SetFileOptions(seed.fileName.c_str(), options);
        builder.Place(seed.fileName.c_str(), *object);
    }
    return builder.WriteDataFolder(folder, error);
}

namespace
{
// The first byte of a reader seed picks the reader, in this order.
const char* const kReaderNames[3] = {"native", "swapped", "tolerant"};

// Returns false whatever happens, so that a caller can write `done || HandBack(reason, error)` and
// pass a failure on in one expression. `error` may be null when the reason isn't wanted.
bool HandBack(const std::string& reason, QueltStr* error)
{
    if (error != nullptr)
        *error = reason.c_str();
    return false;
}

bool OpenSeedFolder(OutputFolder& output, const char* folder, QueltStr* error)
{
    std::string reason;
    return output.Open(folder, &reason) || HandBack(reason, error);
}

// Runs the object's own transfer through the given writer into `bytes`; StreamedBinaryWrite<true>
// is the one that swaps byte order. The cached writer is finished here, before the back end goes
// out of scope and the caller takes the size.
template <class Writer> void WriteStored(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter backEnd(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
}
// A byte that picks the reader, then the object's stored form in its order.
bool WriteReaderSeed(OutputFolder& output, const std::string& name, Object& object, uint8_t reader, QueltStr* error)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // Reader 1 alone gets swapped bytes. The native and tolerant seeds of one object hold the same
    // stored form and differ just in their first byte.
    if (reader == 1)
        WriteStored<StreamedBinaryWrite<true>>(object, stored);
    else
        WriteStored<StreamedBinaryWrite<false>>(object, stored);
    std::vector<uint8_t> bytes(stored.size() + 1);
    bytes[0] = reader;
    // An empty array may have no storage to copy from; the seed is then the reader byte by itself.
    if (!stored.empty())
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
    std::string reason;
    return output.WriteFile(name, bytes.data(), bytes.size(), &reason) || HandBack(reason, error);
}
} // namespace

std::vector<MeshSeedFile> ListMeshSeedFiles()
{
    std::vector<MeshSeedFile> seeds;
    // Four compression levels and three readers give twelve seeds for each kind. Kind, level and
    // reader all go into the name, so no two seeds share a file.
    for (int kind = 0; kind < kMeshKindCount; ++kind)
        for (uint8_t level = 0; level <= 3; ++level)
            for (uint8_t reader = 0; reader < 3; ++reader)
                seeds.push_back({std::string("mesh-") + GetMeshKindName(MeshKind(kind)) + "-" + std::to_string(level) +
                                     "-" + kReaderNames[reader],
                                 MeshKind(kind), level, reader});
    return seeds;
}

bool WriteMeshSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const MeshSeedFile& seed : ListMeshSeedFiles())
    {
        // Makes a new mesh for each seed, even where just the reader differs, so nothing carries
        // over from a mesh already stored.
        Mesh& mesh = CreateMeshOfKind(builder, seed.kind, seed.compression);
        if (!WriteReaderSeed(output, seed.fileName, mesh, seed.reader, error))
            return false;
    }
    return true;
}

std::vector<LightProbesSeedFile> ListLightProbesSeedFiles()
{
    std::vector<LightProbesSeedFile> seeds;
    // Two lattice sizes by three readers give six seeds, from light-probes-2-native to
    // light-probes-3-tolerant.
    for (int side : {2, 3})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back(
                {std::string("light-probes-") + std::to_string(side) + "-" + kReaderNames[reader], side, reader});
    return seeds;
}

bool WriteLightProbesSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const LightProbesSeedFile& seed : ListLightProbesSeedFiles())
    {
        LightProbes& probes = CreateLatticeLightProbes(builder, seed.side);
        if (!WriteReaderSeed(output, seed.fileName, probes, seed.reader, error))
            return false;
    }
    return true;
}

std::vector<BillboardSeedFile> ListBillboardSeedFiles()
{
    std::vector<BillboardSeedFile> seeds;
    // The name is chosen by testing for 4, so a further side count added here would also be called
    // hexagon and would overwrite the names of the 6-sided seeds.
    for (int sides : {4, 6})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back({std::string("billboard-") + (sides == 4 ? "quad" : "hexagon") + "-" + kReaderNames[reader],
                             sides, reader});
    return seeds;
}

std::vector<TreeWindSeedFile> ListTreeWindSeedFiles()
{
    std::vector<TreeWindSeedFile> seeds;
    for (bool gusty : {false, true})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back(
                {std::string("tree-wind-") + (gusty ? "gusty" : "calm") + "-" + kReaderNames[reader], gusty, reader});
    return seeds;
}

bool WriteTreeWindSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const TreeWindSeedFile& seed : ListTreeWindSeedFiles())
    {
        SpeedTreeWindAsset& asset = builder.CreateObject<SpeedTreeWindAsset>();
        asset.SetName("Oak Wind");
        SpeedTreeWind& wind = asset.GetWind();
        // A calm seed stores the wind as the asset was created with it; a gusty one fills curves,
        // an anchor, a length and options, so the two differ in values and not in layout.
        if (seed.gusty)
        {
            SParams& p = wind.GetParams();
            // Values depend on both indices, so entries read from the wrong place show: oscillator
            // 1 at point 3 holds 2 * 3 * 0.5 = 3. Point 0 is 0 for each oscillator.
            for (int k = 0; k < kWindOscillators; ++k)
                for (int j = 0; j < kWindCurvePoints; ++j)
                    p.m_afOscillation[k][j] = float(k + 1) * float(j) * 0.5f;
            for (int j = 0; j < kWindCurvePoints; ++j)
            {
                p.m_afGlobalDistance[j] = 0.1f * float(j);
                p.BranchLevel1.m_afDirectionAdherence[j] = 0.2f * float(j);
                p.LeafGroup2.m_afTwitchThrow[j] = 0.3f * float(j);
            }
            wind.SetBranchAnchor(Vector3f(0.5f, 1.0f, -0.25f));
            wind.SetMaxBranchLevel1Length(3.0f);
            for (int i = 0; i < kWindOptionCount; i += 3)
                wind.SetOption(i, true);
        }
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        // Stored in native order whichever reader the seed names. The swapped seed is made from
        // these bytes afterwards, by reversing its four-byte values in place.
        WriteStored<StreamedBinaryWrite<false>>(asset, stored);
        std::vector<uint8_t> bytes(stored.size() + 1);
        bytes[0] = seed.reader;
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
        if (seed.reader == 1)
        {
            // The name's length, then every float; the name's text and the
            // option bytes keep their order.
            const size_t name = (std::strlen(asset.GetName()) + 3) / 4 * 4;
            auto reverse = [&bytes](size_t at)
            { std::reverse(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4)); };
            // Byte 0 is the reader, so the length of the name stands at offset 1.
            reverse(1);
            // Starts behind the reader byte, the length and the text, at 1 + 4 + 8 = 13, and stops
            // short of the option bytes at the end. Each step is taken as one four-byte value, so
            // a field of another width stored in between would come out garbled.
            for (size_t at = 1 + 4 + name; at + 4 <= bytes.size() - size_t(kWindOptionCount); at += 4)
                reverse(at);
        }
        std::string reason;
        if (!output.WriteFile(seed.fileName, bytes.data(), bytes.size(), &reason))
            return HandBack(reason, error);
    }
    return true;
}

bool WriteBillboardSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const BillboardSeedFile& seed : ListBillboardSeedFiles())
    {
        BillboardAsset& asset = builder.CreateObject<BillboardAsset>();
        asset.SetWidth(2.0f);
        asset.SetHeight(3.0f);
        asset.SetBottom(-0.5f);
        // A fan around the centre of the outline.
        std::vector<Vector2f> outline{Vector2f(0.5f, 0.5f)};
        std::vector<uint16_t> indices;
        for (int i = 0; i < seed.sides; ++i)
        {
            // The corners lie on a circle of radius 0.5 around the centre, which keeps the outline
            // between 0 and 1. With four sides, i = 1 is a quarter turn and gives the point (0.5,
            // 1).
            const float a = kTwoPI * float(i) / float(seed.sides);
            outline.push_back(Vector2f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
            // Triangle i joins the centre, its own corner and the next. The modulo closes the fan:
            // the last triangle of four sides is 0, 4, 1, where plain counting would point at
            // vertex 5 of an outline that ends at 4.
            indices.insert(indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % seed.sides)});
        }
        asset.SetGeometry(outline.data(), int(outline.size()), indices.data(), int(indices.size()));
        std::vector<Vector4f> rects;
        // The quad gets one image and the hexagon eight, each an eighth of the width. Odd images
        // have a negative height: image 3 is (0.375, 0, 0.125, -1).
        for (int i = 0; i < (seed.sides == 4 ? 1 : 8); ++i)
            rects.push_back(Vector4f(float(i) / 8.0f, 0, 0.125f, i % 2 == 0 ? 1.0f : -1.0f));
        asset.SetImageTexCoords(rects.data(), int(rects.size()));
        if (!WriteReaderSeed(output, seed.fileName, asset, seed.reader, error))
            return false;
    }
    return true;
}

namespace
{
// Spans x0 to x1 along x and -1 to 1 on the other two axes, since rooms, objects and portals are
// told apart by x alone.
OcclusionData::Box SeedBox(float x0, float x1)
{
    OcclusionData::Box box;
    box.min[0] = x0, box.max[0] = x1;
    box.min[1] = box.min[2] = -1;
    box.max[1] = box.max[2] = 1;
    return box;
}

// rooms along x, objects spread over them, each room seeing its own
// objects and its neighbours'.
OcclusionData::Description SeedRooms(int rooms, int objects)
{
    // Object i covers 3i to 3i + 1 and room r covers 10r to 10r + 10. The counts are independent:
    // with zero rooms the objects are still described, which gives the objects-only seed.
    OcclusionData::Description d;
    for (int i = 0; i < objects; ++i)
    {
        OcclusionData::Object object;
        object.userID = i;
        object.box = SeedBox(float(i) * 3.0f, float(i) * 3.0f + 1.0f);
        d.objects.push_back(object);
    }
    for (int r = 0; r < rooms; ++r)
    {
        OcclusionData::Cell cell;
        cell.box = SeedBox(10.0f * float(r), 10.0f * float(r + 1));
        // Integer division finds the room an object starts in: object 4 begins at x = 12, and 12 /
        // 10 is 1, so rooms 0, 1 and 2 list it. The 3 and the 10 are the spacings used for the
        // boxes above and must change with them.
        for (int i = 0; i < objects; ++i)
            if (std::abs(i * 3 / 10 - r) <= 1)
                cell.visibleObjects.push_back(uint32_t(i));
        d.cells.push_back(cell);
    }
    // Compares p + 1 with the room count, so that zero rooms and one room both give no portal.
    for (int p = 0; p + 1 < rooms; ++p)
    {
        OcclusionData::Portal portal;
        // Counts on from the objects, whose ids run from 0 to objects - 1, so a portal doesn't
        // share an id with an object. Three rooms and nine objects give portals 9 and 10.
        portal.userID = objects + p;
        portal.cellA = uint32_t(p);
        portal.cellB = uint32_t(p + 1);
        // Straddles the wall between the two rooms by half a unit on each side; the first portal
        // runs from 9.5 to 10.5.
        portal.box = SeedBox(10.0f * float(p + 1) - 0.5f, 10.0f * float(p + 1) + 0.5f);
        d.portals.push_back(portal);
    }
    return d;
}
} // namespace

// Carries the finished bytes in each entry, unlike the other lists, which hold parameters.
// Building the list therefore does the real work, and WriteOcclusionSeedFiles copies the bytes out
// unchanged.
std::vector<OcclusionSeedFile> ListOcclusionSeedFiles()
{
    std::vector<OcclusionSeedFile> seeds;
    seeds.push_back({"occlusion-empty", OcclusionData::Write(OcclusionData::Description())});
    seeds.push_back({"occlusion-objects-only", OcclusionData::Write(SeedRooms(0, 4))});
    seeds.push_back({"occlusion-one-room", OcclusionData::Write(SeedRooms(1, 3))});
    seeds.push_back({"occlusion-three-rooms", OcclusionData::Write(SeedRooms(3, 9))});
    seeds.push_back({"occlusion-six-rooms", OcclusionData::Write(SeedRooms(6, 20))});
    std::vector<uint8_t> deprecated = OcclusionData::Write(SeedRooms(2, 2));
    // Replaces the first four bytes and leaves the rest as written for two rooms, so a reader
    // meets the deprecated mark in front of otherwise complete data.
    std::memcpy(deprecated.data(), &OcclusionData::kDeprecatedMagic, 4);
    seeds.push_back({"occlusion-deprecated", deprecated});
    return seeds;
}

bool WriteOcclusionSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    std::string reason;
    for (const OcclusionSeedFile& seed : ListOcclusionSeedFiles())
        if (!output.WriteFile(seed.fileName, seed.bytes.data(), seed.bytes.size(), &reason))
            return HandBack(reason, error);
    return true;
}

namespace
{
// The player never writes an avatar in the other byte order; its seed is
// the same fields through the swapping writer.
void WriteSwappedAvatar(Avatar& avatar, dynamic_array<uint8_t>& bytes)
{
    // The order of the Transfer calls below is the order of the bytes in the seed. It repeats the
    // avatar's stored fields by hand, so a change to those has to be repeated here in the same
    // place.
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<true> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    QueltStr name(avatar.GetName());
    writer.Transfer(name, "m_Name");
    uint32_t size = avatar.GetAvatarSize();
    writer.Transfer(size, "m_AvatarSize");
    // Takes the place of a missing constant, so that m_Avatar is still written and m_TOS after it
    // keeps its position.
    animator::AvatarConstant empty;
    animator::AvatarConstant* constant = avatar.GetAvatarConstant();
    writer.Transfer(constant != nullptr ? *constant : empty, "m_Avatar");
    Avatar::TOSMap tos = avatar.GetTOS();
    writer.Transfer(tos, "m_TOS");
    writer.GetCachedWriter().FinishWriting();
}
} // namespace

std::vector<AvatarSeedFile> ListAvatarSeedFiles()
{
    std::vector<AvatarSeedFile> seeds;
    for (bool chain : {false, true})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back(
                {std::string("avatar-") + (chain ? "chain" : "empty") + "-" + kReaderNames[reader], chain, reader});
    return seeds;
}

bool WriteAvatarSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const AvatarSeedFile& seed : ListAvatarSeedFiles())
    {
        // The paths list a parent ahead of its children and begin with the root as an empty path.
        // Seeds without a chain store an avatar as the builder creates it, apart from its name.
        Avatar& avatar =
            seed.chain ? WriteGenericAvatar(builder, {"", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/LeftLeg"}, 1)
                       : builder.CreateObject<Avatar>();
        avatar.SetName("Rig");
        // Readers 0 and 2 share the usual route. The swapped seed goes through WriteSwappedAvatar
        // and gets its reader byte put in front by hand.
        if (seed.reader != 1)
        {
            if (!WriteReaderSeed(output, seed.fileName, avatar, seed.reader, error))
                return false;
            continue;
        }
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteSwappedAvatar(avatar, stored);
        std::vector<uint8_t> bytes(stored.size() + 1);
        bytes[0] = 1;
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
        std::string reason;
        if (!output.WriteFile(seed.fileName, bytes.data(), bytes.size(), &reason))
            return HandBack(reason, error);
    }
    return true;
}

// Fills two sets of data in one clip: legacy curves with events, then a muscle clip with streamed,
// dense and constant parts. Fixed values make the seed the same each time it is written.
void FillSeedAnimationClip(AnimationClip& clip)
{
    clip.SetLegacy(true);
    clip.SetSampleRate(30.0f);
    clip.SetWrapMode(2);
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // A quarter turn about y: 0.7071 is both the sine and the cosine of 45 degrees, half the
    // angle.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.70710677f, 0, 0.70710677f)));
    clip.GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "Arm/Hand";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 2, 3)));
    clip.GetPositionCurves().push_back(position);
    FloatCurve intensity;
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    intensity.curve.AddKey(KeyframeTpl<float>(0.25f, 1.0f));
    intensity.curve.AddKey(KeyframeTpl<float>(2.0f, 3.0f));
    clip.GetFloatCurves().push_back(intensity);
    // Given in time order and inside the two seconds set as the stop time below. Just the second
    // event sets data, so a default string and a filled one are both stored.
    AnimationEvent events[2];
    events[0].time = 0.5f;
    events[0].functionName = "Step";
    events[1].time = 1.75f;
    events[1].functionName = "Land";
    events[1].data = "dust";
    clip.SetEvents(events, 2);

    // One streamed curve of two frames, two dense rows of one curve and two
    // constants, bound as generic values.
    AnimationBlobAllocator allocator;
    animator::ClipMuscleConstant* constant = NewBlobBlock<animator::ClipMuscleConstant>(&allocator);
    animator::Clip* data = NewBlobBlock<animator::Clip>(&allocator);
    // Copies the bits through memcpy, because reading a float through a uint32_t pointer would
    // break the aliasing rules.
    auto bits = [](float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Two frames of seven words, fourteen in all, the first opening with bits(0.0f) and the second
    // with bits(10.0f). Floats go in as bits because the stream is one array of uint32_t that also
    // holds plain integers.
    const uint32_t words[] = {bits(0.0f), 1, 0, 0, 0, bits(1.0f), bits(0.0f), bits(10.0f), 1, 0, 0, 0, 0, bits(1.0f)};
    // Binds the offset pointer, its size field and the allocator together, so that Resize keeps
    // storage and size in step. The dense and constant arrays below are filled in the same way.
    OffsetPtrArrayRef<uint32_t, uint32_t> stream(data->m_StreamedClip.data, data->m_StreamedClip.dataSize, &allocator);
    stream.Resize(std::size(words));
    std::copy(std::begin(words), std::end(words), stream.begin());
    data->m_StreamedClip.curveCount = 1;
    data->m_DenseClip.m_FrameCount = 2;
    data->m_DenseClip.m_CurveCount = 1;
    data->m_DenseClip.m_SampleRate = 30.0f;
    OffsetPtrArrayRef<float, uint32_t> dense(data->m_DenseClip.m_SampleArray, data->m_DenseClip.m_SampleArraySize,
                                             &allocator);
    // Two frames of one curve need 2 * 1 floats, so this size has to agree with the frame and
    // curve counts set above.
    dense.Resize(2);
    dense[0] = 0.5f;
    dense[1] = 1.5f;
    OffsetPtrArrayRef<float, uint32_t> constants(data->m_ConstantClip.data, data->m_ConstantClip.dataSize, &allocator);
    constants.Resize(2);
    constants[0] = 4.0f;
    constants[1] = -1.0f;
    constant->m_Clip = data;
    // The values 0 and 3 are the first and the last index among the clip's four curves: one
    // streamed, one dense and two constant.
    constant->m_IndexArray[42] = 0;
    constant->m_IndexArray[43] = 3;
    constant->m_StopTime = 2.0f;
    clip.SetMuscleClip(constant);
    // One binding for each of those 1 + 1 + 2 curves. Adding a curve to any of the three parts
    // calls for another attribute here.
    for (uint32_t attribute : {11u, 22u, 33u, 44u})
    {
        GenericBinding binding;
        binding.attribute = attribute;
        binding.classID = 95;
        clip.GetBindingConstant().genericBindings.push_back(binding);
    }
}

std::vector<AnimationClipSeedFile> ListAnimationClipSeedFiles()
{
    std::vector<AnimationClipSeedFile> seeds;
    for (bool full : {false, true})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back(
                {std::string("clip-") + (full ? "full" : "empty") + "-" + kReaderNames[reader], full, reader});
    return seeds;
}

bool WriteAnimationClipSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const AnimationClipSeedFile& seed : ListAnimationClipSeedFiles())
    {
        AnimationClip& clip = builder.CreateObject<AnimationClip>();
        clip.SetName("Wave");
        if (seed.full)
            FillSeedAnimationClip(clip);
        // WriteReaderSeed uses the object's virtual transfer. The swapped seed calls the clip's
        // own Transfer with the swapping writer instead, then adds the reader byte itself.
        if (seed.reader != 1)
        {
            if (!WriteReaderSeed(output, seed.fileName, clip, seed.reader, error))
                return false;
            continue;
        }
        // The player never writes a clip in the other byte order.
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        MemoryCacheWriter backEnd(stored);
        StreamedBinaryWrite<true> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        clip.Transfer(writer);
        writer.GetCachedWriter().FinishWriting();
        std::vector<uint8_t> bytes(stored.size() + 1);
        bytes[0] = 1;
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
        std::string reason;
        if (!output.WriteFile(seed.fileName, bytes.data(), bytes.size(), &reason))
            return HandBack(reason, error);
    }
    return true;
}

namespace
{
// Two layers, four parameters of different types, a blend tree over both clips, and transitions
// that start on a condition, on an exit time and from any state. The bad seeds alter indices in
// the first layer, which has the two states Idle and Move, so adding states or clips here can
// bring those indices back into range.
const char* const kSeedControllerDescription = R"({"name": "Locomotion", "class": "AnimatorController",
  "parameters": [{"name": "Speed", "type": "float", "default": 0.5}, {"name": "Jump", "type": "trigger"},
                 {"name": "Grounded", "type": "bool", "default": true}, {"name": "Mode", "type": "int", "default": 2}],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle",
     "states": [{"name": "Idle", "clip": "Idle"},
                {"name": "Move", "blendTree": {"parameter": "Speed",
                   "children": [{"clip": "Idle", "threshold": 0}, {"clip": "Walk", "threshold": 2}]}}],
     "transitions": [
       {"from": "Idle", "to": "Move", "duration": 0.25,
        "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}]},
       {"from": "Move", "to": "Idle", "exitTime": 0.75},
       {"from": "any", "to": "Idle", "conditions": [{"parameter": "Jump", "mode": "if"}]}]},
    {"name": "Upper", "weight": 0.5, "blending": "additive", "states": [{"name": "Wave", "clip": "Walk"}]}]})";
} // namespace

std::vector<AnimatorControllerSeedFile> ListAnimatorControllerSeedFiles()
{
    // The position of a name is the `kind` that WriteAnimatorControllerSeedFiles tests for, so the
    // two have to stay in step.
    static const char* const kinds[] = {"empty", "layers", "bad-default", "bad-destination", "bad-clip"};
    std::vector<AnimatorControllerSeedFile> seeds;
    // The first two kinds get three readers and the bad ones the native reader alone, which makes
    // 2 * 3 + 3 = 9 seeds.
    for (int kind = 0; kind < 5; ++kind)
        for (uint8_t reader = 0; reader < (kind < 2 ? 3 : 1); ++reader)
            seeds.push_back({std::string("controller-") + kinds[kind] + "-" + kReaderNames[reader], kind, reader});
    return seeds;
}

namespace
{
// Stored references hold instance IDs, which depend on what the process made
// before; the seeds name each referenced object by its order instead, so
// that they are the same bytes however they are written.
class SeedReferenceNumbering : public GenerateIDFunctor
{
public:
    // Zero stays zero, so an unset reference remains unset. Other ids are numbered by first
    // appearance, and a repeat gets its earlier number: 5120, 0, 7300, 5120 becomes 1000, 0, 1001,
    // 1000.
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        if (oldInstanceID == 0)
            return 0;
        auto found = std::find(m_Seen.begin(), m_Seen.end(), oldInstanceID);
        // Takes the iterator that insert returns, since growing the vector can move its storage
        // and leave the old one invalid.
        if (found == m_Seen.end())
            found = m_Seen.insert(m_Seen.end(), oldInstanceID);
        return kFirstSeedReference + int32_t(found - m_Seen.begin());
    }

private:
    static constexpr int32_t kFirstSeedReference = 1000;
    std::vector<int32_t> m_Seen;
};

// Rewrites the references in the object itself, with a new numbering for each call, so that each
// seed begins at 1000 again. Afterwards they no longer name the real clips, so this has to come
// after the object is built and right before it is stored.
void NumberSeedReferences(Object& object)
{
    SeedReferenceNumbering numbering;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&numbering);
    object.VirtualRedirectTransfer(remap);
}
} // namespace

bool WriteAnimatorControllerSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    DescriptionAssetTable table({});
    // The clips go into the table before any controller is built, because the description refers
    // to them by name.
    for (const char* name : {"Idle", "Walk"})
    {
        AnimationClip& clip = builder.CreateObject<AnimationClip>();
        clip.SetName(name);
        table.Add(std::string(name) == "Idle" ? "idle" : "walk", clip);
    }
    rapidjson::Document description;
    description.Parse(kSeedControllerDescription);
    for (const AnimatorControllerSeedFile& seed : ListAnimatorControllerSeedFiles())
    {
        // Builds a separate controller for each seed, so an index altered for one kind doesn't
        // reach the next. The cast gives both arms of the choice the type Object&.
        Object& object = seed.kind > 0 ? WriteDescriptionAnimatorController(builder, description, "$", table)
                                       : static_cast<Object&>(builder.CreateObject<AnimatorController>());
        object.SetName("Locomotion");
        // A controller without a constant is passed over, as there is no state machine to alter.
        // Kind 1 matches no branch below and is stored as built.
        if (animator::ControllerConstant* c = static_cast<AnimatorController&>(object).GetControllerConstant())
        {
            animator::StateMachineConstant& machine = *c->m_StateMachineArray[0];
            // Each bad kind gets one index out of range: default state 7 or destination 5, where
            // the layer describes two states, or clip 9, where the description names two clips.
            // The rest of the controller stays intact.
            if (seed.kind == 2)
                machine.m_DefaultState = 7;
            else if (seed.kind == 3)
                machine.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 5;
            else if (seed.kind == 4)
                machine.m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 9;
        }
        NumberSeedReferences(object);
        if (!WriteReaderSeed(output, seed.fileName, object, seed.reader, error))
            return false;
    }
    return true;
}
