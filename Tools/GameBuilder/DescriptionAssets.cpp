/*
 * Turns the entries of a game description's "assets" array into stored objects that can be found
 * by name. BuildDescriptionAssets walks the array in order: WriteDescriptionAsset checks the name
 * and class, picks the writer for the class and names the result, and the loop then places the
 * object in its file, registers it with the resource manager and adds it to the
 * DescriptionAssetTable. That table is the state the entries share: names looked up through Find
 * reach the built-in objects and the entries already written, so order in the array matters. A
 * fault goes to FailDescription with the path of the offending key, and the code after such a call
 * relies on it not returning.
 */
#include "Tools/GameBuilder/DescriptionAssets.h"

#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture3D.h"
#include "Tools/GameBuilder/AudioClipDescription.h"
#include "Tools/GameBuilder/AnimationClipDescription.h"
#include "Tools/GameBuilder/AudioMixerDescription.h"
#include "Tools/GameBuilder/AnimatorControllerDescription.h"
#include "Tools/GameBuilder/MovieTextureDescription.h"
#include "Tools/GameBuilder/AvatarDescription.h"
#include "Tools/GameBuilder/BuilderLimits.h"
#include "Tools/GameBuilder/ComputeShaderWriter.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"
#include "Tools/GameBuilder/JsonFieldTransfer.h"
#include "Tools/GameBuilder/MeshDescription.h"
#include "Tools/GameBuilder/ProceduralMaterialDescription.h"
#include "Tools/GameBuilder/ShaderWriter.h"
#include "Tools/GameBuilder/TerrainDataDescription.h"
#include "Tools/GameBuilder/TextureWriter.h"

#include <map>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Fields that an image texture takes from its image, or the description
// from its structure.
const std::vector<std::string> kImageTextureFields = {
    "m_Name",       "m_Width",      "m_Height",     "m_CompleteImageSize", "m_TextureFormat",
    "m_MipCount",   "m_IsReadable", "m_ImageCount", "m_TextureDimension",  "image data",
    "m_StreamData", "m_Depth",      "m_Format",     "m_DataSize",
};

// What the writers need to know about one entry, bundled so that they share one signature. It
// lives only for the duration of one WriteDescriptionAsset call.
struct AssetEntry
{
    // A reference, not a copy: the parsed document must outlive the entry.
    const rapidjson::Value& json;
    // Where the entry stands in the description. Writers append the key to it, as in path +
    // ".format", so that a fault points at the exact value.
    std::string path;
    // The base for relative image and font paths.
    fs::path folder;
};

// An absent key gives the fallback, but a present key of another type is a fault: the number 1 or
// the string "true" is refused rather than converted.
bool OptionalBool(const AssetEntry& asset, const char* key, bool fallback)
{
    const rapidjson::Value* value = DescriptionMember(asset.json, key);
    if (value == nullptr)
        return fallback;
    if (!value->IsBool())
        FailDescription(asset.path + "." + key, "expects true or false");
    return value->GetBool();
}

// The "format" key as a texture format. Without the key it is RGBA32; a name that the texture
// writer does not know comes back as kTexFormatNone and is a fault that lists the accepted names.
TextureFormat ImageFormat(const AssetEntry& asset)
{
    const rapidjson::Value* value = DescriptionMember(asset.json, "format");
    if (value == nullptr)
        return kTexFormatRGBA32;
    const std::string name = NameText(*value, asset.path + ".format", "texture format name");
    const TextureFormat format = TextureWriterFormatFromName(name);
    if (format == kTexFormatNone)
        FailDescription(asset.path + ".format", "unknown texture format " + DescriptionQuoted(name) +
                                                    " (expected: " + TextureWriterFormatNames() + ")");
    return format;
}

// Decodes one PNG file. The path in `path` is the place in the description that faults name, while
// the file's own path is the text held in `value`.
RgbaImage ReadImage(const rapidjson::Value& value, const std::string& path, const fs::path& folder)
{
    const std::string text = NameText(value, path, "PNG file path");
    if (text.empty())
        FailDescription(path, "an image path may not be empty");
    // A relative path is taken from the folder, and an absolute one replaces the folder, as the
    // path operator / defines. Normalizing works on the text alone: folder "/game/desc" with
    // "../img/a.png" gives "/game/img/a.png", without following links.
    const fs::path resolved = fs::absolute(folder / fs::path(text)).lexically_normal();
    RgbaImage image;
    std::string error;
    if (!ReadPngImageFile(resolved.c_str(), image, &error))
        FailDescription(path, error);
    return image;
}

