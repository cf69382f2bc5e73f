/*
 * Turns the JSON description of a procedural material into builder objects: a SubstanceArchive, a
 * ProceduralMaterial and a ProceduralTexture for each output, linked to one another. Inputs are
 * read before outputs, because an output names the input that drives it. The archive's bytes come
 * either from a package file or from the kit, which writes them from the outputs' formulas; giving
 * both is refused. A bad value goes to FailDescription with its place in the JSON, and the code
 * after such a call relies on it not returning.
 */
#include "Tools/GameBuilder/ProceduralMaterialDescription.h"

#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Compat/Substance/SubstanceKit.h"
#include "Tools/GameBuilder/BuilderLimits.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

namespace
{
// This also bounds the enum list of a single input. The error texts below spell out 1024 and 64,
// so they must change along with these limits.
const size_t kMaxProceduralInputs = 1024;
const size_t kMaxProceduralOutputs = 64;

// Reads an optional whole number within low and high, both included. An absent key gives fallback,
// which is not checked against the range. For "format", with range 0 to 3 and fallback 1, a
// missing key gives 1 and a 4 fails.
int WholeNumber(const rapidjson::Value& object, const char* key, const std::string& path, int low, int high,
                int fallback)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    if (value == nullptr)
        return fallback;
    // IsInt has to come first, since GetInt is valid just for a value that passes it. A number
    // written as 3.0 is stored as a double and is refused.
    if (!value->IsInt() || value->GetInt() < low || value->GetInt() > high)
        FailDescription(DescriptionMemberPath(path, key),
                        "expects a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value->GetInt();
}

// An absent key and an empty text give the same result, so callers can not tell them apart.
std::string OptionalText(const rapidjson::Value& object, const char* key, const std::string& path)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    if (value == nullptr)
        return std::string();
    if (!value->IsString())
        FailDescription(DescriptionMemberPath(path, key), "expects a text");
    return std::string(value->GetString(), value->GetStringLength());
}

