/*
 * Turns the realtime GI part of a scene's JSON description into the scene's Enlighten mapping, its
 * light probes and the GI data files beside them. Atlases are read first, then the systems that
 * refer to them by index, then the probes; a system's renderers and terrains are looked up in the
 * scene, pointed at their place in the atlas, and summed into one average surface for the solver.
 * Hashes made from the part's kind, the scene file and an index tie the mapping's records to the
 * file names. Input that breaks a rule ends in FailDescription, which must not return, as the code
 * after each check relies on what it checked.
 */
#include "Tools/GameBuilder/GIDescription.h"

#include "Compat/Enlighten/EnlightenDataWriter.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIFiles.h"
#include "Runtime/Lighting/LightProbeLattice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The hash of one part of a scene's GI: its kind, the scene and an index.
Hash128 GIPartHash(const char* kind, const QueltStr& sceneFile, uint32_t index)
{
    // The index goes in as part of the seed and again as data, and the kind keeps equal indices of
    // different parts apart: atlas 0 hashes "atlas/<scene>" and system 0 hashes "system/<scene>".
    // Nothing else enters, so the same description gives the same file names in every build, while
    // moving an entry within its array changes its hash.
    Hash128 hash(0x51554c54u, index);
    const std::string text = std::string(kind) + "/" + sceneFile.c_str();
    SpookyHash128(text.data(), text.size(), hash);
    SpookyHash128(&index, sizeof(index), hash);
    return hash;
}

// Takes the hash's 16 bytes in their stored order, so a GUID inside a GI file can be matched with
// the hash in the mapping byte for byte.
EnlightenData::Guid GIGuidOf(const Hash128& hash)
{
    EnlightenData::Guid guid;
    std::memcpy(guid.bytes, hash.bytes, 16);
    return guid;
}

