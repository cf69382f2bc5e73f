/*
 * Drives a real SubstanceKitSystem end to end: packages are written in memory, wrapped in
 * materials, linked and computed on the processing thread, and then judged by pixels, recorded kit
 * calls, upload records, cache files and pending counts. A base fixture installs its own system
 * for each test and builds a material with one float input, while derived fixtures add an image
 * input or a temporary output cache. Tests either call RebuildTexturesImmediately, which has
 * finished when it returns, or RebuildTextures followed by WaitForAll or repeated Update calls.
 * Package, input and texture refer to one another by UID alone, so the numbers in a builder have
 * to agree.
 */
#include "Runtime/ProceduralMaterials/SubstanceKitSystem.h"

#include "Compat/Substance/SubstanceKit.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace SubstanceKitSystemTesting
{
// Holds a system of its own for each test. The system exists from the fixture's construction but
// becomes the current one only in SetUp, so materials must be made after that.
class SubstanceKitSystemTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first so that its setup is complete before this system is made
        // current. SetSubstanceSystem returns the one it replaces, which TearDown puts back.
        TextureDeviceTest::SetUp();
        m_Previous = SetSubstanceSystem(m_System.get());
    }
    void TearDown() override
    {
        // Order matters here: pending work ends while the materials still exist, the base teardown
        // runs with this system still current, and the system is destroyed only once the previous
        // one is back, so the global pointer does not dangle.
        m_System->WaitForAll();
        TextureDeviceTest::TearDown();
        SetSubstanceSystem(m_Previous);
        m_System.reset();
    }
    // A package of one float input "Scale" (UID 7) and a 4 x 2 gradient
    // output (UID 100) that it scales; the material readable and raw.
    ProceduralMaterial* Gradient(const char* prototype = "Wood")
    {
        // UID 7 appears three times (package input, the gradient's sourceInput, the material
        // input's internalIdentifier) and UID 100 three times (package output, alteredTexturesUID,
        // the texture). Changing one of them alone breaks the chain from a set value to a
        // recomputed texture.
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
        // Objects from Make are also listed in m_Objects, so a test that destroys one itself has
        // to take it out of that list first.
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
        // The package's UID sits in the upper 32 bits. The lower half starts at zero and, once
        // linked, holds the shuffled UID that the batch test reads by truncating to uint32_t.
        texture->GetOutputFields().substanceTextureUID = uint64_t(100) << 32;
        texture->AwakeFromLoad(kAwakeDefault);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        // Waking the material starts no generation with this behavior, so each test decides when
        // the first one happens. Tests of load-time generation change the behavior and wake the
        // material again.
        material->SetLoadingBehavior(kProceduralDoNothing);
        material->SetFlags(kProceduralReadable);
        material->AwakeFromLoad(kAwakeDefault);
        return material;
    }
    // Works only for a readable material whose first texture is 4 x 2. Texels run row by row, so
    // (x, y) is at y * 4 + x and (3, 1) is index 7.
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
    // Only the rebuild lies between start and stop, so the record holds the link and the first
    // generation and nothing from building the material.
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
    // Gives the position of the first call of that name. A name that was not recorded gives
    // names.size(), which makes a comparison fail when it stands on the left.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("CreateLinkerContext"), at("substanceLinkerHandlePushAssemblyMemory"));
    EXPECT_LT(at("ShuffleOutput"), at("substanceLinkerHandleLink"));
    EXPECT_LT(at("substanceLinkerHandleLink"), at("substanceHandleInit"));
    const auto last = [&](const char* name)
    { return names.rend() - std::find(names.rbegin(), names.rend(), name) - 1; };
    // The link's budget is applied and committed before the inputs go.
    EXPECT_LT(at("SetMemoryBudget"), at("StartComputation"));
    // StartComputation is expected at least twice: the first commits the memory budget, and the
    // last, after the inputs and outputs are pushed, does the computing. That is why this chain
    // uses the first position here and the last position further down.
    EXPECT_LT(at("StartComputation"), at("PushInputValue"));
    EXPECT_LT(at("PushInputValue"), at("PushOutputs"));
    EXPECT_LT(at("PushOutputs"), last("StartComputation"));
    EXPECT_LT(last("StartComputation"), at("GetOutputTexture"));
    EXPECT_LT(at("GetOutputTexture"), at("FlushPending"));

    // The same material is rebuilt with only its input changed: scale 1.0 takes the texel from 128
    // to 255, which shows that the new value reached the kit and that the texture was filled
    // again.
    m->SetProceduralFloat("Scale", 1.0f);
    m->RebuildTexturesImmediately();
    EXPECT_EQ(Pixels(m)[7].r, 255);
    EXPECT_EQ(Pixels(m)[7].g, 255);
}

