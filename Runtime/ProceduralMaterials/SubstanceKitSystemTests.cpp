#include "Runtime/ProceduralMaterials/SubstanceKitSystem.h"

#include "Compat/Substance/SubstanceKit.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <algorithm>
#include <memory>

namespace SubstanceKitSystemTesting
{
class SubstanceKitSystemTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        m_Previous = SetSubstanceSystem(m_System.get());
    }
    void TearDown() override
    {
        m_System->WaitForAll();
        TextureDeviceTest::TearDown();
        SetSubstanceSystem(m_Previous);
        m_System.reset();
    }
    // A package of one float input "Scale" (UID 7) and a 4 x 2 gradient
    // output (UID 100) that it scales; the material readable and raw.
    ProceduralMaterial* Gradient(const char* prototype = "Wood")
    {
        SubstanceKit::Package package;
        SubstanceKit::PackageInput scale;
        scale.uid = 7;
        scale.value[0] = 0.5f;
        package.inputs.push_back(scale);
        SubstanceKit::PackageOutput gradient;
        gradient.uid = 100;
        gradient.width = 4;
        gradient.height = 2;
        gradient.formula = SubstanceKit::kFormulaGradient;
        gradient.sourceInput = 7;
        package.outputs.push_back(gradient);
        const std::vector<uint8_t> bytes = SubstanceKit::WritePackage(package);
        SubstanceArchive* archive = Make<SubstanceArchive>();
        archive->GetPackageData()->GetPackageData().assign(bytes.data(), bytes.data() + bytes.size());
        archive->AwakeFromLoad(kAwakeDefault);

        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName(prototype);
        material->GetData().m_PrototypeName = prototype;
        SubstanceInput input;
        input.name = "Scale";
        input.internalType = 0;
        input.internalIdentifier = 7;
        input.value.scalar[0] = 0.5f;
        input.alteredTexturesUID = {100};
        material->GetInputs().push_back(input);
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->GetOutputFields().format = 1;
        texture->GetOutputFields().substanceTextureUID = uint64_t(100) << 32;
        texture->AwakeFromLoad(kAwakeDefault);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        material->SetLoadingBehavior(kProceduralDoNothing);
        material->SetFlags(kProceduralReadable);
        material->AwakeFromLoad(kAwakeDefault);
        return material;
    }
    static std::vector<ColorRGBA32> Pixels(ProceduralMaterial* material)
    {
        std::vector<ColorRGBA32> pixels(8);
        ProceduralTexture* texture = material->GetTextures()[0].Get();
        EXPECT_TRUE(texture->GetPixels32(4, 2, pixels.data()));
        return pixels;
    }

    std::unique_ptr<SubstanceKitSystem> m_System = std::make_unique<SubstanceKitSystem>();
    SubstanceSystem* m_Previous = nullptr;
};

TEST_F(SubstanceKitSystemTest, AMaterialLinksGeneratesAndFollowsItsInputs)
{
    ProceduralMaterial* m = Gradient();
    SubstanceKit::StartRecordingCalls();
    m->RebuildTexturesImmediately();
    const std::vector<SubstanceKit::RecordedCall> calls = SubstanceKit::StopRecordingCalls();
    ASSERT_FALSE(m->HasFlag(kProceduralBroken));
    ASSERT_NE(m->GetData().linked, nullptr);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    ProceduralTexture* texture = m->GetTextures()[0].Get();
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    // Texel (3, 1): red and green 0.5 of full.
    EXPECT_EQ(Pixels(m)[7].r, 128);
    EXPECT_EQ(Pixels(m)[7].g, 128);
    EXPECT_EQ(Pixels(m)[0].r, 0);
    // The kit ran on the processing thread only, link before generation.
    std::vector<std::string> names;
    for (const SubstanceKit::RecordedCall& call : calls)
    {
        EXPECT_FALSE(call.onRecordingThread) << call.name;
        names.push_back(call.name);
    }
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("CreateLinkerContext"), at("substanceLinkerHandlePushAssemblyMemory"));
    EXPECT_LT(at("ShuffleOutput"), at("substanceLinkerHandleLink"));
    EXPECT_LT(at("substanceLinkerHandleLink"), at("substanceHandleInit"));
    EXPECT_LT(at("PushInputValue"), at("PushOutputs"));
    EXPECT_LT(at("PushOutputs"), at("StartComputation"));
    EXPECT_LT(at("StartComputation"), at("GetOutputTexture"));
    EXPECT_LT(at("GetOutputTexture"), at("FlushPending"));

    m->SetProceduralFloat("Scale", 1.0f);
    m->RebuildTexturesImmediately();
    EXPECT_EQ(Pixels(m)[7].r, 255);
    EXPECT_EQ(Pixels(m)[7].g, 255);
}

TEST_F(SubstanceKitSystemTest, MaterialsLinkedInOneFrameShareOneLinkAndTheirClashingOutputsAreRenamed)
{
    ProceduralMaterial* a = Gradient("Wood");
    ProceduralMaterial* b = Gradient("Oak");
    ProceduralMaterial* c = Gradient("Wood");
    for (ProceduralMaterial* m : {a, b, c})
        m->RebuildTextures();
    m_System->WaitForAll();
    for (ProceduralMaterial* m : {a, b, c})
    {
        ASSERT_FALSE(m->HasFlag(kProceduralBroken));
        EXPECT_EQ(m->GetPendingGenerationCount(), 0);
        EXPECT_EQ(m->GetTextures()[0].Get()->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
    }
    EXPECT_EQ(a->GetData().linked, b->GetData().linked);
    EXPECT_EQ(a->GetData().linked, c->GetData().linked);
    // Each its own shuffled output.
    std::set<uint32_t> linkedUIDs;
    for (ProceduralMaterial* m : {a, b, c})
        linkedUIDs.insert(uint32_t(m->GetData().outputs[0].substanceTextureUID));
    EXPECT_EQ(linkedUIDs.size(), 3u);
}

TEST_F(SubstanceKitSystemTest, PackageBytesTheKitCannotReadBreakTheMaterial)
{
    ProceduralMaterial* m = Gradient();
    m->GetData().packageData->GetPackageData().resize(5);
    m->RebuildTexturesImmediately();
    EXPECT_TRUE(m->HasFlag(kProceduralBroken));
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}
} // namespace SubstanceKitSystemTesting

namespace SubstanceKitSystemTesting
{
TEST_F(SubstanceKitSystemTest, AMaterialGeneratedAtLoadIsGeneratedWhenItsRebuildEnds)
{
    ProceduralMaterial* m = Gradient();
    m->SetLoadingBehavior(kProceduralGenerate);
    m->AwakeFromLoad(kAwakeDefault);
    m->RebuildTexturesImmediately();
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    EXPECT_EQ(m->GetTextures()[0].Get()->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
}
} // namespace SubstanceKitSystemTesting