// Builds one input from its JSON object. The name is the one required key; an absent key leaves
// the fallback given here or the default of SubstanceInput.
SubstanceInput ReadInput(const rapidjson::Value& json, const std::string& path)
{
    if (!json.IsObject())
        FailDescription(path, "expects an object (an input)");
    CheckKeys(json, path,
              {"name", "label", "group", "visibleIf", "type", "internalType", "identifier", "value", "minimum",
               "maximum", "step", "enum", "componentLabels"},
              "a procedural input");
    SubstanceInput input;
    const rapidjson::Value* name = DescriptionMember(json, "name");
    if (name == nullptr)
        FailDescription(path, "the input has no \"name\"");
    input.name = NameText(*name, DescriptionMemberPath(path, "name"), "input name").c_str();
    input.label = OptionalText(json, "label", path).c_str();
    input.group = OptionalText(json, "group", path).c_str();
    input.visibleIf = OptionalText(json, "visibleIf", path).c_str();
    // The two types go different ways: internalType is what the kit's package receives as the
    // input's type, while type stays on the material.
    input.internalType = WholeNumber(json, "internalType", path, 0, 10, 0);
    input.type = WholeNumber(json, "type", path, 0, 8, 1);
    // Outputs refer to their source by this number and not by name, so inputs that drive outputs
    // need distinct identifiers. The upper bound is the largest int, which WholeNumber works in.
    input.internalIdentifier = uint32_t(WholeNumber(json, "identifier", path, 0, 0x7FFFFFFF, 0));
    // A single number sets the first component. A list fills from the front: [0.5, 1] sets
    // scalar[0] and scalar[1] and leaves the other components as they were.
    if (const rapidjson::Value* value = DescriptionMember(json, "value"))
    {
        const std::string valuePath = DescriptionMemberPath(path, "value");
        if (value->IsNumber())
            input.value.scalar[0] = DescriptionFloat(*value, valuePath);
        else if (value->IsArray() && value->Size() <= 4)
            for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
                input.value.scalar[i] = DescriptionFloat((*value)[i], DescriptionElementPath(valuePath, i));
        else
            FailDescription(valuePath, "expects a number or a list of 1 to 4 numbers");
    }
    const rapidjson::Value* minimum = DescriptionMember(json, "minimum");
    const rapidjson::Value* maximum = DescriptionMember(json, "maximum");
    // One bound is enough to mark the input as ranged; the bound not given keeps its default.
    if (minimum != nullptr || maximum != nullptr)
    {
        input.flags |= kSubstanceInputRanged;
        if (minimum != nullptr)
            input.minimum = DescriptionFloat(*minimum, DescriptionMemberPath(path, "minimum"));
        if (maximum != nullptr)
            input.maximum = DescriptionFloat(*maximum, DescriptionMemberPath(path, "maximum"));
    }
    if (const rapidjson::Value* step = DescriptionMember(json, "step"))
        input.step = DescriptionFloat(*step, DescriptionMemberPath(path, "step"));
    if (const rapidjson::Value* items = DescriptionMember(json, "enum"))
    {
        const std::string itemsPath = DescriptionMemberPath(path, "enum");
        if (!items->IsArray() || items->Size() > kMaxProceduralInputs)
            FailDescription(itemsPath, "expects a list of [value, text] pairs");
        for (rapidjson::SizeType i = 0; i < items->Size(); ++i)
        {
            const rapidjson::Value& item = (*items)[i];
            // The order matters: the size is tested before the two elements are touched, and their
            // types before the values are read below.
            if (!item.IsArray() || item.Size() != 2 || !item[0].IsInt() || !item[1].IsString())
                FailDescription(DescriptionElementPath(itemsPath, i), "expects [whole number, text]");
            input.enumValues.push_back(SubstanceEnumItem{item[0].GetInt(), item[1].GetString()});
        }
    }
    if (const rapidjson::Value* labels = DescriptionMember(json, "componentLabels"))
    {
        const std::string labelsPath = DescriptionMemberPath(path, "componentLabels");
        if (!labels->IsArray() || labels->Size() > 4)
            FailDescription(labelsPath, "expects a list of up to 4 texts");
        for (rapidjson::SizeType i = 0; i < labels->Size(); ++i)
            input.componentLabels.push_back(
                NameText((*labels)[i], DescriptionElementPath(labelsPath, i), "component label").c_str());
    }
    return input;
}
// An output's formula for the kit's package: its size, formula, parameters
// and the input (by name) that drives it.
SubstanceKit::PackageOutput ReadKitOutput(const rapidjson::Value& json, const std::string& path, uint32_t uid,
                                          const std::vector<SubstanceInput>& inputs)
{
    // uid is the identifier of the output's texture, handed in by the caller so that package and
    // texture agree on it.
    SubstanceKit::PackageOutput output;
    output.uid = uid;
    const rapidjson::Value* size = DescriptionMember(json, "size");
    // The size is required here, unlike most keys. The tests run from presence to shape to element
    // type before a number is read, and the cap of 4096 keeps both sides within the uint16_t casts
    // below.
    if (size == nullptr || !size->IsArray() || size->Size() != 2 || !(*size)[0].IsInt() || !(*size)[1].IsInt() ||
        (*size)[0].GetInt() < 1 || (*size)[1].GetInt() < 1 || (*size)[0].GetInt() > 4096 || (*size)[1].GetInt() > 4096)
        FailDescription(DescriptionMemberPath(path, "size"), "expects [width, height], each from 1 to 4096");
    output.width = uint16_t((*size)[0].GetInt());
    output.height = uint16_t((*size)[1].GetInt());
    // Dereferenced without a null test: the caller comes here just for outputs that have a
    // "formula".
    const std::string formula =
        NameText(*DescriptionMember(json, "formula"), DescriptionMemberPath(path, "formula"), "formula");
    if (formula == "fill")
        output.formula = SubstanceKit::kFormulaFill;
    else if (formula == "gradient")
        output.formula = SubstanceKit::kFormulaGradient;
    else if (formula == "checker")
        output.formula = SubstanceKit::kFormulaChecker;
    else if (formula == "image")
        output.formula = SubstanceKit::kFormulaCopyImage;
    else
        FailDescription(DescriptionMemberPath(path, "formula"),
                        "expects \"fill\", \"gradient\", \"checker\" or \"image\"");
    // Values fill from the front, so [0.2, 0.4] sets parameter[0] and parameter[1]. The limit of 4
    // keeps the index within 0 to 3.
    if (const rapidjson::Value* parameters = DescriptionMember(json, "parameters"))
    {
        const std::string parametersPath = DescriptionMemberPath(path, "parameters");
        if (!parameters->IsArray() || parameters->Size() > 4)
            FailDescription(parametersPath, "expects up to 4 numbers");
        for (rapidjson::SizeType i = 0; i < parameters->Size(); ++i)
            output.parameter[i] = DescriptionFloat((*parameters)[i], DescriptionElementPath(parametersPath, i));
    }
    if (const rapidjson::Value* source = DescriptionMember(json, "source"))
    {
        const std::string name = NameText(*source, DescriptionMemberPath(path, "source"), "input name");
        // Finds the input by its exact name; if two share a name, the first one listed wins.
        const auto it = std::find_if(inputs.begin(), inputs.end(),
                                     [&](const SubstanceInput& input) { return input.name == name.c_str(); });
        if (it == inputs.end())
            FailDescription(DescriptionMemberPath(path, "source"), "names no input " + DescriptionQuoted(name));
        // The package stores the identifier instead of the name: a source "tint" whose input has
        // identifier 7 is written as 7.
        output.sourceInput = it->internalIdentifier;
    }
    return output;
}
} // namespace