// Null stands for a member that was not given, so the number is required. Both ends of the range
// are allowed, and a number written with a fraction, such as 3.0, is refused because rapidjson
// doesn't count it as an int.
int GIWholeNumber(const rapidjson::Value* value, const std::string& path, int low, int high)
{
    if (value == nullptr || !value->IsInt() || value->GetInt() < low || value->GetInt() > high)
        FailDescription(path, "expects a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value->GetInt();
}

// Requires exactly count numbers, so callers may index the result up to count - 1 without looking
// at its size.
std::vector<float> GINumbers(const rapidjson::Value* value, const std::string& path, size_t count)
{
    if (value == nullptr || !value->IsArray() || value->Size() != count)
        FailDescription(path, "expects " + std::to_string(count) + " numbers");
    std::vector<float> numbers;
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
    {
        const rapidjson::Value& number = (*value)[i];
        // The range is tested on the double before the cast: 1e39 is finite as a double but
        // doesn't fit a float. The error names the element, not just the array.
        if (!number.IsNumber() || !std::isfinite(number.GetDouble()) ||
            std::fabs(number.GetDouble()) > std::numeric_limits<float>::max())
            FailDescription(DescriptionElementPath(path, i), "expects a finite number");
        numbers.push_back(float(number.GetDouble()));
    }
    return numbers;
}

// The reference points into the parsed JSON and lasts as long as that document. An empty array is
// accepted.
const rapidjson::Value& GIArray(const rapidjson::Value* value, const std::string& path, const char* what)
{
    if (value == nullptr || !value->IsArray())
        FailDescription(path, std::string("expects an array of ") + what);
    return *value;
}

// The surface a system's renderers cover, as the solver takes it: the
// area-weighted mean of their meshes' world triangles' centres, and the
// area-weighted mean of the triangles' vertex normals made unit length. A
// renderer without a mesh adds nothing; nothing at all leaves the surface
// zero (no direct light reaches the system).
struct GISurfaceSum
{
    // The sums are weighted by area and not yet averaged; GISurfaceOf divides them at the end. One
    // sum takes in all of a system's renderers and terrains, in any order, and doubles limit the
    // rounding over many small triangles.
    double area = 0;
    double point[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
};

// Adds a renderer's triangles to the sum, in world space so that renderers with different
// transforms can share one mean.
void AddRendererSurface(const Renderer& renderer, GISurfaceSum& sum)
{
    const MeshFilter* filter = renderer.GetGameObject().QueryComponent<MeshFilter>();
    const Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    // The normals are read for every vertex below, so a mesh without a normal channel adds
    // nothing, just like a missing mesh.
    if (mesh == nullptr || !mesh->HasChannel(kShaderChannelNormal))
        return;
    const Matrix4x4f toWorld = renderer.GetGameObject().GetComponent<Transform>().GetLocalToWorldMatrix();
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    const uint32_t vertexCount = mesh->GetVertexCount();
    const StrideIterator<Vector3f> positions = mesh->GetVertexBegin();
    const StrideIterator<Vector3f> normals = mesh->GetNormalBegin();
    // The bound t + 2 leaves out one or two indices at the end that don't make a whole triangle.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        Vector3f corner[3], normal(0, 0, 0);
        bool inside = true;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t index = triangles[t + size_t(k)];
            // Once an index is out of range the flag stays false and the whole triangle is
            // dropped, before any position or normal is read with that index.
            inside = inside && index < vertexCount;
            if (!inside)
                break;
            corner[k] = toWorld.MultiplyPoint3(positions[index]);
            // The sum of three vertex normals; the division by 3 follows below. MultiplyVector3 is
            // used because a direction must not pick up the object's position.
            normal += toWorld.MultiplyVector3(normals[index]);
        }
        if (!inside)
            continue;
        const Vector3f e0 = corner[1] - corner[0], e1 = corner[2] - corner[0];
        const double area = 0.5 * double(Magnitude(Cross(e0, e1)));
        // Written as a negated comparison so that NaN is dropped along with zero. One such
        // triangle would otherwise spoil the whole sum.
        if (!(area > 0.0) || !std::isfinite(area))
            continue;
        sum.area += area;
        for (int i = 0; i < 3; ++i)
        {
            // A third of the corners' sum is the triangle's centre. For corners (0,0,0), (1,0,0)
            // and (0,0,1) the area is 0.5 and the centre's x is 1/3, so 1/6 is added to point[0].
            sum.point[i] += area * double(corner[0][i] + corner[1][i] + corner[2][i]) / 3.0;
            sum.normal[i] += area * double(normal[i]) / 3.0;
        }
    }
}

// A terrain's surface: its heightmap's two triangles a cell, in the world
// (a terrain is not rotated or scaled by its transform).
void AddTerrainSurface(Terrain& terrain, GISurfaceSum& sum)
{
    // A terrain without data adds nothing to the surface, but the caller still gives it its place
    // in the atlas.
    TerrainData* data = terrain.GetTerrainData();
    if (data == nullptr)
        return;
    const Heightmap& heights = data->GetHeightmap();
    const Vector3f scale = heights.GetScale();
    const Vector3f position = terrain.GetGameObject().GetComponent<Transform>().GetPosition();
    // Turns a sample's grid indices into a world point: x and z are multiplied by the sample
    // spacing, while the height is added as GetHeight returns it.
    const auto at = [&](int x, int z)
    { return position + Vector3f(float(x) * scale.x, heights.GetHeight(x, z), float(z) * scale.z); };
    const auto add = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        // The cross product is twice the triangle's area long. Half of it is therefore already the
        // area times the unit normal, and no square root or division is needed for the normal's
        // sum. A flat triangle with legs of 2 has a cross product of length 4 and adds 2 to
        // normal[1].
        const Vector3f cross = Cross(b - a, c - a);
        const double area = 0.5 * double(Magnitude(cross));
        if (!(area > 0.0) || !std::isfinite(area))
            return;
        // Facing up whatever the winding: the terrain is seen from above.
        const float up = cross.y < 0.0f ? -1.0f : 1.0f;
        sum.area += area;
        for (int i = 0; i < 3; ++i)
        {
            sum.point[i] += area * double(a[i] + b[i] + c[i]) / 3.0;
            sum.normal[i] += 0.5 * double(cross[i] * up); // the area times the unit normal
        }
    };
    // Samples are the cells' corners, so there is one cell fewer than samples each way: 33 x 33
    // samples give 32 x 32 cells and 2048 triangles.
    for (int z = 0; z + 1 < heights.GetHeight(); ++z)
        for (int x = 0; x + 1 < heights.GetWidth(); ++x)
        {
            // Both triangles share the diagonal from (x, z) to (x + 1, z + 1), so together they
            // cover the cell once.
            add(at(x, z), at(x, z + 1), at(x + 1, z + 1));
            add(at(x, z), at(x + 1, z + 1), at(x + 1, z));
        }
}

