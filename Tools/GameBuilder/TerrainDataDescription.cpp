/*
 * Turns a JSON description of a terrain into a TerrainData object: heightmap, splat layers with
 * their alphamaps, trees, and detail prototypes with their counts. Small helpers read and
 * range-check values, building up a path such as ".splats" plus an index so that FailDescription
 * can say where the input is wrong. Textures, meshes and materials named in the JSON are looked up
 * in the asset table, while solid colours, alphamaps and prefabs are created here and placed in
 * kDescriptionAssetsFile. Order matters: heights are stored before trees are put on the ground,
 * and prototypes are gathered before the instances or rectangles that refer to them by index.
 */
#include "Tools/GameBuilder/TerrainDataDescription.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionFiles.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Tools/GameBuilder/TextureWriter.h"

#include <cmath>
#include <vector>

namespace
{
// Returns the value as a double once it is known to be a finite number within lo and hi, both ends
// included. This is the base check that OptionalNumber and Numbers rely on, so the casts to int,
// float and uint8_t further down work on values already held to a known range.
double Number(const rapidjson::Value& value, const std::string& path, double lo, double hi)
{
    // IsNumber has to come first, because GetDouble may not be called on a value of another type.
    // The isfinite test is needed as well as the bounds, since a NaN compares false with both lo
    // and hi and would slip through them.
    if (!value.IsNumber() || !std::isfinite(value.GetDouble()) || value.GetDouble() < lo || value.GetDouble() > hi)
        FailDescription(path, "expects a number from " + JsonText(rapidjson::Value(lo)) + " to " +
                                  JsonText(rapidjson::Value(hi)));
    return value.GetDouble();
}

// Reads an optional member: an absent key gives the fallback, a present one goes through Number.
// The fallback itself is not range-checked, so a caller must pass one that suits its own use.
double OptionalNumber(const rapidjson::Value& object, const char* key, const std::string& path, double fallback,
                      double lo, double hi)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    return value ? Number(*value, path + "." + key, lo, hi) : fallback;
}

