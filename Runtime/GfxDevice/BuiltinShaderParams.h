#pragma once
// The block of built-in shader values at the start of every device, and the
// name tables that give each built-in name its fixed index.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

enum BuiltinShaderVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecWorldSpaceCameraPos = 36,
    kShaderVecProjectionParams = 38,
    kShaderVecScreenParams = 39,
    kShaderVecZBufferParams = 40,
    kShaderVecOrthoParams = 41,
    kShaderVecLODFade = 60,
    kShaderVecTime = 70,
    kShaderVecSinTime = 71,
    kShaderVecCosTime = 72,
    kShaderVecPiTime = 73,
    kShaderVecDeltaTime = 74,
    kShaderVecColorSpaceGrey = 84,
    kShaderVecColorSpaceDouble = 85,
    kShaderVecColorSpaceLuminance = 86,
    kShaderVecCameraWorldClipPlanes0 = 88, // to 93
    kShaderVecColorSpaceDielectricSpec = 97,
    kShaderVecBuiltinCount = 118,
};

enum BuiltinShaderMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatWorldToCamera = 3,
    kShaderMatCameraToWorld = 4,
    kShaderMatWorld2Shadow = 5,
    kShaderMatCameraProjection = 15,
    kShaderMatCameraInvProjection = 16,
    kShaderMatBuiltinCount = 17,
};

enum BuiltinShaderTexParam
{
    kShaderTexWhite = 0,
    kShaderTexBlack = 1,
    kShaderTexGray = 3,
    kShaderTexGrey = 4,
    kShaderTexBuiltinCount = 24,
};

enum BuiltinShaderPerDrawMatrixParam
{
    kShaderPerDrawMatrixMVP = 0,
    kShaderPerDrawMatrixCount = 6,
};

// Name ids of built-in properties: the kind in the top two bits.
const uint32_t kBuiltinVectorNameID = 0x40000000u;
const uint32_t kBuiltinMatrixNameID = 0x80000000u;
const uint32_t kBuiltinTexNameID = 0xC0000000u;

struct BuiltinTexEntry
{
    TextureID textureID;
    int32_t texDim;
    int32_t assignedDim;
    int32_t value;
};

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues() { Reset(); }
    void Reset();

    Vector4f& GetVectorParam(BuiltinShaderVectorParam param) { return vectors[param]; }
    const Vector4f& GetVectorParam(BuiltinShaderVectorParam param) const { return vectors[param]; }
    Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam param) { return matrices[param]; }
    const Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam param) const { return matrices[param]; }
    BuiltinTexEntry& GetTexEnvParam(BuiltinShaderTexParam param) { return textures[param]; }
    const BuiltinTexEntry& GetTexEnvParam(BuiltinShaderTexParam param) const { return textures[param]; }

    Vector4f vectors[kShaderVecBuiltinCount];
    Matrix4x4f matrices[kShaderMatBuiltinCount];
    BuiltinTexEntry textures[kShaderTexBuiltinCount];
};

// (name, index) pairs sorted byte-wise by name.
typedef std::vector<std::pair<const char*, int>> BuiltinPropertyNameList;

struct BuiltinPropertyNameLists
{
    BuiltinPropertyNameList perDrawMatrices;
    BuiltinPropertyNameList vectors;
    BuiltinPropertyNameList matrices;
    BuiltinPropertyNameList textures;
};

// Builds the lists once; a second call does nothing.
void InitBuiltinParamNames();
void CleanupBuiltinParamNames();

// Whether the name is in that list; the index is set only when it is.
bool IsBuiltinPerDrawMatrixParam(const char* name, int& outIndex);
bool IsBuiltinVectorParam(const char* name, int& outIndex);
bool IsBuiltinMatrixParam(const char* name, int& outIndex);
bool IsBuiltinTexParam(const char* name, int& outIndex);
// The index of a built-in vector or matrix by name, or -1.
int FindBuiltinVectorParamIndex(const char* name);
int FindBuiltinMatrixParamIndex(const char* name);

// Index to name, straight from the tables; no range check.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexParamName(int index);
const char* GetBuiltinPerDrawMatrixParamName(int index);

// Assigns the texture; logs an error when the dimensions disagree, but the
// texture stays assigned. propertyName is the property's name text.
void AssignTexturePropertyChecked(BuiltinTexEntry& entry, TextureID texture, int texDim, const char* propertyName);