// Decodes the listed files in array order, which is the order the cube map's faces or the volume's
// slices are handed on in. `what` only words the faults. An absent key, a non-array and an empty
// array are faults, but the number of entries is not checked here, so the function that makes the
// texture receives however many there are.
std::vector<RgbaImage> ReadImages(const AssetEntry& asset, const char* key, const char* what)
{
    const rapidjson::Value* list = DescriptionMember(asset.json, key);
    const std::string path = asset.path + "." + key;
    if (list == nullptr)
        FailDescription(asset.path, std::string("the asset has no \"") + key + "\" (" + what + ")");
    if (!list->IsArray() || list->Empty())
        FailDescription(path, std::string("expects an array of PNG file paths (") + what + ")");
    // The builder's limit holds for the images of one texture together.
    std::vector<RgbaImage> images;
    // Counted in 64 bits so that the sum of many large images does not wrap before it is compared
    // with the limit.
    uint64_t decoded = 0;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        images.push_back(ReadImage((*list)[i], DescriptionElementPath(path, i), asset.folder));
        // Checked after each image rather than after the loop, so reading stops at the first image
        // that takes the sum over the limit, and the fault names that element.
        decoded += images.back().pixels.size();
        if (decoded > kMaxBuiltObjectBytes)
            FailDescription(DescriptionElementPath(path, i),
                            "the images are too large together: their pixels take more than " +
                                std::to_string(kMaxBuiltObjectBytes) + " bytes");
    }
    return images;
}

// Turns the failure of a creating function into a fault at the entry itself. The error is taken by
// reference, so a caller may fill it in the same call that computes `made`.
void Check(bool made, const AssetEntry& asset, const std::string& error)
{
    if (!made)
        FailDescription(asset.path, error);
}

// A 2D texture or cube map may keep its pixels beside the assets file.
Object& FinishStreamable(GameBuilder& builder, Texture2D& texture, const AssetEntry& asset, bool streamed)
{
    // The fields are applied before the pixels are streamed out, so the texture already has its
    // final settings when StreamTexturePixels gets it. No table lookup is passed here, unlike in
    // WriteByFields.
    if (const rapidjson::Value* fields = DescriptionMember(asset.json, "fields"))
        SetObjectFieldsFromJson(texture, *fields, asset.path + ".fields", SceneObjectFinder(), kImageTextureFields);
    if (streamed)
    {
        // StreamTexturePixels writes the text while the arguments are evaluated. Check still sees
        // it because it holds a reference; a parameter taken by value could be copied before the
        // text is there.
        std::string error;
        Check(StreamTexturePixels(builder, texture, kDescriptionAssetsFile, &error), asset, error);
    }
    else
        texture.SetIsReadable(OptionalBool(asset, "readable", true));
    return texture;
}

// Whether the entry asks for streamed pixels. "readable" falls back to false here but to true in
// FinishStreamable: a streamed texture that leaves the key out is accepted, one that says
// "readable": true is a fault, and an unstreamed one that leaves it out is readable.
bool Streamed(const AssetEntry& asset)
{
    const bool streamed = OptionalBool(asset, "streamed", false);
    if (streamed && OptionalBool(asset, "readable", false))
        FailDescription(asset.path + ".readable",
                        "a streamed texture is not readable: its pixels go to the device, not into the object");
    return streamed;
}

// Makes a 2D texture from a single PNG file. CreateTexture2DFromImage builds the object from the
// pixels, and FinishStreamable then applies the fields and either streams the pixels or sets
// readability.
Object& WriteTexture2D(GameBuilder& builder, const AssetEntry& asset)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "image", "format", "mipmaps", "readable", "streamed", "fields"},
              "a 2D texture");
    const rapidjson::Value* image = DescriptionMember(asset.json, "image");
    if (image == nullptr)
        FailDescription(asset.path, "the texture has no \"image\" (a PNG file)");
    // Asked before the image is read, so contradictory "streamed" and "readable" keys fail without
    // decoding a file.
    const bool streamed = Streamed(asset);
    std::string error;
    Texture2D* texture = CreateTexture2DFromImage(builder, ReadImage(*image, asset.path + ".image", asset.folder),
                                                  ImageFormat(asset), OptionalBool(asset, "mipmaps", false), &error);
    Check(texture != nullptr, asset, error);
    return FinishStreamable(builder, *texture, asset, streamed);
}