// A renderer's realtime scale-offset: its coordinates, spanning the whole
// system, mapped from the centre of the system's first texel to that of its
// last, so that bilinear sampling reads the system's own texels alone,
// never its neighbour's in the atlas nor, wrapping, the atlas's far side.
Vector4f GIChartPlaceInAtlas(const EnlightenSystemInformation& system, int width, int height, int atlasSize)
{
    // The result is scale x, scale y, offset x, offset y. With width 4, offset 8 and an atlas of
    // 16 the scale is 3/16 and the offset 8.5/16, so coordinate 0 lands on the centre of texel 8
    // and coordinate 1 on 11.5/16, the centre of texel 11. A width of 1 gives scale 0, and every
    // coordinate reads the one texel.
    const float side = float(atlasSize);
    return Vector4f(float(width - 1) / side, float(height - 1) / side, (float(system.atlasOffsetX) + 0.5f) / side,
                    (float(system.atlasOffsetY) + 0.5f) / side);
}

// A point and a normal (six floats); all zero without a surface.
std::vector<float> GISurfaceOf(const GISurfaceSum& sum)
{
    std::vector<float> surface(6, 0.0f);
    const double length =
        std::sqrt(sum.normal[0] * sum.normal[0] + sum.normal[1] * sum.normal[1] + sum.normal[2] * sum.normal[2]);
    // The normals can cancel even when there is area, for example two equal triangles facing
    // opposite ways. No direction can be made of that, so the surface stays zero as if there were
    // none.
    if (!(sum.area > 0.0) || !(length > 0.0) || !std::isfinite(length))
        return surface;
    for (int i = 0; i < 3; ++i)
    {
        // The two halves are divided by different things: the point by the total area, which gives
        // a mean, and the normal by its own length, which makes it a unit vector.
        surface[size_t(i)] = float(sum.point[i] / sum.area);
        surface[size_t(i) + 3] = float(sum.normal[i] / length);
    }
    return surface;
}

// Stores one GI file as a resource named after its hash and extension in the scene's GI folder.
void AddGIFile(GameBuilder& builder, const QueltStr& folder, const Hash128& hash, const char* extension,
               const std::vector<uint8_t>& bytes, const std::string& path)
{
    const QueltStr name = folder + "/" + GetGIFileName(hash, extension);
    uint32_t offset = 0;
    // Each GI file must start at offset 0 of its own resource. A higher offset means that the name
    // was used before and these bytes were appended to the earlier ones, so it is an error even
    // though the append worked.
    if (!builder.AppendResourceData(name.c_str(), bytes.data(), bytes.size(), offset) || offset != 0)
        FailDescription(path, std::string("makes the GI file ") + name.c_str() + " twice or too large");
}
} // namespace