// Objects are created while the description is read, so a fault found late comes after some of
// them exist. Relative package paths start from folder. The result is the created
// ProceduralMaterial seen as a plain Material.
Quelt::Material& WriteProceduralMaterialDescription(GameBuilder& builder, const rapidjson::Value& procedural,
                                                    const std::string& path, const fs::path& folder)
{
    if (!procedural.IsObject())
        FailDescription(path, "expects an object (the procedural material)");
    CheckKeys(procedural, path, {"package", "inputs", "outputs", "loadingBehavior", "prototype"},
              "a procedural material");
    // Created even when there is neither a package file nor a formula; its package data is then
    // left as created.
    SubstanceArchive& archive = builder.CreateObject<SubstanceArchive>();
    if (const rapidjson::Value* package = DescriptionMember(procedural, "package"))
    {
        const std::string packagePath = DescriptionMemberPath(path, "package");
        const std::string text = NameText(*package, packagePath, "package file path");
        // Relative text is joined to folder, while an absolute path replaces it. The dots are then
        // resolved by text alone: "../wood.bin" in /data/mats gives /data/wood.bin.
        const fs::path resolved = fs::absolute(folder / fs::path(text)).lexically_normal();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const InputFileStatus status = ReadInputFile(resolved.c_str(), kMaxBuiltObjectBytes, bytes);
        // Two causes are spelled out; a missing file and other read failures get the bare message.
        if (status != kInputFileOK)
            FailDescription(packagePath, "can not read the package file " + DescriptionQuoted(resolved.string()) +
                                             (status == kInputFileNotRegular ? " (not a regular file)"
                                              : status == kInputFileTooLarge ? " (too large)"
                                                                             : ""));
        // Copies the bytes, as the buffer they were read into ends with this block.
        archive.GetPackageData()->GetPackageData().assign(bytes.begin(), bytes.end());
        // The archive is named after the file without folder and extension: "kits/wood.bin" gives
        // "wood".
        archive.SetName(fs::path(text).stem().string().c_str());
    }

    ProceduralMaterial& material = builder.CreateObject<ProceduralMaterial>();
    // The links run both ways: the material points to the archive and, further down, to its
    // textures, and each texture points back to the material.
    material.GetSubstancePackage() = PPtr<SubstanceArchive>(&archive);
    material.SetLoadingBehavior(WholeNumber(procedural, "loadingBehavior", path, 0, 5, kProceduralGenerate));
    material.GetData().m_PrototypeName = OptionalText(procedural, "prototype", path).c_str();
    // Must stay ahead of the outputs: ReadKitOutput searches the finished list for the input a
    // "source" names.
    if (const rapidjson::Value* inputs = DescriptionMember(procedural, "inputs"))
    {
        const std::string inputsPath = DescriptionMemberPath(path, "inputs");
        if (!inputs->IsArray() || inputs->Size() > kMaxProceduralInputs)
            FailDescription(inputsPath, "expects a list of at most 1024 inputs");
        for (rapidjson::SizeType i = 0; i < inputs->Size(); ++i)
            material.GetInputs().push_back(ReadInput((*inputs)[i], DescriptionElementPath(inputsPath, i)));
    }
    // Gathers just the outputs that have a formula. If it stays empty, no package is written and
    // the archive keeps what it has.
    std::vector<SubstanceKit::PackageOutput> kitOutputs;
    const rapidjson::Value* outputs = DescriptionMember(procedural, "outputs");
    const std::string outputsPath = DescriptionMemberPath(path, "outputs");
    if (outputs != nullptr && (!outputs->IsArray() || outputs->Size() > kMaxProceduralOutputs))
        FailDescription(outputsPath, "expects a list of at most 64 outputs");
    // An absent "outputs" skips the loop, giving a material without textures.
    for (rapidjson::SizeType i = 0; outputs != nullptr && i < outputs->Size(); ++i)
    {
        const rapidjson::Value& json = (*outputs)[i];
        const std::string outputPath = DescriptionElementPath(outputsPath, i);
        if (!json.IsObject())
            FailDescription(outputPath, "expects an object (an output)");
        CheckKeys(
            json, outputPath,
            {"name", "type", "format", "mipmaps", "identifier", "property", "size", "formula", "parameters", "source"},
            "a procedural output");
        ProceduralTexture& texture = builder.CreateObject<ProceduralTexture>();
        const rapidjson::Value* name = DescriptionMember(json, "name");
        if (name == nullptr)
            FailDescription(outputPath, "the output has no \"name\"");
        texture.SetName(NameText(*name, DescriptionMemberPath(outputPath, "name"), "output name").c_str());
        texture.GetSubstanceMaterial() = PPtr<ProceduralMaterial>(&material);
        // A reference into the texture, so the assignments below change the texture itself.
        ProceduralOutputDesc& fields = texture.GetOutputFields();
        fields.type = WholeNumber(json, "type", outputPath, 0, 64, 1);
        fields.format = WholeNumber(json, "format", outputPath, 0, 3, 1);
        // Levels asked of the kit: 0 the full chain; one level unless asked.
        fields.mipmaps = WholeNumber(json, "mipmaps", outputPath, 0, 13, 1);
        // The identifier sits in the upper 32 bits and the lower ones are zero. Without one the
        // position counts from 1: the third output has i = 2 and gets 3 << 32 = 12,884,901,888. It
        // is widened to 64 bits before the shift, which would otherwise lose it.
        fields.substanceTextureUID =
            uint64_t(uint32_t(WholeNumber(json, "identifier", outputPath, 0, 0x7FFFFFFF, int(i + 1)))) << 32;
        material.GetTextures().push_back(PPtr<ProceduralTexture>(&texture));
        // The shift down recovers the identifier, 3 in the example above. An output without a
        // formula still has its texture but adds nothing to the package.
        if (DescriptionMember(json, "formula") != nullptr)
            kitOutputs.push_back(
                ReadKitOutput(json, outputPath, uint32_t(fields.substanceTextureUID >> 32), material.GetInputs()));
        const std::string property = OptionalText(json, "property", outputPath);
        // Binds the texture to the named shader property. If two outputs name the same property,
        // the later one replaces the earlier.
        if (!property.empty())
        {
            QueltTexEnv env;
            env.m_Texture = PPtr<Texture>(&texture);
            material.GetSavedProperties().m_TexEnvs[ShaderLang::FastPropertyName(property.c_str())] = env;
        }
    }
    // Outputs with formulas make the package in the kit's format, over the
    // inputs with their identifiers and kit types.
    if (!kitOutputs.empty())
    {
        // Every input alters every output: a change regenerates them all.
        for (SubstanceInput& input : material.GetInputs())
            for (const SubstanceKit::PackageOutput& output : kitOutputs)
                input.alteredTexturesUID.insert(output.uid);
        // The package written below would replace the bytes loaded from the file, so the two
        // sources can not be combined.
        if (DescriptionMember(procedural, "package") != nullptr)
            FailDescription(path + ".package", "a package file and output formulas exclude each other");
        SubstanceKit::Package package;
        for (const SubstanceInput& input : material.GetInputs())
        {
            // Each input goes into the package, whether or not an output names it as source, in
            // the order of the description.
            SubstanceKit::PackageInput kit;
            kit.uid = input.internalIdentifier;
            kit.type = uint32_t(input.internalType);
            // Copies as many bytes as the kit's value holds, so the input's scalar array must be
            // at least that large and have the same element type.
            std::memcpy(kit.value, input.value.scalar, sizeof(kit.value));
            package.inputs.push_back(kit);
        }
        package.outputs = kitOutputs;
        const std::vector<uint8_t> bytes = SubstanceKit::WritePackage(package);
        archive.GetPackageData()->GetPackageData().assign(bytes.data(), bytes.data() + bytes.size());
        // No package file was given on this path, so its name could not be used; a name already
        // set is kept.
        if (archive.GetName()[0] == 0)
            archive.SetName("package");
    }
    // Its awake ran before it had textures; the stored material is whole.
    material.SetFlags(material.GetFlags() & ~uint32_t(kProceduralBroken));
    // Goes with the flag cleared above: the stored material starts with no generation counted as
    // pending.
    material.SetPendingGenerationCount(0);
    return material;
}