// Follows the same path as WriteTexture2D, with a list of faces in place of one image. The faces
// must be listed in the order +X, -X, +Y, -Y, +Z, -Z, since they are passed on by position and
// nothing here can tell one from another.
Object& WriteCubemap(GameBuilder& builder, const AssetEntry& asset)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "faces", "format", "mipmaps", "readable", "streamed", "fields"},
              "a cube map");
    const bool streamed = Streamed(asset);
    std::string error;
    Cubemap* cubemap = CreateCubemapFromImages(builder, ReadImages(asset, "faces", "+X, -X, +Y, -Y, +Z, -Z"),
                                               ImageFormat(asset), OptionalBool(asset, "mipmaps", false), &error);
    Check(cubemap != nullptr, asset, error);
    return FinishStreamable(builder, *cubemap, asset, streamed);
}

// Makes a volume texture with the first listed image at depth 0. It takes neither "streamed" nor
// "readable", so it applies its fields itself instead of going through FinishStreamable.
Object& WriteTexture3D(GameBuilder& builder, const AssetEntry& asset)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "slices", "format", "mipmaps", "fields"}, "a volume texture");
    std::string error;
    Texture3D* texture = CreateTexture3DFromImages(builder, ReadImages(asset, "slices", "from depth 0"),
                                                   ImageFormat(asset), OptionalBool(asset, "mipmaps", false), &error);
    Check(texture != nullptr, asset, error);
    if (const rapidjson::Value* fields = DescriptionMember(asset.json, "fields"))
        SetObjectFieldsFromJson(*texture, *fields, asset.path + ".fields", SceneObjectFinder(), kImageTextureFields);
    return *texture;
}

// Render and sparse textures hold no pixels, a material names its shader
// and values: their stored fields say it all.
// One of the shaders the team wrote, by its file name.
Object& WriteTeamShader(GameBuilder& builder, const AssetEntry& asset)
{
    // The key list holds no "fields": the shader is made from its file name alone.
    CheckKeys(asset.json, asset.path, {"name", "class", "team"}, "a shader");
    const rapidjson::Value* team = DescriptionMember(asset.json, "team");
    if (team == nullptr)
        FailDescription(asset.path, "the shader has no \"team\" (the file name of a shader the team wrote)");
    const std::string file = NameText(*team, asset.path + ".team", "shader file name");
    Shader* shader = CreateTeamMadeShaderAsset(builder, file.c_str());
    // A null result is reported as an unknown file name, the one cause this message covers.
    Check(shader != nullptr, asset, "the team wrote no shader " + DescriptionQuoted(file));
    return *shader;
}

// One of the compute shaders the team wrote, by its file name.
Object& WriteTeamComputeShader(GameBuilder& builder, const AssetEntry& asset)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "team"}, "a compute shader");
    const rapidjson::Value* team = DescriptionMember(asset.json, "team");
    if (team == nullptr)
        FailDescription(asset.path, "the compute shader has no \"team\" (the file name of one the team wrote)");
    const std::string file = NameText(*team, asset.path + ".team", "compute shader file name");
    ComputeShader* shader = CreateTeamMadeComputeShaderAsset(builder, file.c_str());
    Check(shader != nullptr, asset, "the team wrote no compute shader " + DescriptionQuoted(file));
    return *shader;
}

// Writes a class whose content is entirely its stored fields. The caller passes a class ID taken
// from its own short list of class names. A reference inside the fields is resolved by name
// through the table, so it can reach a built-in object or an entry written earlier, but not this
// entry itself, which joins the table only after it is written.
Object& WriteByFields(GameBuilder& builder, const AssetEntry& asset, int classID, const DescriptionAssetTable& table)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "fields"}, "an asset of that class");
    Object* object = builder.CreateObject(classID);
    if (object == nullptr)
        FailDescription(asset.path + ".class", "the class can not be created");
    // "m_Name" is set apart because the name comes from the entry's "name" key, which
    // WriteDescriptionAsset applies at the end. Without "fields" the object stays as CreateObject
    // made it.
    if (const rapidjson::Value* fields = DescriptionMember(asset.json, "fields"))
        SetObjectFieldsFromJson(*object, *fields, asset.path + ".fields", SceneObjectFinder(), {"m_Name"},
                                [&table](const std::string& name, int referenced)
                                { return table.Find(name, referenced); });
    return *object;
}