// Fills settings and the builder step by step as it reads, and a failure partway does not undo the
// earlier steps. The scene's objects must already exist with their meshes, terrain data and
// transforms set, since find looks them up and their surfaces are measured here. Each of the
// members is optional.
void BuildSceneGIFromJson(GameBuilder& builder, const QueltStr& sceneFile, const std::string& scenePath,
                          LightmapSettings& settings, const rapidjson::Value& json, const std::string& path,
                          const SceneObjectFinder& find)
{
    CheckKeys(json, path, {"atlases", "systems", "probes", "cpuUsage"}, "the scene's realtime GI");
    const QueltStr folder = GetSceneGIFolder(QueltStr(scenePath.c_str()));
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    if (const rapidjson::Value* usage = DescriptionMember(json, "cpuUsage"))
        settings.SetRuntimeCPUUsage(GIWholeNumber(usage, DescriptionMemberPath(path, "cpuUsage"), 0, 1000));

    const std::string atlasesPath = DescriptionMemberPath(path, "atlases");
    if (const rapidjson::Value* atlases = DescriptionMember(json, "atlases"))
        for (rapidjson::SizeType i = 0; i < GIArray(atlases, atlasesPath, "atlases").Size(); ++i)
        {
            const std::string at = DescriptionElementPath(atlasesPath, i);
            CheckKeys((*atlases)[i], at, {"size"}, "an atlas");
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = GIWholeNumber(DescriptionMember((*atlases)[i], "size"), at + ".size", 1, 4096);
            // The hash comes from the atlas's position in the JSON array.
            atlas.atlasHash = GIPartHash("atlas", sceneFile, i);
            // -1 marks an atlas that no system has claimed yet. The first system to use it
            // replaces the value, and one left at -1 is refused after the systems are read.
            atlas.firstSystemId = -1;
            mapping.GetSystemAtlases().push_back(atlas);
        }

    const std::string systemsPath = DescriptionMemberPath(path, "systems");
    if (const rapidjson::Value* systems = DescriptionMember(json, "systems"))
        for (rapidjson::SizeType i = 0; i < GIArray(systems, systemsPath, "systems").Size(); ++i)
        {
            const rapidjson::Value& entry = (*systems)[i];
            const std::string at = DescriptionElementPath(systemsPath, i);
            CheckKeys(entry, at, {"atlas", "offset", "size", "radiance", "withoutFile", "renderers", "terrains"},
                      "a GI system");
            const int atlasCount = int(mapping.GetSystemAtlases().size());
            // Checked before the index is read, since the allowed range would otherwise run from 0
            // to -1.
            if (atlasCount == 0)
                FailDescription(at, "needs an atlas in \"atlases\"");
            EnlightenSystemInformation system;
            system.atlasIndex = GIWholeNumber(DescriptionMember(entry, "atlas"), at + ".atlas", 0, atlasCount - 1);
            // A reference into the mapping's list, written through below. It stays valid because
            // no atlas is added while the systems are read.
            EnlightenSystemAtlasInformation& atlas = mapping.GetSystemAtlases()[size_t(system.atlasIndex)];
            const std::vector<float> offset = GINumbers(DescriptionMember(entry, "offset"), at + ".offset", 2);
            const std::vector<float> size = GINumbers(DescriptionMember(entry, "size"), at + ".size", 2);
            system.atlasOffsetX = int(offset[0]);
            system.atlasOffsetY = int(offset[1]);
            const int width = int(size[0]), height = int(size[1]);
            // Converting back to float finds fractions: 2.5 becomes 2 and no longer matches. The
            // far edge may touch the atlas's edge, so in an atlas of 64 an offset of 48 allows a
            // size of 16 but not 17. Overlap between systems is not checked.
            if (offset[0] != float(system.atlasOffsetX) || offset[1] != float(system.atlasOffsetY) ||
                size[0] != float(width) || size[1] != float(height) || width < 1 || height < 1 ||
                system.atlasOffsetX < 0 || system.atlasOffsetY < 0 || system.atlasOffsetX + width > atlas.atlasSize ||
                system.atlasOffsetY + height > atlas.atlasSize)
                FailDescription(at, "expects whole offsets and sizes that keep the system inside its atlas");
            const std::vector<float> radiance = GINumbers(DescriptionMember(entry, "radiance"), at + ".radiance", 3);
            // Two hashes with different tasks: the first becomes the GUID stored inside the
            // system's files, the second names those files.
            system.inputSystemHash = GIPartHash("system", sceneFile, i);
            system.radiositySystemHash = GIPartHash("system data", sceneFile, i);
            // This system is appended further down, so the list's present size is the index it
            // will get. The systemId of the renderer and terrain records relies on the same thing.
            if (atlas.firstSystemId < 0)
                atlas.firstSystemId = int(mapping.GetSystems().size());
            // The system's renderers: scene objects by name, each with its
            // renderer covering the whole system.
            system.rendererIndex = uint32_t(mapping.GetRenderers().size());
            const Vector4f placeInAtlas = GIChartPlaceInAtlas(system, width, height, atlas.atlasSize);
            GISurfaceSum surfaceSum;
            if (const rapidjson::Value* renderers = DescriptionMember(entry, "renderers"))
            {
                const std::string rendererPath = at + ".renderers";
                const rapidjson::Value& names = GIArray(renderers, rendererPath, "object names");
                for (rapidjson::SizeType k = 0; k < names.Size(); ++k)
                {
                    const std::string namePath = DescriptionElementPath(rendererPath, k);
                    // Without a finder no name can be resolved, so any listed renderer is then an
                    // error.
                    Quelt::GameObject* object = find ? find(NameText(names[k], namePath, "object name")) : nullptr;
                    Renderer* renderer = object != nullptr ? object->QueryComponent<Renderer>() : nullptr;
                    if (renderer == nullptr)
                        FailDescription(namePath, "expects the name of a scene object with a renderer");
                    AddRendererSurface(*renderer, surfaceSum);
                    // As a bake leaves it: the renderer's realtime lightmap is
                    // its system's atlas, its coordinates (covering the whole
                    // system) mapped onto the system's texels in the atlas.
                    renderer->SetLightmapIndexInt(system.atlasIndex, kDynamicLightmap);
                    renderer->SetLightmapST(placeInAtlas, kDynamicLightmap);
                    EnlightenRendererInformation record;
                    record.renderer = PPtr<Object>(renderer->GetInstanceID());
                    record.systemId = int(mapping.GetSystems().size());
                    // Numbers the instance across systems: entry 3 of system 2 gets 2 * 1024 + 3 =
                    // 2051. The numbers stay distinct as long as a system lists no more than 1024
                    // objects.
                    record.instanceHash = GIPartHash("instance", sceneFile, i * 1024u + k);
                    mapping.GetRenderers().push_back(record);
                }
            }
            // The system's terrains, alike: a terrain hands its realtime index
            // and scale-offset to its patches, whose first UV set spans it.
            if (const rapidjson::Value* terrains = DescriptionMember(entry, "terrains"))
            {
                const std::string terrainPath = at + ".terrains";
                const rapidjson::Value& names = GIArray(terrains, terrainPath, "object names");
                for (rapidjson::SizeType k = 0; k < names.Size(); ++k)
                {
                    const std::string namePath = DescriptionElementPath(terrainPath, k);
                    Quelt::GameObject* object = find ? find(NameText(names[k], namePath, "object name")) : nullptr;
                    Terrain* terrain = object != nullptr ? object->QueryComponent<Terrain>() : nullptr;
                    if (terrain == nullptr)
                        FailDescription(namePath, "expects the name of a scene object with a terrain");
                    // Goes into the same sum as the renderers, so a system with both has one
                    // surface averaged over all their area.
                    AddTerrainSurface(*terrain, surfaceSum);
                    terrain->SetLightmapIndex(system.atlasIndex, 1);
                    terrain->SetLightmapScaleOffset(placeInAtlas, 1);
                    EnlightenRendererInformation record;
                    record.renderer = PPtr<Object>(terrain->GetInstanceID());
                    record.systemId = int(mapping.GetSystems().size());
                    // The numbering restarts at k = 0 for terrains, so it repeats the renderers'
                    // numbers; the different kind text keeps the hashes apart.
                    record.instanceHash = GIPartHash("terrain instance", sceneFile, i * 1024u + k);
                    mapping.GetRenderers().push_back(record);
                }
            }
            // Taken only after both loops, so that it counts renderers and terrains together.
            system.rendererSize = uint32_t(mapping.GetRenderers().size()) - system.rendererIndex;
            mapping.GetSystems().push_back(system);

            std::string without;
            // Names one file kind by its extension, such as "vis", to be left out. The system
            // stays in the mapping, which describes a scene with that one file absent.
            if (const rapidjson::Value* leave = DescriptionMember(entry, "withoutFile"))
                without = NameText(*leave, at + ".withoutFile", "GI file kind");
            std::vector<float> texels;
            // The system glows evenly: the same three values are repeated for each texel, so 4 x 2
            // texels make 24 floats.
            for (int t = 0; t < width * height; ++t)
                texels.insert(texels.end(), radiance.begin(), radiance.end());
            const EnlightenData::Guid guid = GIGuidOf(system.inputSystemHash);
            // Every input point of the system lies on its one surface (a
            // system without one has no point records).
            const std::vector<float> surface = GISurfaceOf(surfaceSum);
            std::vector<float> points;
            // Only the normal is tested, as it has unit length whenever there is a surface,
            // whereas a real surface's mean point may lie at the origin. Otherwise the same six
            // floats are repeated for every texel.
            if (surface[3] != 0.0f || surface[4] != 0.0f || surface[5] != 0.0f)
                for (int t = 0; t < width * height; ++t)
                    points.insert(points.end(), surface.begin(), surface.end());
            // The albedo image has half the system's size, rounded down but at least 1: a width of
            // 5 gives 2, and a width of 1 stays 1.
            const int albedoWidth = std::max(1, width / 2), albedoHeight = std::max(1, height / 2);
            // All the kinds are built first and one may be skipped afterwards. Sizes must agree
            // between them: the workspace and the core cover width * height texels, the
            // directionality has 4 bytes for each texel, and the chart map has (2 * albedoWidth) *
            // (2 * albedoHeight) entries, hence the factor 4.
            const struct
            {
                const char* extension;
                std::vector<uint8_t> bytes;
            } kinds[] = {
                {"iws.sse", EnlightenData::InputWorkspace(width * height, points)},
                {"vis", EnlightenData::Visibility({0})},
                {"rsc.sse", EnlightenData::SystemCore(guid, width, height, texels, surface.data())},
                {"caw", EnlightenData::MaterialData(guid)},
                {"rgb",
                 EnlightenData::Directionality(width, height, std::vector<uint8_t>(size_t(width * height * 4), 128))},
                // One chart index per texel of the image the albedo is dilated
                // in: twice the albedo size.
                {"ecm", EnlightenData::ChartMap(albedoWidth * 2, albedoHeight * 2,
                                                std::vector<int32_t>(size_t(albedoWidth * albedoHeight * 4), 0))},
            };
            for (const auto& kind : kinds)
                if (without != kind.extension)
                    AddGIFile(builder, folder, system.radiositySystemHash, kind.extension, kind.bytes, at);
        }
    // Runs after the last system, when the renderer list is complete, so that the index covers
    // every record added above.
    mapping.RebuildRendererIndex();
    // Can only be decided now, as a later system might still have claimed the atlas.
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
        if (atlas.firstSystemId < 0)
            FailDescription(atlasesPath, "has an atlas that no system uses");

    if (const rapidjson::Value* probes = DescriptionMember(json, "probes"))
    {
        const std::string at = DescriptionMemberPath(path, "probes");
        CheckKeys(*probes, at, {"lattice", "corner", "spacing", "coefficients"}, "the GI probes");
        const int side = GIWholeNumber(DescriptionMember(*probes, "lattice"), at + ".lattice", 2, 8);
        // May be null here; the call to GINumbers below then reports the coefficients as missing.
        const rapidjson::Value* given = DescriptionMember(*probes, "coefficients");
        // The lattice's first probe and the distance between neighbours:
        // the origin and 1 unless given.
        Vector3f corner(0, 0, 0);
        if (const rapidjson::Value* given = DescriptionMember(*probes, "corner"))
        {
            const std::vector<float> c = GINumbers(given, at + ".corner", 3);
            corner = Vector3f(c[0], c[1], c[2]);
        }
        float spacing = 1.0f;
        if (const rapidjson::Value* given = DescriptionMember(*probes, "spacing"))
        {
            if (!given->IsNumber() || !(given->GetDouble() >= 0.01 && given->GetDouble() <= 1000.0))
                FailDescription(at + ".spacing", "expects a number from 0.01 to 1000");
            spacing = float(given->GetDouble());
        }
        LightProbes& lightProbes = builder.CreateObject<LightProbes>();
        lightProbes.SetName("Realtime GI probes");
        LightProbeData data = LightProbeLattice::Make(side, corner, spacing);
        // Taken from the positions that were made, so the coefficients, the probe set and the
        // files all follow the lattice's real number of probes.
        const int count = int(data.m_Positions.size());
        // Twelve coefficients for every probe, or twelve per probe in the
        // lattice's order (x fastest, then y, then z).
        const size_t perProbe = size_t(count) * 12;
        // A lattice of 2 a side has 8 probes and takes either 12 numbers or 8 * 12 = 96. With at
        // least 2 a side the two lengths can't be the same, so the length alone tells which form
        // was given.
        const bool eachProbe = given != nullptr && given->IsArray() && given->Size() == perProbe;
        // Gives a message that names both lengths. A missing value or one that is not an array
        // passes this test and fails in GINumbers instead.
        if (given != nullptr && given->IsArray() && given->Size() != 12 && !eachProbe)
            FailDescription(at + ".coefficients",
                            "expects 12 numbers, or 12 for each of the lattice's " + std::to_string(count) + " probes");
        const size_t wanted = eachProbe ? perProbe : 12;
        const std::vector<float> value = GINumbers(given, at + ".coefficients", wanted);
        ProbeSetIndex set;
        set.m_Hash = GIPartHash("probes data", sceneFile, 0);
        set.m_Offset = 0;
        set.m_Size = count;
        // Whatever sets the lattice came with are replaced by one set that spans all the probes
        // from offset 0; its hash names the two probe files written below.
        data.m_ProbeSets.clear();
        data.m_ProbeSets.push_back(set);
        std::vector<SphericalHarmonicsL2> baked(static_cast<size_t>(count));
        // The baked light is zero for every probe, so the light described in "coefficients" goes
        // only into the realtime GI file and is not counted twice.
        for (SphericalHarmonicsL2& sh : baked)
            sh.SetZero();
        lightProbes.SetData(data, baked.data(), baked.size());
        builder.Place(sceneFile.c_str(), lightProbes);
        settings.SetLightProbes(&lightProbes);

        std::vector<float> coefficients;
        std::vector<float> positions;
        for (int p = 0; p < count; ++p)
        {
            // With 12 values every probe starts at the beginning and shares them; otherwise probe
            // p has its own group, so probe 5 starts at value 60.
            const auto first = value.begin() + (value.size() == 12 ? 0 : std::ptrdiff_t(p) * 12);
            coefficients.insert(coefficients.end(), first, first + 12);
            const Vector3f& position = data.m_Positions[size_t(p)];
            // Positions are stored as four floats each with 1 as the last. They go in the same
            // order as the coefficients, so entry p of both files is the same probe.
            positions.insert(positions.end(), {position.x, position.y, position.z, 1.0f});
        }
        const EnlightenData::Guid guid = GIGuidOf(GIPartHash("probes", sceneFile, 0));
        // Both files take their name from the set's hash, while the GUID inside the core comes
        // from a separate "probes" hash, the same split as for the systems.
        AddGIFile(builder, folder, set.m_Hash, "rpc.sse", EnlightenData::ProbeSetCore(guid, count, coefficients), at);
        AddGIFile(builder, folder, set.m_Hash, "pos", EnlightenData::ProbePositions(positions), at);
    }
}