TEST_F(SubstanceKitSystemTest, MaterialsLinkedInOneFrameShareOneLinkAndTheirClashingOutputsAreRenamed)
{
    // All three packages name their output UID 100, and two materials even share a prototype name,
    // so neither UID nor name tells them apart. All the rebuilds are asked for before anything
    // waits, which lets the requests fall into one link batch.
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
    // Sharing is checked by pointer: the three materials hold the same LinkedSubstance object, not
    // equal copies of it.
    EXPECT_EQ(a->GetData().linked, b->GetData().linked);
    EXPECT_EQ(a->GetData().linked, c->GetData().linked);
    // Each its own shuffled output.
    std::set<uint32_t> linkedUIDs;
    // Takes the lower half of each output's UID, the linked one. The upper halves would be 100 for
    // all three, so only the lower halves can show that the clash was resolved; a set of size 3
    // means no two are equal.
    for (ProceduralMaterial* m : {a, b, c})
        linkedUIDs.insert(uint32_t(m->GetData().outputs[0].substanceTextureUID));
    EXPECT_EQ(linkedUIDs.size(), 3u);
}

TEST_F(SubstanceKitSystemTest, PackageBytesTheKitCannotReadBreakTheMaterial)
{
    ProceduralMaterial* m = Gradient();
    // Cuts the package after the material has been woken, so the damage is met by the link pass
    // and not at load. The failure has to mark the material broken and still bring the pending
    // count back to zero, or the material would look as if it were processing forever.
    m->GetData().packageData->GetPackageData().resize(5);
    m->RebuildTexturesImmediately();
    EXPECT_TRUE(m->HasFlag(kProceduralBroken));
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}
} // namespace SubstanceKitSystemTesting