// A procedural material from its "procedural" key, then its own fields
// (its shader and saved properties).
Object& WriteProceduralMaterial(GameBuilder& builder, const AssetEntry& asset, const DescriptionAssetTable& table,
                                bool inBundle)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "procedural", "fields"}, "a procedural material");
    // Refused before anything is created, because the parts below are placed in
    // kDescriptionAssetsFile whatever the caller does with the material.
    if (inBundle)
        FailDescription(asset.path + ".class", "a bundle carries no procedural material (its package and textures "
                                               "go into the game's resources)");
    const rapidjson::Value* procedural = DescriptionMember(asset.json, "procedural");
    if (procedural == nullptr)
        FailDescription(asset.path, "a procedural material needs its \"procedural\" key");
    // This call makes several objects but returns only the material. BuildDescriptionAssets places
    // only what is returned to it, so the package and the textures have to be placed here.
    ProceduralMaterial& material = static_cast<ProceduralMaterial&>(
        WriteProceduralMaterialDescription(builder, *procedural, asset.path + ".procedural", asset.folder));
    // The package and the output textures go into the material's file.
    if (SubstanceArchive* archive = material.GetSubstancePackage().Get())
        builder.Place(kDescriptionAssetsFile, *archive);
    // An entry that refers to no object gives null from Get and is passed over.
    for (const PPtr<ProceduralTexture>& entry : material.GetTextures())
        if (ProceduralTexture* texture = entry.Get())
            builder.Place(kDescriptionAssetsFile, *texture);
    if (const rapidjson::Value* fields = DescriptionMember(asset.json, "fields"))
        SetObjectFieldsFromJson(material, *fields, asset.path + ".fields", SceneObjectFinder(), {"m_Name"},
                                [&table](const std::string& name, int referenced)
                                { return table.Find(name, referenced); });
    return material;
}

// The family name of a font file's first face, as the player's font engine
// reads it; false when FreeType can not read the file as a font.
bool ReadFontFileFamily(const dynamic_array<uint8_t>& data, QueltStr& family)
{
    // FreeType reads the face straight from the caller's bytes and does not copy them, so `data`
    // must stay unchanged until FT_Done_Face.
    FT_Library library = GetFreeTypeLibrary();
    FT_Face face = nullptr;
    if (library == nullptr ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face) != 0)
        return false;
    // The name belongs to the face and must be copied before the face is released. FreeType may
    // have no family name for a face; the result is then true with an empty family, which
    // WriteFont tells apart from an unreadable file.
    family = face->family_name != nullptr ? QueltStr(face->family_name) : QueltStr();
    FT_Done_Face(face);
    return true;
}

