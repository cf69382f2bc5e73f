#include "Runtime/Shaders/Material.h"

#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

using Quelt::Material;
using ShaderLang::FastPropertyName;

namespace
{
class MaterialTest : public ShaderAssetTest
{
protected:
    Shader* PropertiesShader()
    {
        return MakeShader("Shader \"Test/Props\" { Properties { _Color (\"C\", Color) = (1,0.5,0.25,1) "
                          "_Glossiness (\"G\", Float) = 0.5 _MainTex (\"T\", 2D) = \"white\" {} } "
                          "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { " +
                          ShaderProgramsForTests() + " } } }");
    }
};
} // namespace

TEST_F(MaterialTest, OnADirectDeviceEverySetUpAppliesThePassAndNothingIsListed)
{
    Material* material = MakeMaterial(PropertiesShader());
    ShaderPassContext& context = *g_SharedPassContext;
    const ChannelAssigns* first = material->SetPassSlow(0, context);
    const ChannelAssigns* second = material->SetPassSlow(0, context);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_Device.setPassCalls, 2);
    EXPECT_EQ(m_Device.liveLists, 0);
    EXPECT_FALSE(material->IsInAllCachedMaterials());
}