namespace SubstanceKitSystemTesting
{
// A rebuild asked for while the load-time link and generation are under way
// (a script's Start) ends with them or after them, frame by frame.
TEST_F(SubstanceKitSystemTest, ARebuildAskedForDuringTheLoadTimeGenerationEndsAfterIt)
{
    // After how many frames of the load the rebuild is asked for.
    for (int framesBefore : {0, 1, 2, 3, 5})
    {
        SCOPED_TRACE(framesBefore);
        // A new material for each count, so no link or result from the previous round can hide a
        // problem.
        ProceduralMaterial* m = Gradient();
        m->SetLoadingBehavior(kProceduralGenerate);
        m->AwakeFromLoad(kAwakeDefault);
        for (int frame = 0; frame < framesBefore; ++frame)
        {
            // Each Update stands for one frame, and the short sleep lets the processing thread
            // advance. The counts from 0 to 5 therefore place the request at different stages of
            // the load-time work; the exact stage depends on timing, and the test has to hold for
            // each of them.
            m_System->Update(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // What the script sets before asking is what the outputs show.
        m->SetProceduralFloat("Scale", 1.0f);
        m->RebuildTextures();
        // The material counts as processing from the moment of the request, before another frame
        // has run, so a script polling this flag does not see a false end.
        EXPECT_TRUE(m->IsProcessing());
        int frames = 0;
        // The bound turns a rebuild that never ends into a failed check instead of a hung run:
        // 3000 frames of at least 1 ms each allow three seconds or more.
        for (; frames < 3000 && m->IsProcessing(); ++frames)
        {
            m_System->Update(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(m->IsProcessing()) << m->GetPendingGenerationCount() << " generations still pending";
        EXPECT_EQ(m->GetTextures()[0].Get()->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
        // 255 needs scale 1.0. The load-time value of 0.5 would give 128, so this catches a
        // rebuild that ends with the older result.
        EXPECT_EQ(Pixels(m)[7].r, 255);
        m_System->WaitForAll();
        EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    }
}

TEST_F(SubstanceKitSystemTest, AMaterialGeneratedAtLoadIsGeneratedWhenItsRebuildEnds)
{
    ProceduralMaterial* m = Gradient();
    m->SetLoadingBehavior(kProceduralGenerate);
    // Waking with this behavior asks for a generation, and the immediate rebuild then asks for
    // another. Both must be settled when the rebuild returns, not just the second, for the count
    // to be zero.
    m->AwakeFromLoad(kAwakeDefault);
    m->RebuildTexturesImmediately();
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    EXPECT_EQ(m->GetTextures()[0].Get()->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
}
} // namespace SubstanceKitSystemTesting

namespace SubstanceKitSystemTesting
{
// An image input (UID 9, asked for in a kit format) copied by a 2 x 1
// output (UID 200); the input's texture, when there is one, holds
// (10, 20, 31, 200) and white.
class SubstanceKitImageInputTest : public SubstanceKitSystemTest
{
protected:
    // The kit format travels in the package as the image input's first value, so a test picks what
    // the kit will ask for without touching the texture. Without a texture the input's reference
    // stays unset, which is a different case from a reference whose texture was destroyed.
    ProceduralMaterial* Copier(int kitFormat, bool withTexture)
    {
        SubstanceKit::Package package;
        SubstanceKit::PackageInput image;
        image.uid = 9;
        image.type = 5;
        image.value[0] = float(kitFormat);
        package.inputs.push_back(image);
        SubstanceKit::PackageOutput copy;
        copy.uid = 200;
        copy.width = 2;
        copy.height = 1;
        copy.formula = SubstanceKit::kFormulaCopyImage;
        copy.sourceInput = 9;
        package.outputs.push_back(copy);
        const std::vector<uint8_t> bytes = SubstanceKit::WritePackage(package);
        SubstanceArchive* archive = Make<SubstanceArchive>();
        archive->GetPackageData()->GetPackageData().assign(bytes.data(), bytes.data() + bytes.size());
        archive->AwakeFromLoad(kAwakeDefault);

        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("Copier");
        material->GetData().m_PrototypeName = "Copier";
        SubstanceInput input;
        input.name = "Image";
        input.type = kSubstancePropertyTexture;
        input.internalType = kSubstanceImage;
        input.internalIdentifier = 9;
        input.alteredTexturesUID = {200};
        if (withTexture)
        {
            Texture2D* texture = Make<Texture2D>();
            texture->InitTexture(2, 1, kTexFormatRGBA32, 0);
            // The four channels of the first texel differ, so swapped channels or a lost alpha
            // show up. White checks the top of the range.
            const ColorRGBA32 texels[2] = {ColorRGBA32(10, 20, 31, 200), ColorRGBA32(255, 255, 255, 255)};
            texture->SetPixels32(0, texels, 2);
            input.value.texture = PPtr<Texture2D>(texture);
        }
        material->GetInputs().push_back(input);
        ProceduralTexture* output = Make<ProceduralTexture>();
        output->GetOutputFields().format = 1;
        output->GetOutputFields().substanceTextureUID = uint64_t(200) << 32;
        output->AwakeFromLoad(kAwakeDefault);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(output));
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        material->SetLoadingBehavior(kProceduralDoNothing);
        material->SetFlags(kProceduralReadable);
        material->AwakeFromLoad(kAwakeDefault);
        return material;
    }
};

TEST_F(SubstanceKitImageInputTest, TheKitReadsTheTexturesPixelsInTheFormatItAsksFor)
{
    // The output is read back as 8-bit RGBA whatever format the kit asked for, so 16-bit cases are
    // compared by their high byte: 10 x 257 = 2570, and 2570 / 256 is 10. In the luminance cases
    // the one value fills red, green and blue, and alpha is 255, not the texture's 200.
    struct Case
    {
        int kitFormat;
        bool withTexture;
        ColorRGBA32 first, second;
    } cases[] = {
        {0, true, ColorRGBA32(10, 20, 31, 200), ColorRGBA32(255, 255, 255, 255)},
        // Luminance: (10 + 20 + 31) / 3 = 20; at 16 bits floor(256 x 61 / 3)
        // = 5205 (high byte 20) and 65280 for white (high byte 255).
        {12, true, ColorRGBA32(20, 20, 20, 255), ColorRGBA32(255, 255, 255, 255)},
        {28, true, ColorRGBA32(20, 20, 20, 255), ColorRGBA32(255, 255, 255, 255)},
        // 16-bit colour: c x 257, whose high byte is c.
        {16, true, ColorRGBA32(10, 20, 31, 200), ColorRGBA32(255, 255, 255, 255)},
        // No texture: transparent black, at 16 bits too.
        {0, false, ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)},
        {16, false, ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kit format " << c.kitFormat << (c.withTexture ? "" : " without texture"));
        ProceduralMaterial* m = Copier(c.kitFormat, c.withTexture);
        m->RebuildTexturesImmediately();
        ASSERT_FALSE(m->HasFlag(kProceduralBroken));
        std::vector<ColorRGBA32> pixels(2);
        ASSERT_TRUE(m->GetTextures()[0].Get()->GetPixels32(2, 1, pixels.data()));
        EXPECT_EQ(pixels[0], c.first);
        EXPECT_EQ(pixels[1], c.second);
        // The handle used the material's texture inputs.
        const auto users = m_System->GetTextureInputUsers().find(m->GetData().linked->handle);
        // Users are kept per kit handle as a set of material instance IDs. The entry is expected
        // in the cases without a texture too, so it follows from having an image input and not
        // from having pixels to give.
        ASSERT_NE(users, m_System->GetTextureInputUsers().end());
        EXPECT_EQ(users->second.count(m->GetInstanceID()), 1u);
    }
}

TEST_F(SubstanceKitImageInputTest, ATextureThatIsGoneReachesTheKitAsOpaqueRed)
{
    ProceduralMaterial* m = Copier(0, true);
    Texture2D* texture = m->GetInputs()[0].value.texture.Get();
    ASSERT_NE(texture, nullptr);
    // The fixture's list must drop the pointer before the object is destroyed, or the list would
    // keep a dangling one. The material's input is left alone on purpose: it still refers to a
    // texture that no longer exists.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), texture));
    DestroySingleObject(texture);
    m->RebuildTexturesImmediately();
    std::vector<ColorRGBA32> pixels(2);
    ASSERT_TRUE(m->GetTextures()[0].Get()->GetPixels32(2, 1, pixels.data()));
    // Opaque red tells a lost texture from an input that was never given one, which reads as
    // transparent black.
    EXPECT_EQ(pixels[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(pixels[1], ColorRGBA32(255, 0, 0, 255));
    // The uploads are followed by a fence that the thread waits for before
    // anything later.
    EXPECT_EQ(m_System->GetPendingFences(), 1);
    m_System->WaitForAll();
    EXPECT_EQ(m_System->GetPendingFences(), 0);
    EXPECT_FALSE(m_System->IsBusy());
}

TEST_F(SubstanceKitImageInputTest, AFormatTheInputCannotServeIsLoggedWithItsName)
{
    // The capture has to exist before the rebuild, since the message is logged while the kit asks
    // for the image. The count check shows that a refused input does not leave the generation
    // open.
    LogCapture log;
    ProceduralMaterial* m = Copier(4, true);
    m->RebuildTexturesImmediately();
    EXPECT_TRUE(log.Contains("Failed to push Substance texture input : unsupported format 4 for input Image"));
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}

TEST_F(SubstanceKitImageInputTest, TheLastReleaseOfALinkForgetsItsTextureInputUsers)
{
    ProceduralMaterial* m = Copier(0, true);
    m->RebuildTexturesImmediately();
    // Copied out because the linked data may go away with the material. From here on the pointer
    // serves only as a map key and must not be dereferenced.
    void* handle = m->GetData().linked->handle;
    ASSERT_EQ(m_System->GetTextureInputUsers().count(handle), 1u);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), m));
    DestroySingleObject(m);
    // Destroying the material does not by itself promise that the kit handle is gone, so the
    // release is waited for before the map is checked. This material was the link's only user,
    // which makes its release the last one.
    m_System->WaitForAll();
    EXPECT_EQ(m_System->GetTextureInputUsers().count(handle), 0u);
}

// A temporary asset cache for the output cache.
class SubstanceKitCacheTest : public SubstanceKitSystemTest
{
protected:
    void SetUp() override
    {
        // The value is copied into a string at once, because the pointer from getenv may stop
        // being valid after setenv. The flag keeps a variable that was unset apart from one that
        // was set but empty.
        if (const char* previous = getenv("XDG_CACHE_HOME"))
            m_PreviousCache = previous, m_HadCache = true;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        // The variable is set first and the manager dropped after it, so the manager created by
        // the next call starts with the temporary folder. The scan is waited for so that it does
        // not run alongside a test's own files.
        DestroyCachingManager();
        GetCachingManager().OpenCache("Game", INT64_MAX);
        GetCachingManager().GetCurrentCache().WaitForScan();
        SubstanceKitSystemTest::SetUp();
    }
    void TearDown() override
    {
        // The system finishes and goes away before the caching manager does, since generation may
        // still be reading or writing cache files. The environment is restored last.
        SubstanceKitSystemTest::TearDown();
        DestroyCachingManager();
        if (m_HadCache)
            setenv("XDG_CACHE_HOME", m_PreviousCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    // Gradient has already woken the material with the behavior that does nothing, so switching to
    // the cache here starts no work; the first rebuild is the test's own.
    ProceduralMaterial* Cached()
    {
        ProceduralMaterial* m = Gradient();
        // The bytes 1 to 16 are the same on each call, so two materials made here share one hash
        // and thus one cache folder.
        for (int i = 0; i < 16; ++i)
            m->GetData().m_Hash.bytes[i] = uint8_t(i + 1);
        m->SetLoadingBehavior(kProceduralCache);
        m->SetFlags(kProceduralReadable);
        return m;
    }
    static int Count(const std::vector<SubstanceKit::RecordedCall>& calls, const char* name)
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const SubstanceKit::RecordedCall& call) { return call.name == name; }));
    }

    TestFolder m_Folder;
    std::string m_PreviousCache;
    bool m_HadCache = false;
};

TEST_F(SubstanceKitCacheTest, ASecondMaterialOfTheSameHashLoadsItsOutputsFromTheCache)
{
    ProceduralMaterial* first = Cached();
    first->RebuildTexturesImmediately();
    const std::vector<ColorRGBA32> generated = Pixels(first);
    const QueltStr folder = ProceduralCache::FolderOf(first->GetData(), false);
    ASSERT_FALSE(folder.empty());
    // The file is named after the package's output UID, 100, and not after the shuffled one, which
    // can differ from link to link.
    EXPECT_TRUE(CheckProceduralCacheFile((folder + "/100.cache").c_str()));
    EXPECT_TRUE(ProceduralCache::HasCachedData(first->GetData()));

    ProceduralMaterial* second = Cached();
    SubstanceKit::StartRecordingCalls();
    second->RebuildTexturesImmediately();
    const std::vector<SubstanceKit::RecordedCall> calls = SubstanceKit::StopRecordingCalls();
    // No output pushed and none fetched means that the kit computed nothing for the second
    // material; equal pixels then have to come from the file.
    EXPECT_EQ(Count(calls, "GetOutputTexture"), 0);
    EXPECT_EQ(Count(calls, "PushOutputs"), 0);
    EXPECT_EQ(Pixels(second), generated);
}

TEST_F(SubstanceKitCacheTest, AFileThatDoesNotLoadIsDeletedAndTheOutputComputedAgain)
{
    ProceduralMaterial* first = Cached();
    first->RebuildTexturesImmediately();
    const std::vector<ColorRGBA32> generated = Pixels(first);
    const QueltStr path = ProceduralCache::FolderOf(first->GetData(), false) + "/100.cache";
    {
        // One byte more than P + 20.
        FILE* file = fopen(path.c_str(), "ab");
        // Appending leaves the stored pixels intact, so only the file's length gives the damage
        // away. The loader must refuse the whole file and not use the part that is still good.
        ASSERT_NE(file, nullptr);
        fputc(0, file);
        fclose(file);
    }
    ProceduralMaterial* second = Cached();
    SubstanceKit::StartRecordingCalls();
    second->RebuildTexturesImmediately();
    const std::vector<SubstanceKit::RecordedCall> calls = SubstanceKit::StopRecordingCalls();
    // Exactly one output fetched, against none in the test above, shows that the refused file led
    // to a computation.
    EXPECT_EQ(Count(calls, "GetOutputTexture"), 1);
    EXPECT_EQ(Pixels(second), generated);
    // Written again, whole.
    EXPECT_TRUE(CheckProceduralCacheFile(path.c_str()));
}
} // namespace SubstanceKitSystemTesting

namespace SubstanceKitSystemTesting
{
TEST_F(SubstanceKitSystemTest, InputsSavedWithoutIdentifiersLearnThemFromThePackageLinkedAlone)
{
    ProceduralMaterial* m = Gradient();
    // With the identifier cleared, only index 0 ties this input to the package.
    // LearnInputIdentifiers links the package alone and writes back UID 7, the UID of the
    // package's first input.
    m->GetInputs()[0].internalIdentifier = 0;
    m->GetInputs()[0].internalIndex = 0;
    m->AwakeFromLoad(kAwakeDefault);
    m->RebuildTexturesImmediately();
    ASSERT_FALSE(m->HasFlag(kProceduralBroken));
    EXPECT_EQ(m->GetInputs()[0].internalIdentifier, 7u);
    EXPECT_EQ(Pixels(m)[7].r, 128);
}

TEST_F(SubstanceKitSystemTest, ARenderersCopySavesItsLinkedDataAndTheNextCopyLinksNothing)
{
    ProceduralMaterial* first = Gradient();
    first->SetFlags(kProceduralReadable | kProceduralClone);
    first->RebuildTexturesImmediately();
    ASSERT_FALSE(first->HasFlag(kProceduralBroken));
    SubstancePackageData* package = first->GetData().packageData;
    // Linked data is stored in the package under the prototype name, so both copies have to be
    // called "Wood" for the second to find it. The flag checked next records that the assembly
    // belongs to the package, so a link using it must not free it.
    ASSERT_TRUE(package->HasLinkedData("Wood"));
    EXPECT_TRUE(first->GetData().linked->assemblyOwnedByPackage);

    ProceduralMaterial* second = Gradient();
    second->SetFlags(kProceduralReadable | kProceduralClone);
    // Gradient gave this material an archive of its own. Pointing it at the first one's package
    // data is what lets it find the saved link.
    second->GetData().SetPackageData(package);
    SubstanceKit::StartRecordingCalls();
    second->RebuildTexturesImmediately();
    const std::vector<SubstanceKit::RecordedCall> calls = SubstanceKit::StopRecordingCalls();
    ASSERT_FALSE(second->HasFlag(kProceduralBroken));
    for (const SubstanceKit::RecordedCall& call : calls)
        EXPECT_NE(call.name, "substanceLinkerHandleLink");
    EXPECT_EQ(Pixels(second), Pixels(first));
}
} // namespace SubstanceKitSystemTesting

namespace SubstanceKitSystemTesting
{
TEST_F(SubstanceKitSystemTest, CompressedOutputsArriveInTheirBlockFormat)
{
    struct Case
    {
        int outputFormat;
        int textureFormat;
    } cases[] = {{2, kTexFormatDXT1}, {0, kTexFormatDXT5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "output format " << c.outputFormat);
        ProceduralMaterial* m = Gradient();
        // A fill of one colour, which a block keeps up to its 5:6:5 steps.
        SubstanceKit::Package package;
        // The fill reads no input, but the package still declares UID 7 because the material's
        // input "Scale" refers to it.
        SubstanceKit::PackageInput scale;
        scale.uid = 7;
        package.inputs.push_back(scale);
        SubstanceKit::PackageOutput fill;
        fill.uid = 100;
        fill.width = 4;
        fill.height = 2;
        fill.formula = SubstanceKit::kFormulaFill;
        fill.parameter[0] = 0.2f;
        fill.parameter[1] = 0.6f;
        fill.parameter[2] = 0.8f;
        fill.parameter[3] = 1.0f;
        package.outputs.push_back(fill);
        const std::vector<uint8_t> bytes = SubstanceKit::WritePackage(package);
        // Replaces the bytes in the package data the material already holds. The texture and then
        // the material are woken again so that the new output format and package are picked up
        // before the rebuild.
        m->GetData().packageData->GetPackageData().assign(bytes.data(), bytes.data() + bytes.size());
        ProceduralTexture* texture = m->GetTextures()[0].Get();
        texture->GetOutputFields().format = c.outputFormat;
        texture->AwakeFromLoad(kAwakeDefault);
        m->AwakeFromLoad(kAwakeDefault);
        m->RebuildTexturesImmediately();
        ASSERT_EQ(texture->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
        EXPECT_EQ(texture->GetDataFormat(), c.textureFormat);
        // The upload's block decoded: (51, 153, 204, 255) everywhere.
        ASSERT_FALSE(Device().GetTextureUploads().empty());
        const RecordedTextureUpload& upload = Device().GetTextureUploads().back();
        EXPECT_EQ(upload.format, c.textureFormat);
        // A 4 x 2 image is stored as a single 4 x 4 block, so there is room for 16 texels,
        // although only the first 8 belong to the image and are checked.
        std::vector<ColorRGBA32> pixels(16);
        ASSERT_TRUE(DecompressTextureData(TextureFormat(c.textureFormat), 4, 2, upload.bytes.data(), 4,
                                          reinterpret_cast<uint32_t*>(pixels.data())));
        for (int i = 0; i < 8; ++i)
        {
            // The tolerance is about one step of the block's colour: 255 / 31 is roughly 8 for the
            // 5-bit red and blue, 255 / 63 roughly 4 for the 6-bit green. Red 0.2 becomes 6 of 31,
            // which decodes to about 49 instead of 51.
            EXPECT_NEAR(pixels[size_t(i)].r, 51, 8) << i;
            EXPECT_NEAR(pixels[size_t(i)].g, 153, 4) << i;
            EXPECT_NEAR(pixels[size_t(i)].b, 204, 8) << i;
            EXPECT_EQ(pixels[size_t(i)].a, 255) << i;
        }
    }
}
TEST_F(SubstanceKitSystemTest, AnOutputAskingForMipmapsUploadsItsWholeChain)
{
    struct Case
    {
        // The field is a level count, except that 0 asks for the full chain. For 4 x 2 that is 3
        // levels, as each side halves but does not go below 1.
        int mipmaps;
        int levels;
    } cases[] = {{1, 1}, {0, 3}, {2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mipmaps " << c.mipmaps);
        ProceduralMaterial* m = Gradient();
        ProceduralTexture* texture = m->GetTextures()[0].Get();
        texture->GetOutputFields().mipmaps = c.mipmaps;
        m->AwakeFromLoad(kAwakeDefault);
        m->RebuildTexturesImmediately();
        ASSERT_EQ(texture->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
        ASSERT_FALSE(Device().GetTextureUploads().empty());
        const RecordedTextureUpload& upload = Device().GetTextureUploads().back();
        EXPECT_EQ(upload.mipCount, c.levels);
        EXPECT_EQ(texture->CountMipmaps(), c.levels);
        // 4 x 2, then 2 x 1, then 1 x 1 of RGBA32.
        const size_t sizes[] = {8 * 4, 2 * 4, 1 * 4};
        // Levels are packed one after another without padding: 32 bytes for one level, 40 for two,
        // 44 for three.
        size_t chain = 0;
        for (int level = 0; level < c.levels; ++level)
            chain += sizes[level];
        ASSERT_EQ(upload.bytes.size(), chain);
        // A readable texture keeps the chain its baked parameters describe,
        // so that uploading the baked pixels again gives the same levels.
        EXPECT_EQ(texture->GetBakedParameters().mipLevels, c.levels);
        EXPECT_EQ(texture->GetBakedData().size(), chain);
        // The bytes are copied because the reference points into the device's list of uploads, and
        // the next upload may move that list's storage.
        const std::vector<uint8_t> uploaded = upload.bytes;
        const size_t uploads = Device().GetTextureUploads().size();
        texture->UploadToGfxDevice();
        ASSERT_EQ(Device().GetTextureUploads().size(), uploads + 1);
        EXPECT_EQ(Device().GetTextureUploads().back().mipCount, c.levels);
        EXPECT_EQ(Device().GetTextureUploads().back().bytes, uploaded);
        // Only the full chain reaches the 1 x 1 level that is examined below.
        if (c.levels != 3)
            continue;
        // The 1 x 1 level is the mean of the 2 x 1 level, itself the mean
        // of each 2 x 2 square of level 0 (each rounded to nearest).
        const uint8_t* last = uploaded.data() + sizes[0] + sizes[1];
        for (int ch = 0; ch < 4; ++ch)
        {
            auto at = [&](int x, int y) { return int(uploaded[size_t(y * 4 + x) * 4 + size_t(ch)]); };
            // Adding half the divisor before the integer division rounds to nearest: a sum of 7
            // gives (7 + 2) / 4 = 2, where plain division gives 1. Rounding happens at each level,
            // so averaging all eight texels at once could differ by one.
            const int left = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4;
            const int right = (at(2, 0) + at(3, 0) + at(2, 1) + at(3, 1) + 2) / 4;
            EXPECT_EQ(last[ch], (left + right + 1) / 2) << "channel " << ch;
        }
        // The gradient varies, so the last level is not a copy of a texel.
        EXPECT_NE(last[0], uploaded[0]);
    }
}
} // namespace SubstanceKitSystemTesting