// A dynamic font: the font file it carries ("file", optional), the family
// names it looks up among the system's fonts ("names"), its size, and
// fields of its own; its texture and material go into the same file.
Object& WriteFont(GameBuilder& builder, const AssetEntry& asset, const DescriptionAssetTable& table, bool inBundle)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "file", "names", "size", "fields"}, "a font");
    // Refused before any object is made: the font's texture and material are placed in
    // kDescriptionAssetsFile below.
    if (inBundle)
        FailDescription(asset.path + ".class", "a bundle can not carry a font");
    // The names keep the order of the description. An absent list and an empty list are treated
    // alike from here on.
    std::vector<QueltStr> names;
    if (const rapidjson::Value* list = DescriptionMember(asset.json, "names"))
    {
        if (!list->IsArray())
            FailDescription(asset.path + ".names", "expects an array of family names");
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
            names.push_back(
                NameText((*list)[i], DescriptionElementPath(asset.path + ".names", i), "family name").c_str());
    }
    // The size in pixels when the description gives none.
    int size = 16;
    if (const rapidjson::Value* value = DescriptionMember(asset.json, "size"))
    {
        // IsInt is tested first because GetInt may only be called on an integer; 16.0 or "16" is
        // refused. The message spells the upper limit out as a number, so a change of
        // kMaxDynamicFontSize needs a change of the text as well.
        if (!value->IsInt() || value->GetInt() < 1 || value->GetInt() > kMaxDynamicFontSize)
            FailDescription(asset.path + ".size", "expects a whole number of pixels from 1 to 500");
        size = value->GetInt();
    }
    // Stays empty when there is no "file" key, and the steps below use that as their test for a
    // font that carries no file.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    if (const rapidjson::Value* file = DescriptionMember(asset.json, "file"))
    {
        const std::string text = NameText(*file, asset.path + ".file", "font file path");
        const fs::path resolved = fs::absolute(asset.folder / fs::path(text)).lexically_normal();
        const InputFileStatus status = ReadInputFile(resolved.c_str(), kMaxBuiltObjectBytes, data);
        // An empty file is a fault here, so after this block an empty `data` can only mean that
        // the key was absent.
        if (status != kInputFileOK || data.empty())
            FailDescription(asset.path + ".file", "can not read the font file " + DescriptionQuoted(resolved.string()) +
                                                      (status == kInputFileNotRegular ? " (not a regular file)"
                                                       : status == kInputFileTooLarge ? " (too large)"
                                                                                      : ""));
    }
    // Either source will do: names alone describe a font looked up on the system, and a file alone
    // supplies its own family name below.
    if (names.empty() && data.empty())
        FailDescription(asset.path, "a font needs a \"file\" or \"names\"");
    if (!data.empty())
    {
        // The file is opened even when "names" is given, so that a file that is no font fails the
        // build. Names from the description win; the family found here is used only when there are
        // none. With names ["Arial"] and a file of family "Foo", the list stays ["Arial"].
        QueltStr family;
        if (!ReadFontFileFamily(data, family))
            FailDescription(asset.path + ".file", "is not a font file that FreeType reads");
        // A dynamic font without names is an error where the player loads
        // it: a file alone gives its own family.
        if (names.empty() && !family.empty())
            names.push_back(family);
    }
    // Created only after the keys above have been checked. The three objects belong together: the
    // font refers to the texture and the material, and the material refers to the texture.
    Font& font = builder.CreateObject<Font>();
    Texture2D& texture = builder.CreateObject<Texture2D>();
    Quelt::Material& material = builder.CreateObject<Quelt::Material>();
    // Reset must come before the assignments that follow, as it puts the font's members back to
    // their defaults.
    font.Reset();
    font.m_ConvertCase = kDynamicFontConvertCase;
    font.m_FontSize = size;
    font.m_FontNames = names;
    font.m_Texture = PPtr<Texture>(texture.GetInstanceID());
    font.m_DefaultMaterial = &material;
    // The members set from the description's own keys, and the links to the texture and material,
    // are named as set apart from the fields, as the font would otherwise have two sources for
    // them.
    if (const rapidjson::Value* fields = DescriptionMember(asset.json, "fields"))
        SetObjectFieldsFromJson(font, *fields, asset.path + ".fields", SceneObjectFinder(),
                                {"m_Name", "m_ConvertCase", "m_FontData", "m_FontNames", "m_FontSize", "m_Texture",
                                 "m_DefaultMaterial", "m_CharacterRects"},
                                [&table](const std::string& name, int referenced)
                                { return table.Find(name, referenced); });
    // After the fields, which pass through text: the file's bytes would be
    // hundreds of thousands of numbers there.
    font.m_FontData.assign(reinterpret_cast<const char*>(data.data()),
                           reinterpret_cast<const char*>(data.data()) + data.size());
    // Find looks through the description's assets before the built-in ones, so a Shader asset
    // named "Font.shader" earlier in the array takes precedence. When neither has it, no shader is
    // set and the build goes on.
    if (Object* shader = table.Find("Font.shader", ClassID(Shader)))
        material.SetShader(static_cast<Shader*>(shader));
    // Ties the material to the glyph texture by the property name "_MainTex", so that the material
    // samples the same texture that the font refers to.
    material.GetSavedProperties().m_TexEnvs[ShaderLang::FastPropertyName("_MainTex")].m_Texture = &texture;
    // The glyph texture starts as the font's own reset makes it, blank: one
    // stored without a size or format is refused when the player loads it.
    if (!texture.InitTexture(int(font.m_TexWidth), int(font.m_TexHeight), kTexFormatAlpha8, 0, 1, -1, 0))
        FailDescription(asset.path, "can not make the font's texture");
    // The caller receives only the font and places only that, so its two companions must be placed
    // before returning.
    builder.Place(kDescriptionAssetsFile, texture);
    builder.Place(kDescriptionAssetsFile, material);
    return font;
}

// The "text" key is optional; without it the asset keeps the content it was created with.
Object& WriteTextAsset(GameBuilder& builder, const AssetEntry& asset)
{
    CheckKeys(asset.json, asset.path, {"name", "class", "text"}, "a text asset");
    TextAsset& text = builder.CreateObject<TextAsset>();
    if (const rapidjson::Value* value = DescriptionMember(asset.json, "text"))
    {
        if (!value->IsString())
            FailDescription(asset.path + ".text", "expects a string");
        // The length is passed along because a JSON string may hold a zero character, which would
        // otherwise end the text early.
        text.SetScript(QueltStr(value->GetString(), value->GetStringLength()), true);
    }
    return text;
}

// count numbers at the key, or the fallback when the key is absent.
std::vector<float> NumberList(const AssetEntry& asset, const char* key, size_t count, std::vector<float> fallback)
{
    const rapidjson::Value* value = DescriptionMember(asset.json, key);
    const std::string path = asset.path + "." + key;
    if (value == nullptr)
    {
        // An empty fallback marks the key as required. WriteSprite uses this for "rect", while
        // "pivot" and "border" bring defaults of their own.
        if (fallback.empty())
            FailDescription(asset.path, std::string("the sprite has no \"") + key + "\"");
        return fallback;
    }
    // The length must match exactly, as the caller indexes the result without checking its size.
    if (!value->IsArray() || value->Size() != count)
        FailDescription(path, "expects an array of " + std::to_string(count) + " numbers");
    std::vector<float> numbers;
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
    {
        // Whole numbers and fractions are both accepted; GetDouble converts either, and the value
        // is then narrowed to float.
        if (!(*value)[i].IsNumber())
            FailDescription(DescriptionElementPath(path, i), "expects a number");
        numbers.push_back(float((*value)[i].GetDouble()));
    }
    return numbers;
}

