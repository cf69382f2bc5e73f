#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace
{
const char* const kBuiltinVectorNames[kShaderVecBuiltinCount] = {
    "quelt_LightColor0",
    "quelt_LightColor1",
    "quelt_LightColor2",
    "quelt_LightColor3",
    "quelt_LightColor4",
    "quelt_LightColor5",
    "quelt_LightColor6",
    "quelt_LightColor7",
    "quelt_LightPosition0",
    "quelt_LightPosition1",
    "quelt_LightPosition2",
    "quelt_LightPosition3",
    "quelt_LightPosition4",
    "quelt_LightPosition5",
    "quelt_LightPosition6",
    "quelt_LightPosition7",
    "quelt_SpotDirection0",
    "quelt_SpotDirection1",
    "quelt_SpotDirection2",
    "quelt_SpotDirection3",
    "quelt_SpotDirection4",
    "quelt_SpotDirection5",
    "quelt_SpotDirection6",
    "quelt_SpotDirection7",
    "quelt_LightAtten0",
    "quelt_LightAtten1",
    "quelt_LightAtten2",
    "quelt_LightAtten3",
    "quelt_LightAtten4",
    "quelt_LightAtten5",
    "quelt_LightAtten6",
    "quelt_LightAtten7",
    "quelt_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "quelt_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "quelt_OrthoParams",
    "_LightPositionRange",
    "quelt_Ambient",
    "quelt_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "quelt_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "quelt_ShadowSplitSpheres0",
    "quelt_ShadowSplitSpheres1",
    "quelt_ShadowSplitSpheres2",
    "quelt_ShadowSplitSpheres3",
    "quelt_ShadowSplitSqRadii",
    "quelt_ShadowCascadeScales",
    "quelt_ShadowFadeCenterAndType",
    "quelt_LODFade",
    "quelt_LightmapST",
    "quelt_DynamicLightmapST",
    "quelt_SHAr",
    "quelt_SHAg",
    "quelt_SHAb",
    "quelt_SHBr",
    "quelt_SHBg",
    "quelt_SHBb",
    "quelt_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "quelt_DeltaTime",
    "quelt_4LightPosX0",
    "quelt_4LightPosY0",
    "quelt_4LightPosZ0",
    "quelt_4LightAtten0",
    "quelt_FogStart",
    "quelt_FogEnd",
    "quelt_FogDensity",
    "quelt_FogColor",
    "quelt_FogParams",
    "quelt_ColorSpaceGrey",
    "quelt_ColorSpaceDouble",
    "quelt_ColorSpaceLuminance",
    "quelt_NPOTScale",
    "quelt_CameraWorldClipPlanes0",
    "quelt_CameraWorldClipPlanes1",
    "quelt_CameraWorldClipPlanes2",
    "quelt_CameraWorldClipPlanes3",
    "quelt_CameraWorldClipPlanes4",
    "quelt_CameraWorldClipPlanes5",
    "quelt_AmbientSky",
    "quelt_AmbientEquator",
    "quelt_AmbientGround",
    "quelt_ColorSpaceDielectricSpec",
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    "quelt_SpecCube0_HDR",
    "quelt_SpecCube0_BoxMax",
    "quelt_SpecCube0_BoxMin",
    "quelt_SpecCube0_ProbePosition",
    "quelt_SpecCube1_HDR",
    "quelt_SpecCube1_BoxMax",
    "quelt_SpecCube1_BoxMin",
    "quelt_SpecCube1_ProbePosition",
    "quelt_BillboardNormal",
    "quelt_BillboardTangent",
    "quelt_BillboardCameraParams",
};

const std::pair<const char*, int> kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

const char* const kBuiltinMatrixNames[kShaderMatBuiltinCount] = {
    "quelt_MatrixV",
    "glstate_matrix_projection",
    "quelt_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "quelt_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "quelt_CameraProjection",
    "quelt_CameraInvProjection",
};

const std::pair<const char*, int> kMatrixAliases[] = {
    {"quelt_World2Shadow", 5},  {"quelt_World2Shadow0", 5}, {"quelt_World2Shadow1", 6},
    {"quelt_World2Shadow2", 7}, {"quelt_World2Shadow3", 8},
};

const char* const kBuiltinTexNames[kShaderTexBuiltinCount] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "quelt_Lightmap",
    "quelt_LightmapInd",
    "quelt_DynamicLightmap",
    "quelt_DynamicDirectionality",
    "quelt_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "quelt_RandomRotation16",
    "quelt_NHxRoughness",
    "quelt_SpecCube0",
    "quelt_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

const char* const kPerDrawMatrixNames[kShaderPerDrawMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

BuiltinPropertyNameLists* gBuiltinNameLists = nullptr;

// Name to index for each list: the render loop looks names up every frame.
// A name listed twice keeps its first entry, the sorted list's first match.
typedef std::unordered_map<std::string_view, int> BuiltinNameIndex;
struct BuiltinNameIndices
{
    BuiltinNameIndex perDrawMatrices, vectors, matrices, textures;
};
BuiltinNameIndices* gBuiltinNameIndices = nullptr;

void IndexNames(BuiltinNameIndex& index, const BuiltinPropertyNameList& list)
{
    index.reserve(list.size());
    for (const std::pair<const char*, int>& entry : list)
        index.emplace(entry.first, entry.second);
}

void FillSortedNames(BuiltinPropertyNameList& list, const char* const* names, int count,
                     const std::pair<const char*, int>* aliases, int aliasCount)
{
    for (int i = 0; i < count; ++i)
        list.emplace_back(names[i], i);
    for (int i = 0; i < aliasCount; ++i)
        list.push_back(aliases[i]);
    std::sort(list.begin(), list.end(),
              [](const std::pair<const char*, int>& a, const std::pair<const char*, int>& b)
              { return std::strcmp(a.first, b.first) < 0; });
}

bool FindBuiltinName(const BuiltinNameIndex BuiltinNameIndices::*which, const char* name, int& outIndex)
{
    if (gBuiltinNameIndices == nullptr || name == nullptr)
        return false;
    const BuiltinNameIndex& index = gBuiltinNameIndices->*which;
    const auto found = index.find(std::string_view(name));
    if (found == index.end())
        return false;
    outIndex = found->second;
    return true;
}

const char* TextureDimensionName(int dim)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dim >= 0 && dim <= 5 ? kNames[dim] : "unknown";
}
} // namespace