// Reads an array of exactly count numbers, sharing one range. Callers index the result directly,
// as in c[3] or r[3], and depend on that exact length. A bad element is reported under its own
// element path rather than the array's.
std::vector<double> Numbers(const rapidjson::Value& value, const std::string& path, size_t count, double lo, double hi)
{
    if (!value.IsArray() || value.Size() != count)
        FailDescription(path, "expects " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        out.push_back(Number(value[i], DescriptionElementPath(path, i), lo, hi));
    return out;
}

// Fetches an optional array with at most limit entries. An absent key yields an empty array, so
// callers can loop over the result without a null check, and a described but empty array behaves
// the same as a missing one.
const rapidjson::Value& ArrayMember(const rapidjson::Value& object, const char* key, const std::string& path,
                                    size_t limit)
{
    // Static because the function returns a reference: a local value would be gone by the time the
    // caller looped over it.
    static const rapidjson::Value empty(rapidjson::kArrayType);
    const rapidjson::Value* value = DescriptionMember(object, key);
    if (value == nullptr)
        return empty;
    if (!value->IsArray() || value->Size() > limit)
        FailDescription(path + "." + key, "expects an array of at most " + std::to_string(limit) + " entries");
    return *value;
}

// Makes a readable 4 by 4 texture of one colour. The rgba vector must hold four components from 0
// to 1, which callers ensure through Numbers. The texture comes back without a name or a place in
// a file; the caller does both.
Texture2D& SolidTexture(GameBuilder& builder, const std::vector<double>& rgba, const std::string& path)
{
    RgbaImage image;
    image.width = image.height = 4;
    // Sixteen pixels of four bytes each, 64 bytes in all. Rounding rather than truncating maps 0.5
    // to 128 (127.5 rounded away from zero), and the 0 to 1 range keeps the result within a byte.
    for (int i = 0; i < 16; ++i)
        for (double c : rgba)
            image.pixels.push_back(uint8_t(std::lround(c * 255)));
    std::string error;
    Texture2D* texture = CreateTexture2DFromImage(builder, image, kTexFormatRGBA32, true, &error);
    // The pointer is dereferenced straight after this test, so the code counts on FailDescription
    // not returning. The same holds for the other null checks followed by a dereference.
    if (texture == nullptr)
        FailDescription(path, error);
    texture->SetIsReadable(true);
    return *texture;
}
// Looks up an asset by name and class among those already in the table, so an asset must come
// earlier in the description than the terrain that uses it. Callers static_cast the result, which
// is sound only while the classID they pass matches the type they cast to.
Object& ListedAsset(const DescriptionAssetTable& table, const rapidjson::Value& name, const std::string& path,
                    int classID, const char* what)
{
    const std::string text = NameText(name, path, what);
    Object* found = table.Find(text, classID);
    if (found == nullptr)
        FailDescription(path, "no " + std::string(Object::ClassIDToString(classID)) + " asset " +
                                  DescriptionQuoted(text) + " listed before it");
    return *found;
}

// An inactive game object in the assets file, drawing the mesh with the
// material: what a tree or mesh detail prototype plants.
Quelt::GameObject& PrototypePrefab(GameBuilder& builder, const DescriptionAssetTable& table,
                                   const rapidjson::Value& mesh, const rapidjson::Value& material,
                                   const std::string& path, const std::string& name)
{
    // Both assets are resolved before the game object is created, so a wrong mesh or material name
    // fails without leaving a half-built prefab in the builder.
    Mesh& treeMesh = static_cast<Mesh&>(ListedAsset(table, mesh, path + ".mesh", ClassID(Mesh), "mesh name"));
    Quelt::Material& treeMaterial = static_cast<Quelt::Material&>(
        ListedAsset(table, material, path + ".material", ClassID(Material), "material name"));
    Quelt::GameObject& go = builder.CreateGameObject(name.c_str());
    MeshFilter& filter = builder.CreateObject<MeshFilter>();
    go.AddComponentInternal(&filter);
    filter.SetSharedMesh(PPtr<Mesh>(treeMesh.GetInstanceID()));
    MeshRenderer& renderer = builder.CreateObject<MeshRenderer>();
    go.AddComponentInternal(&renderer);
    // The renderer gets one material slot first, because the next call fills slot 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Quelt::Material>(treeMaterial.GetInstanceID()), 0);
    // Never drawn where it is stored: only its plantings are.
    go.SetActiveBitInternal(false);
    // Placed after both components have been attached and the object has been made inactive, so
    // the hierarchy is complete by then.
    builder.PlaceHierarchy(kDescriptionAssetsFile, go);
    return go;
}

// Details: prototypes (a texture asset or a solid colour each, drawn as its
// quad in the given render mode, or a prefab of a mesh and a material drawn
// as that mesh), the grid, rectangles of counts per prototype and the waving
// grass. The atlas is preloaded from the prototypes' textures, one per
// prototype, when no prototype is a mesh (a mesh's texture is its material's,
// which the player packs on the main thread).
void WriteDescriptionDetails(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                             const DescriptionAssetTable& table, TerrainData& data)
{
    // The database belongs to the TerrainData passed in and is changed in place. Prototypes are
    // collected in a local vector first, and its size later decides which indices the rectangles
    // may use.
    DetailDatabase& details = data.GetDetailDatabase();
    const rapidjson::Value& list = ArrayMember(json, "detailPrototypes", path, 255);
    std::vector<DetailPrototype> prototypes;
    bool anyMesh = false;
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".detailPrototypes", i);
        const rapidjson::Value& entry = list[i];
        CheckKeys(entry, at,
                  {"texture", "color", "mesh", "material", "renderMode", "minWidth", "maxWidth", "minHeight",
                   "maxHeight", "noiseSpread", "healthyColor", "dryColor"},
                  "a detail prototype");
        DetailPrototype prototype;
        const rapidjson::Value* texture = DescriptionMember(entry, "texture");
        const rapidjson::Value* color = DescriptionMember(entry, "color");
        const rapidjson::Value* mesh = DescriptionMember(entry, "mesh");
        const rapidjson::Value* material = DescriptionMember(entry, "material");
        // Exactly one of texture, color and mesh may be given, and material must accompany mesh
        // and nothing else. A texture with a color sums to 2 and fails; a mesh alone sums to 1 but
        // fails the second test, as does a color with a material.
        if (int(texture != nullptr) + int(color != nullptr) + int(mesh != nullptr) != 1 ||
            (mesh == nullptr) != (material == nullptr))
            FailDescription(at, "expects a \"texture\" (an asset's name), a \"color\", or a \"mesh\" and its "
                                "\"material\"");
        if (mesh != nullptr)
        {
            // The prefab is named after the entry's index, "Detail 0" for the first. In this
            // branch prototypeTexture is not assigned, which is why anyMesh is recorded for the
            // atlas step below.
            prototype.prototype = &PrototypePrefab(builder, table, *mesh, *material, at, "Detail " + std::to_string(i));
            prototype.usePrototypeMesh = 1;
            anyMesh = true;
        }
        else if (texture != nullptr)
        {
            prototype.prototypeTexture = static_cast<Texture2D*>(
                &ListedAsset(table, *texture, at + ".texture", ClassID(Texture2D), "texture name"));
        }
        else
        {
            // SolidTexture neither names nor places its result, so both happen here before the
            // prototype points at it.
            Texture2D& solid = SolidTexture(builder, Numbers(*color, at + ".color", 4, 0, 1), at + ".color");
            solid.SetName(("Detail " + std::to_string(i)).c_str());
            builder.Place(kDescriptionAssetsFile, solid);
            prototype.prototypeTexture = &solid;
        }
        // Read for mesh prototypes too, with 2 as the default. The value must be whole: 1.5 is
        // within range but differs from its floor, so it is refused instead of being cut to 1.
        const double mode = OptionalNumber(entry, "renderMode", at, 2, 0, 2);
        if (mode != std::floor(mode))
            FailDescription(at + ".renderMode", "expects 0 (billboards), 1 (vertex-lit quads) or 2 (waving quads)");
        prototype.renderMode = int(mode);
        prototype.minWidth = float(OptionalNumber(entry, "minWidth", at, 1, 0, 1e4));
        prototype.maxWidth = float(OptionalNumber(entry, "maxWidth", at, 2, 0, 1e4));
        prototype.minHeight = float(OptionalNumber(entry, "minHeight", at, 1, 0, 1e4));
        prototype.maxHeight = float(OptionalNumber(entry, "maxHeight", at, 2, 0, 1e4));
        prototype.noiseSpread = float(OptionalNumber(entry, "noiseSpread", at, 10, 0, 1e4));
        // Handles both colours with one body by pairing each key with the address of the field it
        // fills. A missing key leaves the colour that DetailPrototype was constructed with.
        for (auto [key, target] : {std::pair<const char*, ColorRGBAf*>{"healthyColor", &prototype.healthyColor},
                                   std::pair<const char*, ColorRGBAf*>{"dryColor", &prototype.dryColor}})
            if (const rapidjson::Value* value = DescriptionMember(entry, key))
            {
                const std::vector<double> c = Numbers(*value, at + "." + key, 4, 0, 1);
                *target = ColorRGBAf(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
            }
        prototypes.push_back(prototype);
    }
    details.GetDetailPrototypes() = prototypes;
    // Emptied first, then filled in prototype order. A single mesh prototype anywhere in the list
    // leaves it empty: two textured entries and one mesh entry give no atlas textures at all.
    details.GetPreloadTextureAtlasData().clear();
    for (const DetailPrototype& prototype : prototypes)
        if (!anyMesh)
            details.GetPreloadTextureAtlasData().push_back(prototype.prototypeTexture);

    // The default of 0 means no detail grid. Rectangles then cannot be used, as the patch count
    // test below refuses them.
    const int resolution = int(OptionalNumber(json, "detailResolution", path, 0, 0, 4096));
    const int perPatch = int(OptionalNumber(json, "detailResolutionPerPatch", path, 8, 8, 128));
    details.SetDetailResolution(resolution, perPatch);
    const rapidjson::Value& rectangles = ArrayMember(json, "details", path, 4096);
    for (rapidjson::SizeType i = 0; i < rectangles.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".details", i);
        const rapidjson::Value& entry = rectangles[i];
        CheckKeys(entry, at, {"prototype", "rect", "count"}, "a detail rectangle");
        const double prototype = OptionalNumber(entry, "prototype", at, 0, 0, 254);
        // An index must be below the number of prototypes and whole. The default of 0 is checked
        // too, so with no prototypes listed, 0 >= 0 holds and a rectangle that leaves out its
        // prototype also fails. The comparison is made on the double, before the cast to int.
        if (prototype >= double(prototypes.size()) || prototype != std::floor(prototype))
            FailDescription(at + ".prototype", "expects the index of a listed detail prototype");
        const rapidjson::Value* rect = DescriptionMember(entry, "rect");
        if (rect == nullptr)
            FailDescription(at, "the rectangle has no \"rect\" ([x, y, width, height] in detail cells)");
        const std::vector<double> r = Numbers(*rect, at + ".rect", 4, 0, 4096);
        const int x = int(r[0]), y = int(r[1]), w = int(r[2]), h = int(r[3]);
        // The far edges may touch the end of the grid but not pass it: at resolution 64, x = 60
        // with w = 4 reaches 64 and is accepted, while w = 5 reaches 65 and is refused. The sums
        // cannot overflow, as each term is at most 4096. Without patches every rectangle fails,
        // even one of zero size.
        if (details.GetPatchCount() == 0 || x + w > details.GetResolution() || y + h > details.GetResolution())
            FailDescription(at + ".rect", "expects whole cells inside the detail grid (\"detailResolution\")");
        const int count = int(OptionalNumber(entry, "count", at, 1, 0, 255));
        // One count per cell, all equal, since SetLayers takes a full block of w * h values. A
        // width or height of zero passes the checks above but gives an empty block, so the call is
        // skipped. Rectangles are applied in the order listed.
        const std::vector<int> counts(size_t(w) * size_t(h), count);
        if (w > 0 && h > 0)
            details.SetLayers(x, y, w, h, int(prototype), counts.data());
    }
    // Without "wavingGrass" the database keeps its own settings. Once the object is present,
    // strength, amount and speed are all written, with 0.5 for those left out, while the tint
    // changes only when given.
    if (const rapidjson::Value* waving = DescriptionMember(json, "wavingGrass"))
    {
        const std::string at = path + ".wavingGrass";
        CheckKeys(*waving, at, {"strength", "amount", "speed", "tint"}, "the waving grass");
        details.WavingGrassStrength() = float(OptionalNumber(*waving, "strength", at, 0.5, 0, 1e3));
        details.WavingGrassAmount() = float(OptionalNumber(*waving, "amount", at, 0.5, 0, 1e3));
        details.WavingGrassSpeed() = float(OptionalNumber(*waving, "speed", at, 0.5, 0, 1e3));
        if (const rapidjson::Value* tint = DescriptionMember(*waving, "tint"))
        {
            const std::vector<double> c = Numbers(*tint, at + ".tint", 4, 0, 1);
            details.WavingGrassTint() = ColorRGBAf(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
        }
    }
}
} // namespace