// A sprite over a rectangle of a texture the description names before it.
Object& WriteSprite(GameBuilder& builder, const AssetEntry& asset, const DescriptionAssetTable& table)
{
    CheckKeys(asset.json, asset.path,
              {"name", "class", "texture", "rect", "pivot", "pixelsPerUnit", "meshType", "extrude", "border"},
              "a sprite");
    const rapidjson::Value* textureName = DescriptionMember(asset.json, "texture");
    if (textureName == nullptr)
        FailDescription(asset.path, "the sprite has no \"texture\" (the name of a Texture2D asset before it)");
    const std::string name = NameText(*textureName, asset.path + ".texture", "texture name");
    // The cast holds because Find returns only objects derived from the class asked for. A name
    // that exists with an unrelated class therefore gives null and the same fault as an unknown
    // name.
    Texture2D* texture = static_cast<Texture2D*>(table.Find(name, ClassID(Texture2D)));
    if (texture == nullptr)
        FailDescription(asset.path + ".texture", "no Texture2D asset " + DescriptionQuoted(name) + " comes before it");
    const std::vector<float> rect = NumberList(asset, "rect", 4, {});
    // The rectangle is x, y, width, height in texels. Touching the edge is allowed: on a 64x32
    // texture [32, 0, 32, 32] passes since 32 + 32 = 64, and [33, 0, 32, 32] fails with 65. Width
    // and height must be above zero. The test states what is valid and negates it, so a value that
    // compares false to everything is refused too.
    if (!(rect[0] >= 0 && rect[1] >= 0 && rect[2] > 0 && rect[3] > 0 &&
          rect[0] + rect[2] <= float(texture->GetDataWidth()) && rect[1] + rect[3] <= float(texture->GetDataHeight())))
        FailDescription(asset.path + ".rect", "the rectangle does not lie inside the " +
                                                  std::to_string(texture->GetDataWidth()) + "x" +
                                                  std::to_string(texture->GetDataHeight()) + " texture");
    // The default pivot is the middle of the 0 to 1 range on both axes, and the default border is
    // zero on all four sides.
    const std::vector<float> pivot = NumberList(asset, "pivot", 2, {0.5f, 0.5f});
    const std::vector<float> border = NumberList(asset, "border", 4, {0, 0, 0, 0});
    float pixelsPerUnit = 100.0f;
    if (const rapidjson::Value* value = DescriptionMember(asset.json, "pixelsPerUnit"))
    {
        // Zero is refused along with negative numbers, because the value is a scale and must be
        // positive.
        if (!value->IsNumber() || !(value->GetDouble() > 0.0))
            FailDescription(asset.path + ".pixelsPerUnit", "expects a number above 0");
        pixelsPerUnit = float(value->GetDouble());
    }
    // 1 stands for "tight", which is also the default, and 0 for "fullRect"; other texts are a
    // fault.
    int meshType = 1;
    if (const rapidjson::Value* type = DescriptionMember(asset.json, "meshType"))
    {
        const std::string text = NameText(*type, asset.path + ".meshType", "mesh type");
        if (text == "fullRect")
            meshType = 0;
        else if (text != "tight")
            FailDescription(asset.path + ".meshType", "expects \"tight\" or \"fullRect\"");
    }
    uint32_t extrude = 0;
    if (const rapidjson::Value* value = DescriptionMember(asset.json, "extrude"))
    {
        // IsUint refuses negative numbers and fractions, so only the upper bound is left to
        // compare. 32 itself is accepted.
        if (!value->IsUint() || value->GetUint() > 32)
            FailDescription(asset.path + ".extrude", "expects a whole number of pixels from 0 to 32");
        extrude = value->GetUint();
    }
    // The sprite is created only after every key has been checked, and Initialize receives the
    // values together.
    Sprite& sprite = builder.CreateObject<Sprite>();
    sprite.Initialize(texture, Rectf(rect[0], rect[1], rect[2], rect[3]), Vector2f(pivot[0], pivot[1]), pixelsPerUnit,
                      extrude, meshType, Vector4f(border[0], border[1], border[2], border[3]), false, nullptr);
    return sprite;
}

