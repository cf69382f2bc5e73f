#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class BuiltinParamNames : public ::testing::Test
{
protected:
    void SetUp() override { InitBuiltinParamNames(); }
};

struct NameCase
{
    const char* name;
    bool (*lookup)(const char*, int&);
    int index;
};

TEST_F(BuiltinParamNames, NamesAndAliasesGiveTheirIndex)
{
    const NameCase cases[] = {
        {"glstate_light2_position", IsBuiltinVectorParam, 10},
        {"quelt_LightPosition2", IsBuiltinVectorParam, 10},
        {"glstate_light3_spotDirection", IsBuiltinVectorParam, 19},
        {"glstate_light0_attenuation", IsBuiltinVectorParam, 24},
        {"_ProjectionParams", IsBuiltinVectorParam, 38},
        {"quelt_BillboardCameraParams", IsBuiltinVectorParam, 117},
        {"quelt_World2Shadow", IsBuiltinMatrixParam, 5},
        {"_World2Shadow", IsBuiltinMatrixParam, 5},
        {"quelt_World2Shadow3", IsBuiltinMatrixParam, 8},
        {"quelt_CameraInvProjection", IsBuiltinMatrixParam, 16},
        {"gray", IsBuiltinTexParam, 3},
        {"grey", IsBuiltinTexParam, 4},
        {"_PlanarReflectionTex2", IsBuiltinTexParam, 23},
        {"glstate_matrix_invtrans_modelview0", IsBuiltinPerDrawMatrixParam, 5},
    };
    for (const NameCase& c : cases)
    {
        int index = -1;
        EXPECT_TRUE(c.lookup(c.name, index)) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST_F(BuiltinParamNames, UnknownNameIsInNoListAndLeavesIndex)
{
    for (auto lookup : {IsBuiltinVectorParam, IsBuiltinMatrixParam, IsBuiltinTexParam, IsBuiltinPerDrawMatrixParam})
    {
        int index = 77;
        EXPECT_FALSE(lookup("_MainTex", index));
        EXPECT_EQ(index, 77);
    }
    int index = 0;
    // Lists are per kind: a texture name is not a vector.
    EXPECT_FALSE(IsBuiltinVectorParam("white", index));
    // Names beside real ones in the sorted lists, and before and after every
    // name: a prefix, a longer name, a case change, the empty name.
    const char* const neighbours[] = {"_ProjectionParam",
                                      "_ProjectionParamsX",
                                      "_projectionParams",
                                      "",
                                      "!",
                                      "~",
                                      "quelt_World2Shadow4",
                                      "gre",
                                      "greyX"};
    for (const char* name : neighbours)
        for (auto lookup : {IsBuiltinVectorParam, IsBuiltinMatrixParam, IsBuiltinTexParam, IsBuiltinPerDrawMatrixParam})
        {
            index = 77;
            EXPECT_FALSE(lookup(name, index)) << name;
            EXPECT_EQ(index, 77) << name;
        }
}

TEST_F(BuiltinParamNames, EveryIndexRoundTripsThroughItsName)
{
    for (int i = 0; i < kShaderVecBuiltinCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(IsBuiltinVectorParam(GetBuiltinVectorParamName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kShaderMatBuiltinCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(IsBuiltinMatrixParam(GetBuiltinMatrixParamName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kShaderTexBuiltinCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(IsBuiltinTexParam(GetBuiltinTexParamName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
}

TEST(BuiltinShaderParamValues, DefaultsAfterConstruction)
{
    BuiltinShaderParamValues values;
    values.vectors[3].x = 5.0f;
    values.textures[2].textureID = 9;
    values.Reset();
    for (int i = 0; i < kShaderVecBuiltinCount; ++i)
    {
        const float x = (i >= 8 && i < 16) ? 1.0f : 0.0f;
        EXPECT_EQ(values.vectors[i].x, x) << i;
        EXPECT_EQ(values.vectors[i].y, 0.0f) << i;
        EXPECT_EQ(values.vectors[i].w, 0.0f) << i;
    }
    for (int i = 0; i < kShaderMatBuiltinCount; ++i)
        for (float f : values.matrices[i].m_Data)
            EXPECT_EQ(f, 0.0f);
    for (const BuiltinTexEntry& t : values.textures)
    {
        EXPECT_EQ(t.textureID, 0u);
        EXPECT_EQ(t.texDim, 0);
        EXPECT_EQ(t.assignedDim, 5);
        EXPECT_EQ(t.value, -1);
    }
}

TEST(AssignTexturePropertyChecked, MismatchKeepsTheTextureAssigned)
{
    LogCapture log;
    BuiltinTexEntry entry{0, 0, kTexDim2D, -1};
    AssignTexturePropertyChecked(entry, 7, kTexDim2D, "_MainTex");
    EXPECT_EQ(log.Count(), 0u);
    // Clearing to none is never a mismatch.
    AssignTexturePropertyChecked(entry, 0, kTexDimNone, "_MainTex");
    EXPECT_EQ(log.Count(), 0u);

    AssignTexturePropertyChecked(entry, 8, kTexDimCube, "_MainTex");
    EXPECT_EQ(entry.textureID, 8u);
    EXPECT_EQ(entry.texDim, kTexDimCube);
    EXPECT_TRUE(
        log.Contains("Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"));

    // An entry that accepts any dimension takes every texture silently.
    log.Clear();
    BuiltinTexEntry any{0, 0, kTexDimAny, -1};
    AssignTexturePropertyChecked(any, 9, kTexDim3D, "_Volume");
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