// Creates the TerrainData, fills it part by part from the JSON object and returns it. The textures
// and prefabs made along the way are placed in the assets file here, but the TerrainData itself is
// not placed or named, so that is left to the caller. A failure part way through happens after
// objects have been created in the builder.
Object& WriteDescriptionTerrainData(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                    const DescriptionAssetTable& table)
{
    // "name" and "class" are in the accepted list though nothing in this function reads them. A
    // new key has to be added here as well as where it is read, including keys used by
    // WriteDescriptionDetails.
    CheckKeys(json, path,
              {"name", "class", "resolution", "size", "ramp", "heights", "thickness", "alphamapResolution",
               "baseMapResolution", "splats", "weights", "treePrototypes", "trees", "detailResolution",
               "detailResolutionPerPatch", "detailPrototypes", "details", "wavingGrass"},
              "terrain data");
    TerrainData& data = builder.CreateObject<TerrainData>();
    Heightmap& heightmap = data.GetHeightmap();
    const int resolution = int(OptionalNumber(json, "resolution", path, 33, 33, 4097));
    // A resolution is accepted only if the heightmap would keep it unchanged. 65 is 16 * 4 + 1 and
    // fits the pattern; 100 does not. Checking first matters because the heights array and the row
    // checks below are sized from this same number.
    if (Heightmap::GetAdjustedSize(resolution) != resolution)
        FailDescription(path + ".resolution", "expects 16 * 2^n + 1 samples (33, 65, 129, ...)");
    heightmap.SetResolution(resolution);
    // By default neighbouring samples are one unit apart: 33 samples span 32 intervals, giving a
    // size of 32 by 1 by 32. A given "size" replaces all three components, in x, y, z order.
    std::vector<double> size = {resolution - 1.0, 1, resolution - 1.0};
    if (const rapidjson::Value* value = DescriptionMember(json, "size"))
        size = Numbers(*value, path + ".size", 3, 0, 1e6);
    heightmap.SetSize(Vector3f(float(size[0]), float(size[1]), float(size[2])));
    heightmap.SetThickness(float(OptionalNumber(json, "thickness", path, 1, 0, 1e6)));

    // Heights: a ramp rising along x, or rows (one per z) of samples (one per x).
    std::vector<float> heights(size_t(resolution) * size_t(resolution), 0.0f);
    // Ramp and rows exclude each other. With neither, the heights stay at zero and the terrain is
    // flat.
    const rapidjson::Value* ramp = DescriptionMember(json, "ramp");
    const rapidjson::Value* rows = DescriptionMember(json, "heights");
    if (ramp != nullptr && rows != nullptr)
        FailDescription(path, "gives both \"ramp\" and \"heights\"");
    if (ramp != nullptr)
    {
        // Heights are fractions from 0 to 1, interpolated between the two ends. With ends 0.2 and
        // 0.6 at resolution 33, x = 8 gives 0.2 + 0.4 * 8 / 32 = 0.3, the same for every z. The
        // first end may be the higher one, which makes the slope fall along x. The divisor is at
        // least 32.
        const std::vector<double> ends = Numbers(*ramp, path + ".ramp", 2, 0, 1);
        for (int z = 0; z < resolution; ++z)
            for (int x = 0; x < resolution; ++x)
                heights[size_t(z) * size_t(resolution) + size_t(x)] =
                    float(ends[0] + (ends[1] - ends[0]) * x / (resolution - 1));
    }
    if (rows != nullptr)
    {
        // The number of rows is checked here and the length of each row by Numbers, so the grid
        // must be complete. Samples are stored row by row: at resolution 33, z = 2 and x = 3 land
        // at index 69.
        if (!rows->IsArray() || rows->Size() != rapidjson::SizeType(resolution))
            FailDescription(path + ".heights", "expects one row per sample along z");
        for (int z = 0; z < resolution; ++z)
        {
            const std::vector<double> row =
                Numbers((*rows)[rapidjson::SizeType(z)], DescriptionElementPath(path + ".heights", size_t(z)),
                        size_t(resolution), 0, 1);
            for (int x = 0; x < resolution; ++x)
                heights[size_t(z) * size_t(resolution) + size_t(x)] = float(row[size_t(x)]);
        }
    }
    heightmap.SetHeights(0, 0, resolution, resolution, heights.data(), false);

    // Splat layers: a texture asset or a solid colour each, a normal map
    // asset when given, one alphamap per four, every texel weighted as
    // "weights" says (all on the first layer when absent).
    SplatDatabase& splats = data.GetSplatDatabase();
    const int alphamapResolution = int(OptionalNumber(json, "alphamapResolution", path, 16, 16, 2048));
    const int baseMapResolution = int(OptionalNumber(json, "baseMapResolution", path, 16, 16, 2048));
    const rapidjson::Value& layers = ArrayMember(json, "splats", path, 32);
    std::vector<SplatPrototype> prototypes;
    for (rapidjson::SizeType i = 0; i < layers.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".splats", i);
        const rapidjson::Value& layer = layers[i];
        CheckKeys(layer, at, {"texture", "color", "normalMap", "tileSize", "tileOffset", "metallic", "smoothness"},
                  "a splat layer");
        SplatPrototype prototype;
        // Shared by "texture" and "normalMap", so both give the same kind of error under their own
        // path. The cast relies on the lookup being restricted to Texture2D.
        auto listedTexture = [&](const rapidjson::Value& value, const std::string& where)
        {
            const std::string name = NameText(value, where, "texture name");
            Object* found = table.Find(name, ClassID(Texture2D));
            if (found == nullptr)
                FailDescription(where, "no Texture2D asset " + DescriptionQuoted(name) + " listed before it");
            return static_cast<Texture2D*>(found);
        };
        const rapidjson::Value* texture = DescriptionMember(layer, "texture");
        const rapidjson::Value* color = DescriptionMember(layer, "color");
        // True when both keys are present or both are missing, so exactly one must be given.
        if ((texture == nullptr) == (color == nullptr))
            FailDescription(at, "expects a \"texture\" (an asset's name) or a \"color\"");
        if (texture != nullptr)
            prototype.texture = listedTexture(*texture, at + ".texture");
        else
        {
            Texture2D& solid = SolidTexture(builder, Numbers(*color, at + ".color", 4, 0, 1), at + ".color");
            solid.SetName(("Splat " + std::to_string(i)).c_str());
            builder.Place(kDescriptionAssetsFile, solid);
            prototype.texture = &solid;
        }
        if (const rapidjson::Value* normalMap = DescriptionMember(layer, "normalMap"))
            prototype.normalMap = listedTexture(*normalMap, at + ".normalMap");
        if (const rapidjson::Value* tile = DescriptionMember(layer, "tileSize"))
        {
            // The lower bound above zero rules out zero and negative tile sizes. The offset below
            // has no such need and may be negative.
            const std::vector<double> t = Numbers(*tile, at + ".tileSize", 2, 1e-3, 1e6);
            prototype.tileSize = Vector2f(float(t[0]), float(t[1]));
        }
        if (const rapidjson::Value* offset = DescriptionMember(layer, "tileOffset"))
        {
            const std::vector<double> t = Numbers(*offset, at + ".tileOffset", 2, -1e6, 1e6);
            prototype.tileOffset = Vector2f(float(t[0]), float(t[1]));
        }
        // Metallic is kept in the w component of specularMetallic; x, y and z stay as constructed.
        prototype.specularMetallic.w = float(OptionalNumber(layer, "metallic", at, 0, 0, 1));
        prototype.smoothness = float(OptionalNumber(layer, "smoothness", at, 0, 0, 1));
        prototypes.push_back(prototype);
    }
    // Whichever way it is filled, this vector has one weight per layer, and the alphamap loop
    // indexes it on that basis. With no layers it is empty, and a "weights" array must then be
    // empty too.
    std::vector<double> weights(prototypes.size(), 0.0);
    if (!weights.empty())
        weights[0] = 1;
    if (const rapidjson::Value* value = DescriptionMember(json, "weights"))
        weights = Numbers(*value, path + ".weights", prototypes.size(), 0, 1);
    std::vector<PPtr<Texture2D>> alphamaps;
    // Layer i goes to channel i % 4 of alphamap i / 4. Five layers give two maps, the second using
    // just its first channel, and layer 6 would be the third channel of map 1. Unused channels
    // stay 0. With no layers the loop makes no maps, and the limit of 32 layers caps them at 8.
    for (size_t k = 0; k * 4 < prototypes.size(); ++k)
    {
        RgbaImage image;
        image.width = image.height = alphamapResolution;
        uint8_t texel[4] = {0, 0, 0, 0};
        for (size_t c = 0; c < 4 && k * 4 + c < prototypes.size(); ++c)
            texel[c] = uint8_t(std::lround(weights[k * 4 + c] * 255));
        // The description has one weight per layer for the whole terrain, so the same four bytes
        // are repeated for every texel.
        for (int i = 0; i < alphamapResolution * alphamapResolution; ++i)
            image.pixels.insert(image.pixels.end(), texel, texel + 4);
        std::string error;
        Texture2D* alphamap = CreateTexture2DFromImage(builder, image, kTexFormatARGB32, true, &error);
        if (alphamap == nullptr)
            FailDescription(path + ".splats", error);
        alphamap->SetIsReadable(true);
        alphamap->SetName(("SplatAlpha " + std::to_string(k)).c_str());
        builder.Place(kDescriptionAssetsFile, *alphamap);
        alphamaps.push_back(PPtr<Texture2D>(alphamap));
    }
    // Layers and maps are handed over together because their orders correspond: four layers to a
    // map, in list order.
    splats.SetStoredLayers(prototypes, alphamaps);
    // Stored as given: the setters would generate base maps here.
    splats.SetStoredResolutions(alphamapResolution, baseMapResolution);

    // Trees: prototypes, each with a prefab of one mesh and one material when
    // described, and instances at normalised positions.
    TreeDatabase& trees = data.GetTreeDatabase();
    const rapidjson::Value& treePrototypes = ArrayMember(json, "treePrototypes", path, 256);
    for (rapidjson::SizeType i = 0; i < treePrototypes.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".treePrototypes", i);
        CheckKeys(treePrototypes[i], at, {"bendFactor", "mesh", "material"}, "a tree prototype");
        TreePrototype prototype;
        // A prototype without a mesh is allowed and just keeps its bend factor; its prefab is left
        // as constructed. It still takes up an index, so later entries do not shift.
        prototype.bendFactor = float(OptionalNumber(treePrototypes[i], "bendFactor", at, 1, 0, 1e6));
        const rapidjson::Value* mesh = DescriptionMember(treePrototypes[i], "mesh");
        const rapidjson::Value* material = DescriptionMember(treePrototypes[i], "material");
        if ((mesh == nullptr) != (material == nullptr))
            FailDescription(at, "a tree's prefab needs both a \"mesh\" and a \"material\"");
        if (mesh != nullptr)
            prototype.prefab = &PrototypePrefab(builder, table, *mesh, *material, at, "Tree " + std::to_string(i));
        // Added straight to the database, and the instance loop below checks its indices against
        // this list, so it has to be complete before that loop starts.
        trees.GetTreePrototypes().push_back(prototype);
    }
    const rapidjson::Value& instances = ArrayMember(json, "trees", path, 100000);
    for (rapidjson::SizeType i = 0; i < instances.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".trees", i);
        const rapidjson::Value& tree = instances[i];
        CheckKeys(tree, at, {"position", "widthScale", "heightScale", "rotation", "color", "prototype"}, "a tree");
        TreeInstance instance;
        const rapidjson::Value* position = DescriptionMember(tree, "position");
        if (position == nullptr)
            FailDescription(at, "the tree has no \"position\" (x and z, fractions of the terrain)");
        const std::vector<double> xz = Numbers(*position, at + ".position", 2, 0, 1);
        // The pair is x then z, as fractions of the terrain. The y of 0 is a placeholder until
        // RecalculateTreePositions runs after the loop, which is why the heightmap has to be
        // filled before then.
        instance.position = Vector3f(float(xz[0]), 0, float(xz[1]));
        instance.widthScale = float(OptionalNumber(tree, "widthScale", at, 1, 0, 1e6));
        instance.heightScale = float(OptionalNumber(tree, "heightScale", at, 1, 0, 1e6));
        instance.rotation = float(OptionalNumber(tree, "rotation", at, 0, -1e6, 1e6));
        // Both colours start white. Only color can be replaced from the description; lightmapColor
        // stays white.
        instance.color = ColorRGBA32(255, 255, 255, 255);
        instance.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        if (const rapidjson::Value* color = DescriptionMember(tree, "color"))
        {
            const std::vector<double> c = Numbers(*color, at + ".color", 4, 0, 1);
            instance.color = ColorRGBA32(uint8_t(std::lround(c[0] * 255)), uint8_t(std::lround(c[1] * 255)),
                                         uint8_t(std::lround(c[2] * 255)), uint8_t(std::lround(c[3] * 255)));
        }
        const double prototype = OptionalNumber(tree, "prototype", at, 0, 0, 255);
        // As with detail rectangles, the default index 0 is checked too, so a tree in a terrain
        // with no tree prototypes is refused.
        if (prototype >= double(trees.GetTreePrototypes().size()) || prototype != std::floor(prototype))
            FailDescription(at + ".prototype", "expects the index of a listed tree prototype");
        instance.index = int(prototype);
        trees.GetInstances().push_back(instance);
    }
    // Each tree stands on the ground.
    if (!trees.GetInstances().empty())
        trees.RecalculateTreePositions();
    // The detail keys sit at the top level of the same JSON object, so json and path are passed on
    // unchanged.
    WriteDescriptionDetails(builder, json, path, table, data);
    return data;
}