// Lowers the letters A to Z and leaves other bytes alone, so the result does not depend on the
// locale and UTF-8 text stays intact. "Rock" and "ROCK" become the same key, but names that differ
// only in the case of an accented letter stay distinct.
QueltStr LowerCase(const std::string& text)
{
    QueltStr lower(text.c_str());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}
} // namespace

// Writes one entry and returns its object, with its name in `assetName`. The object is not placed,
// registered or added to the table here: that is left to the caller, which knows where it belongs.
// With `inBundle` set, entries that need files or objects outside the bundle are refused, either
// by a message here, by their writer, or by matching no class below.
Object& WriteDescriptionAsset(const rapidjson::Value& json, const std::string& path, const fs::path& folder,
                              GameBuilder& builder, const DescriptionAssetTable& table, bool inBundle,
                              std::string& assetName)
{
    const AssetEntry asset{json, path, folder};
    // Must come before the member lookups, which need a JSON object.
    if (!asset.json.IsObject())
        FailDescription(asset.path, "expects an object (an asset)");
    const rapidjson::Value* name = DescriptionMember(asset.json, "name");
    const rapidjson::Value* className = DescriptionMember(asset.json, "class");
    if (name == nullptr)
        FailDescription(asset.path, "the asset has no \"name\"");
    if (className == nullptr)
        FailDescription(asset.path, "the asset has no \"class\"");
    // The case is kept as written; BuildDescriptionAssets makes the lower-case key from it.
    assetName = NameText(*name, asset.path + ".name", "asset name");
    if (assetName.empty())
        FailDescription(asset.path + ".name", "an asset name may not be empty");
    // Streamed pixels live in a file beside "resources.assets", which a
    // bundle does not carry.
    if (inBundle && OptionalBool(asset, "streamed", false))
        FailDescription(asset.path + ".streamed", "a bundle's texture keeps its pixels: it can not be streamed");
    const std::string classText = NameText(*className, asset.path + ".class", "class name");
    // Each branch below either sets this or ends in a fault, so it can be dereferenced after the
    // chain. MovieTexture and AudioMixer test `inBundle` in their conditions and, for a bundle,
    // fall through to the final fault. A new class needs a branch here and a mention in that
    // fault's list.
    Object* object = nullptr;
    if (classText == "Texture2D")
        object = &WriteTexture2D(builder, asset);
    else if (classText == "Cubemap")
        object = &WriteCubemap(builder, asset);
    else if (classText == "Texture3D")
        object = &WriteTexture3D(builder, asset);
    else if (classText == "Shader")
        object = &WriteTeamShader(builder, asset);
    else if (classText == "TextAsset")
        object = &WriteTextAsset(builder, asset);
    else if (classText == "Mesh")
        object = &WriteDescriptionMesh(builder, asset.json, asset.path);
    else if (classText == "Sprite")
        object = &WriteSprite(builder, asset, table);
    else if (classText == "ComputeShader")
        object = &WriteTeamComputeShader(builder, asset);
    else if (classText == "Avatar")
        object = &WriteDescriptionAvatar(builder, asset.json, asset.path);
    else if (classText == "AnimationClip")
        object = &WriteDescriptionAnimationClip(builder, asset.json, asset.path);
    else if (classText == "AnimatorController")
        object = &WriteDescriptionAnimatorController(builder, asset.json, asset.path, table);
    else if (classText == "Font")
        object = &WriteFont(builder, asset, table, inBundle);
    else if (classText == "AudioClip")
        object = &WriteDescriptionAudioClip(builder, asset.json, asset.path, asset.folder, inBundle);
    else if (classText == "MovieTexture" && !inBundle)
        object = &WriteDescriptionMovieTexture(builder, asset.json, asset.path, asset.folder, kDescriptionAssetsFile);
    else if (classText == "TerrainData")
        object = &WriteDescriptionTerrainData(builder, asset.json, asset.path, table);
    else if (classText == "AudioMixer" && !inBundle)
        object = &WriteDescriptionAudioMixer(builder, asset.json, asset.path);
    else if (classText == "ProceduralMaterial")
        object = &WriteProceduralMaterial(builder, asset, table, inBundle);
    else if (classText == "SparseTexture" || classText == "RenderTexture" || classText == "Material" ||
             classText == "Flare" || classText == "PhysicMaterial" || classText == "BillboardAsset" ||
             classText == "SpeedTreeWindAsset")
        object = &WriteByFields(builder, asset, Object::StringToClassID(classText.c_str()), table);
    else
        FailDescription(asset.path + ".class", "the builder writes no asset of the class " +
                                                   DescriptionQuoted(classText) +
                                                   " (expected: Texture2D, Cubemap, Texture3D, SparseTexture, "
                                                   "RenderTexture, Material, ProceduralMaterial, Flare, "
                                                   "PhysicMaterial, BillboardAsset, SpeedTreeWindAsset, "
                                                   "Shader,\n"
                                                   "TextAsset, Mesh, "
                                                   "Sprite, ComputeShader, Avatar, AnimationClip, Font, TerrainData)");
    // Comes last so that the entry's name replaces whatever a writer or the creating function set.
    object->SetName(assetName.c_str());
    return *object;
}