void BuiltinShaderParamValues::Reset()
{
    for (Vector4f& v : vectors)
        v = Vector4f();
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (Matrix4x4f& m : matrices)
        m = Matrix4x4f();
    for (BuiltinTexEntry& t : textures)
        t = BuiltinTexEntry{kNoTextureID, kTexDimNone, kTexDimAny, -1};
}

void InitBuiltinParamNames()
{
    if (gBuiltinNameLists != nullptr)
        return;
    BuiltinPropertyNameLists* lists = new BuiltinPropertyNameLists();
    FillSortedNames(lists->perDrawMatrices, kPerDrawMatrixNames, kShaderPerDrawMatrixCount, nullptr, 0);
    FillSortedNames(lists->vectors, kBuiltinVectorNames, kShaderVecBuiltinCount, kVectorAliases,
                    int(sizeof(kVectorAliases) / sizeof(kVectorAliases[0])));
    FillSortedNames(lists->matrices, kBuiltinMatrixNames, kShaderMatBuiltinCount, kMatrixAliases,
                    int(sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0])));
    FillSortedNames(lists->textures, kBuiltinTexNames, kShaderTexBuiltinCount, nullptr, 0);
    BuiltinNameIndices* indices = new BuiltinNameIndices();
    IndexNames(indices->perDrawMatrices, lists->perDrawMatrices);
    IndexNames(indices->vectors, lists->vectors);
    IndexNames(indices->matrices, lists->matrices);
    IndexNames(indices->textures, lists->textures);
    gBuiltinNameLists = lists;
    gBuiltinNameIndices = indices;
}

void CleanupBuiltinParamNames()
{
    delete gBuiltinNameIndices;
    gBuiltinNameIndices = nullptr;
    delete gBuiltinNameLists;
    gBuiltinNameLists = nullptr;
}

bool IsBuiltinPerDrawMatrixParam(const char* name, int& outIndex)
{
    return FindBuiltinName(&BuiltinNameIndices::perDrawMatrices, name, outIndex);
}

bool IsBuiltinVectorParam(const char* name, int& outIndex)
{
    return FindBuiltinName(&BuiltinNameIndices::vectors, name, outIndex);
}

bool IsBuiltinMatrixParam(const char* name, int& outIndex)
{
    return FindBuiltinName(&BuiltinNameIndices::matrices, name, outIndex);
}

bool IsBuiltinTexParam(const char* name, int& outIndex)
{
    return FindBuiltinName(&BuiltinNameIndices::textures, name, outIndex);
}

int FindBuiltinVectorParamIndex(const char* name)
{
    int index = -1;
    IsBuiltinVectorParam(name, index);
    return index;
}

int FindBuiltinMatrixParamIndex(const char* name)
{
    int index = -1;
    IsBuiltinMatrixParam(name, index);
    return index;
}

const char* GetBuiltinVectorParamName(int index)
{
    return kBuiltinVectorNames[index];
}

const char* GetBuiltinMatrixParamName(int index)
{
    return kBuiltinMatrixNames[index];
}

const char* GetBuiltinTexParamName(int index)
{
    return kBuiltinTexNames[index];
}

const char* GetBuiltinPerDrawMatrixParamName(int index)
{
    return kPerDrawMatrixNames[index];
}

void AssignTexturePropertyChecked(BuiltinTexEntry& entry, TextureID texture, int texDim, const char* propertyName)
{
    entry.textureID = texture;
    entry.texDim = texDim;
    if ((texture != 0 || texDim != 0) && entry.assignedDim != kTexDimAny && entry.assignedDim != texDim)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Error assigning %s texture to %s texture property '%s': Dimensions must match",
                      TextureDimensionName(texDim), TextureDimensionName(entry.assignedDim),
                      propertyName != nullptr ? propertyName : "");
        ErrorString(message);
    }
}