// Writes the whole array into the game. An absent "assets" key does nothing and needs no resource
// manager, whereas a present one needs it even if the array is empty.
void BuildDescriptionAssets(const rapidjson::Value& root, const fs::path& folder, GameBuilder& builder,
                            Object* resourceManager, DescriptionAssetTable& table)
{
    const rapidjson::Value* assets = DescriptionMember(root, "assets");
    if (assets == nullptr)
        return;
    if (!assets->IsArray())
        FailDescription("$.assets", "expects an array of assets");
    if (resourceManager == nullptr)
        FailDescription("$.assets", "this player has no resource manager to find them by");
    // Maps each lower-case name to the path of the entry that took it first, so that a duplicate
    // can be reported with both places.
    std::map<std::string, std::string> names;
    for (rapidjson::SizeType i = 0; i < assets->Size(); ++i)
    {
        const std::string path = DescriptionElementPath("$.assets", i);
        std::string assetName;
        // The table passed in holds only the entries before this one. A texture followed by a
        // sprite that names it works; the same two in reverse order fail at the sprite.
        Object& object = WriteDescriptionAsset((*assets)[i], path, folder, builder, table, false, assetName);
        const QueltStr key = LowerCase(assetName);
        // emplace leaves an existing entry as it is, so names[key] still gives the first path.
        // With "Rock" and then "rock", the second entry is the fault. The check stands before the
        // three registrations below, so a duplicate never reaches them.
        if (!names.emplace(key.c_str(), path).second)
            FailDescription(path + ".name", "duplicate asset name " + DescriptionQuoted(assetName) + " (also " +
                                                names[key.c_str()] + "; names compare without case)");
        builder.Place(kDescriptionAssetsFile, object);
        // The resource manager gets the same lower-case key as the table, with a reference by
        // instance ID rather than the object itself.
        static_cast<ResourceManager*>(resourceManager)->AddResource(key, PPtr<Object>(object.GetInstanceID()));
        // From here on later entries can refer to this one by name.
        table.Add(key.c_str(), object);
        // Runs for every entry, after the object has been added under its key, and may work with
        // the table itself.
        AddDescriptionMixerParts(builder, object, key.c_str(), table);
    }
}

// The objects added to the table, without the built-in ones, in the order in which the table
// iterates and not necessarily that of the description.
std::vector<Object*> DescriptionAssetTable::DescriptionAssets() const
{
    std::vector<Object*> assets;
    for (const auto& [name, asset] : m_Assets)
        assets.push_back(asset);
    return assets;
}

// Passes the request to the function the table was given. A table without one reports the class as
// missing, which also keeps an empty function from being called.
Object& DescriptionAssetTable::MakeScriptObject(const std::string& className, const std::string& path) const
{
    if (!m_MakeScriptObject)
        FailDescription(path, "the game has no script class " + DescriptionQuoted(className));
    return m_MakeScriptObject(className, path);
}

// Looks a name up for a reference, first among the description's assets and then among the
// built-in objects; null when nothing fits.
Object* DescriptionAssetTable::Find(const std::string& name, int classID) const
{
    // Assets are added under lower-case keys, so the name is lowered to match: "ROCK" finds
    // "Rock". An asset of the right name but an unrelated class does not end the search; the
    // built-in objects are still tried.
    auto it = m_Assets.find(LowerCase(name).c_str());
    if (it != m_Assets.end() && it->second->IsDerivedFrom(classID))
        return it->second;
    for (Object* builtin : m_Builtins)
    {
        // By the row's name, the object's stored name (a shader's GetName is
        // the name its text declares, which also finds it).
        const NamedObject* named = dynamic_cast<const NamedObject*>(builtin);
        // The qualified call bypasses a GetName that a derived class overrides and yields the
        // stored name, while the plain call below it yields the overriding one. Either may match,
        // and both are compared with exact case, unlike the assets above.
        const char* rowName = named != nullptr ? named->NamedObject::GetName() : builtin->GetName();
        if ((name == rowName || name == builtin->GetName()) && builtin->IsDerivedFrom(classID))
            return builtin;
    }
    return nullptr;
}
