/*
 * Drives the texture calls from real script code and checks what comes back as text, together with
 * the log, the recorded device calls and the number of live objects. The fixture sets up a
 * recording device, loads the script assemblies and remembers which textures existed beforehand. A
 * test then makes a native texture, passes its wrapper and a command word to the script class
 * TextureScripts, and compares the answer: "ok:" with a value, or the exception's type and
 * message. Several tests change process-wide state such as limits, encoders or the current device,
 * and have to put it back themselves.
 */
#include "Runtime/ScriptBindings/TextureBindings.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/TestAssemblyFolderForTests.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/ScriptBindings/RenderTextureBindings.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageFileEncoding.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
// The texture name is part of the expected text, which is why Readable and MakeCubemap name their
// textures Locked.
const char kNotReadable[] = "QueltEngine.QueltException:Texture 'Locked' is not readable, the texture memory can not "
                            "be accessed from scripts. You can make the texture readable in the Texture Import "
                            "Settings.";

// Script calls on textures over the recording device (render textures up
// to 256 pixels, sparse textures with 4 x 4 tiles), with a scripting
// manager that has the engine and test assemblies loaded. Every texture a
// script made is destroyed before the device goes.
class TextureBindingsTest : public RenderTextureDeviceTest
{
protected:
    // Builds the world in dependency order: device, assemblies, script manager, then the buffer
    // pool. Leaving early, through a skip or a failed load, keeps m_Ready false, and TearDown then
    // does no script-related cleanup.
    void SetUp() override
    {
        RenderTextureDeviceTest::SetUp();
        UseRenderTextureDevice(
            [](GraphicsCaps& c)
            {
                c.hasSparseTextures = 1;
                // With every format reported as supported, a refused format in these tests comes
                // from the rules of the texture kind and not from the device.
                for (bool& f : c.supportsTextureFormat)
                    f = true;
                c.hasStencil = true;
            });
        // A tile of 4 x 4 cuts the 16 x 16 sparse textures used below into four tiles each way, so
        // small indices are enough to fall outside.
        Device().SetSparseTileSize(4, 4);
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        m_Assemblies = std::make_unique<TestAssemblyFolder>("texturescripts");
        MonoManager* manager = Make<MonoManager>();
        ASSERT_TRUE(TestAssemblyFolder::Load(*manager));
        // The pool may already exist in the process. It is made here only when missing, and
        // m_OwnsPool makes sure that TearDown releases no pool it didn't create.
        if (GetRenderBufferManager() == nullptr)
        {
            CreateRenderBufferManager();
            m_OwnsPool = true;
        }
        // Textures alive at this point belong to someone else. They are remembered by instance ID,
        // which can be compared later without touching the object.
        for (Object* texture : LiveTextures())
            m_Before.insert(texture->GetInstanceID());
        m_Ready = true;
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            // The active render texture is cleared first, so nothing destroyed below is still the
            // current target.
            RenderTexture::SetActive(nullptr);
            // The pool is released before the live textures are listed, so the list can't hold
            // anything the release destroyed.
            if (m_OwnsPool)
                ReleaseRenderBufferManager();
            // Destroys what scripts made during the test: textures that were not there before and
            // are not in m_Objects, whose entries are left to the fixture that tracks them. The
            // loop runs over a copied list, so destroying an object doesn't disturb it.
            for (Object* texture : LiveTextures())
                if (m_Before.count(texture->GetInstanceID()) == 0 &&
                    std::find(m_Objects.begin(), m_Objects.end(), texture) == m_Objects.end())
                    DestroySingleObject(texture);
        }
        RenderTextureDeviceTest::TearDown();
        // Dropped last, so the assembly folder is still there while the base teardown runs.
        m_Assemblies.reset();
    }
    static std::vector<Object*> LiveTextures()
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(ClassID(Texture), found, false);
        return std::vector<Object*>(found.begin(), found.end());
    }
    // Counts the live objects of one class; taking it before and after a failed creation shows
    // whether an object was left behind.
    static size_t Live(ClassIDType classID)
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(classID, found, false);
        return found.size();
    }
    static ScriptingObjectPtr Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // Calls a script method that answers with a string. The script side turns exceptions of the
    // tested call into text, so one that escapes to here is a failure of its own. A missing result
    // becomes "<null>", which lets the comparison fail with a readable message instead of reading
    // a null pointer.
    static std::string Text(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("TextureScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    static std::string On(Object* texture, const char* what) { return OnWrapper(Wrapper(texture), what); }
    // Takes the wrapper itself, because a test of a destroyed texture must fetch the wrapper
    // beforehand and has no live object left to ask.
    static std::string OnWrapper(ScriptingObjectPtr wrapper, const char* what)
    {
        ScriptingArguments arguments;
        arguments.AddObject(wrapper);
        arguments.AddString(what);
        return Text("On", arguments);
    }
    // Runs a command that needs no instance; without a texture the script receives a null
    // reference.
    static std::string Static(const char* what, Object* texture = nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddString(what);
        arguments.AddObject(texture != nullptr ? Wrapper(texture) : nullptr);
        return Text("Static", arguments);
    }
    // The meaning of a, b and c depends on the kind: width, height and depth for a Texture3D, the
    // side in a alone for a Cubemap, width and height for the 2D and sparse kinds. Unused ones are
    // passed as 0.
    static std::string Create(const char* kind, int a, int b, int c, int format)
    {
        ScriptingArguments arguments;
        arguments.AddString(kind);
        arguments.AddInt(a);
        arguments.AddInt(b);
        arguments.AddInt(c);
        arguments.AddInt(format);
        return Text("Create", arguments);
    }
    // A texture made by a script, as the engine object behind its wrapper.
    Texture2D* ScriptTexture(int width, int height, TextureFormat format, bool mipmap)
    {
        ScriptingArguments arguments;
        arguments.AddInt(width);
        arguments.AddInt(height);
        arguments.AddInt(format);
        arguments.AddBoolean(mipmap);
        MonoObject* wrapper = CallTestMethod("TextureScripts", "NewTexture2D", arguments);
        // This texture is not added to m_Objects, so the sweep in TearDown is what destroys it.
        return wrapper != nullptr
                   ? static_cast<Texture2D*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)))
                   : nullptr;
    }
    // Makes a native texture with the name that kNotReadable expects. It starts readable; tests
    // that need the opposite switch that off themselves.
    Texture2D* Readable(int width, int height, TextureFormat format = kTexFormatRGBA32, int flags = 0)
    {
        Texture2D* texture = MakeTexture(width, height, format, flags);
        texture->SetName("Locked");
        return texture;
    }
    Cubemap* MakeCubemap(int size)
    {
        Cubemap* cubemap = Make<Cubemap>();
        EXPECT_TRUE(cubemap->InitTexture(size, size, kTexFormatRGBA32, kTextureInitMipMap));
        cubemap->SetName("Locked");
        return cubemap;
    }

    std::unique_ptr<TestAssemblyFolder> m_Assemblies;
    // Instance IDs of the textures that were alive before the test; the teardown sweep leaves them
    // alone.
    std::set<int> m_Before;
    bool m_OwnsPool = false;
    // Set as the last step of SetUp, so true means the whole scripting world is there to be
    // cleaned up.
    bool m_Ready = false;
};

// A command word for the script and the exact text it must answer with.
struct CallCase
{
    const char* call;
    const char* expected;
};
} // namespace

// Every pixel call of an unreadable texture raises the readable exception,
// naming the texture, and changes nothing; the calls the native checks
// itself go on to it.
TEST_F(TextureBindingsTest, UnreadableTexturesRaiseTheReadableExceptionBeforeAnyWork)
{
    // LoadRawShort also has too little data, and EncodeToJPG250 a quality out of range. Both must
    // still give the readable exception, which shows that this check comes before the others.
    const char* raising[] = {"SetPixel",     "GetPixel",    "GetPixelBilinear", "SetPixels", "SetPixels32",
                             "SetBlock32",   "GetPixels",   "GetPixels32",      "Apply",     "ResizeWH",
                             "LoadRawShort", "EncodeToPNG", "EncodeToJPG250",   "ReadPixels"};
    for (const char* call : raising)
    {
        SCOPED_TRACE(call);
        Texture2D* texture = Readable(4, 4);
        texture->SetIsReadable(false);
        LogCapture log;
        EXPECT_EQ(On(texture, call), kNotReadable);
        // An empty log shows that the call stopped before the native code, which logs its own
        // refusals, and the unchanged width shows that ResizeWH did nothing.
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(texture->GetDataWidth(), 4);
    }
    Cubemap* cubemap = MakeCubemap(4);
    cubemap->SetIsReadable(false);
    for (const char* call : {"CubeSetPixel", "CubeGetPixel", "CubeGetPixels", "CubeSetPixels", "CubeApply"})
        EXPECT_EQ(On(cubemap, call), kNotReadable) << call;

    // No readable test here: the raw bytes, the formats and the native's own
    // refusals.
    Texture2D* texture = Readable(4, 4);
    texture->SetIsReadable(false);
    // 4 x 4 pixels of 4 bytes are 64 bytes, returned even though the texture is unreadable.
    EXPECT_EQ(On(texture, "RawData"), "ok:64");
    EXPECT_EQ(On(texture, "format"), "ok:4");
    LogCapture log;
    // Resizing with a format leaves the refusal to the native: a log line and False, where
    // ResizeWH above raises.
    EXPECT_EQ(On(texture, "ResizeFormat"), "ok:False");
    EXPECT_TRUE(log.Contains("Texture is not readable.")) << log.Count();
    EXPECT_EQ(On(cubemap, "CubeSmooth"), "ok:");
}

// The steps share one texture and build on each other, so their order matters.
TEST_F(TextureBindingsTest, PixelsWrittenByAScriptReadBack)
{
    Texture2D* texture = ScriptTexture(4, 4, kTexFormatRGBA32, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(On(texture, "SetPixel"), "ok:");
    // Channels are stored in 8 bits, so a value comes back as a multiple of 1/255: 128/255 is
    // 0.5019608 and 64/255 is 0.2509804.
    EXPECT_EQ(On(texture, "GetPixel"), "ok:1,0.5019608,0.2509804,1");
    EXPECT_EQ(On(texture, "GetPixels"), "ok:4");
    // The whole level, 4 x 4 = 16, where GetPixels just above read a block of 4.
    EXPECT_EQ(On(texture, "GetPixels32"), "ok:16");
    EXPECT_EQ(On(texture, "SetPixels32"), "ok:");
    // The zeros show that SetPixels32 replaced the pixel written at the start.
    EXPECT_EQ(On(texture, "GetPixel"), "ok:0,0,0,0");
    EXPECT_EQ(On(texture, "width") + On(texture, "height"), "ok:4ok:4");
    EXPECT_EQ(On(texture, "texelSize"), "ok:0.25,0.25");
    EXPECT_EQ(On(texture, "filterMode") + On(texture, "wrapMode") + On(texture, "anisoLevel"), "ok:Pointok:Clampok:3");
    EXPECT_EQ(On(texture, "mipMapBias"), "ok:0.5");
    // Has to stay at the end, since the pixel calls raise once the texture is unreadable.
    EXPECT_EQ(On(texture, "ApplyNoLongerReadable"), "ok:");
    EXPECT_FALSE(texture->GetIsReadable());
}

// Block sizes whose area is negative or beyond an int have no array: null,
// with nothing read or logged. The negative one is the case 65536 x -1,
// whose 32-bit product divides back to its height.
TEST_F(TextureBindingsTest, GetPixelsOfAnImpossibleBlockIsNullWithoutTouchingTheTexture)
{
    Texture2D* texture = Readable(4, 4);
    LogCapture log;
    // An overflow check by division alone would pass the negative case: 65536 * -1 is -65536, and
    // dividing by 65536 gives -1 again. The sign therefore needs a check of its own. A zero area
    // is valid and gives an empty array, not null.
    const CallCase cases[] = {
        {"GetPixelsHuge", "ok:null"},
        {"GetPixelsNegative", "ok:null"},
        {"GetPixelsZero", "ok:0"},
    };
    for (const CallCase& c : cases)
        EXPECT_EQ(On(texture, c.call), c.expected) << c.call;
    EXPECT_EQ(log.Count(), 0u);
}

// A block that fits no level of the texture is refused by the native read,
// which logs why; no zeroed array of the block's size is made for it. A
// block that fits the texture but not at its place keeps the zeroed array.
TEST_F(TextureBindingsTest, GetPixelsOfABlockLargerThanTheTextureIsNullAfterTheNativeRefusal)
{
    Texture2D* texture = Readable(4, 4);
    for (const char* call : {"GetPixelsTooWide", "GetPixelsLarge"})
    {
        SCOPED_TRACE(call);
        // A new capture for each call, so the message of the first can't satisfy the check of the
        // second.
        LogCapture log;
        EXPECT_EQ(On(texture, call), "ok:null");
        EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds"));
    }
    LogCapture log;
    // Four colours would fit a 4 x 4 texture, so the array is made before the native refuses the
    // position. The caller gets the array with its zeros, and the log tells why.
    EXPECT_EQ(On(texture, "GetPixelsOutside"), "ok:4");
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds"));
    // A texture that was never initialised has no level that could hold the block, so it takes the
    // null path too.
    Texture2D* empty = Make<Texture2D>();
    EXPECT_EQ(On(empty, "GetPixelsTooWide"), "ok:null");
}

// Bad sizes and levels are logged and not raised: a write then returns normally and a read returns
// null.
TEST_F(TextureBindingsTest, Pixels32BlocksAndLevelsAreCheckedBeforeTheNativeWrite)
{
    // Sides of 4, 2 and 1 make three levels, which is the 3 quoted in the level messages.
    Texture2D* texture = Readable(4, 4, kTexFormatRGBA32, kTextureInitMipMap);
    // The negative case passes 6 colours for -2 x 3. The area is -6, so a test for "fewer colours
    // than the area" would not catch it and the sign has to be checked.
    const struct
    {
        const char* call;
        const char* logged;
    } cases[] = {
        {"SetBlock32Negative", "SetPixels32 failed: array of size 6 cannot contain -2x3 area"},
        {"SetBlock32Short", "SetPixels32 failed: array of size 3 cannot contain 2x2 area"},
        {"SetBlock32Null", "SetPixels32 failed: array of size 0 cannot contain 1x1 area"},
        {"SetBlock32MipMinus1", "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
        {"SetPixels32Mip9", "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
        {"GetPixels32Mip99", "GetPixels32 failed: invalid miplevel, must be between 0 and 3"},
        {"GetPixels32MipMinus1", "GetPixels32 failed: invalid miplevel, must be between 0 and 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        LogCapture log;
        const std::string result = On(texture, c.call);
        // rfind from position 0 can match only at the start, so this asks whether the command
        // begins with GetPixels32. Those commands are reads and give null; the others are writes
        // without a result.
        EXPECT_EQ(result, std::string(c.call).rfind("GetPixels32", 0) == 0 ? "ok:null" : "ok:");
        // Exactly one entry means the native write added no message of its own. The assertion also
        // keeps the next line from indexing an empty list.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text.rfind(c.logged, 0), 0u) << log.Entries()[0].text;
    }
    LogCapture log;
    // The counterpart of the failures above: a valid block goes through without a log entry.
    EXPECT_EQ(On(texture, "SetBlock32"), "ok:");
    EXPECT_EQ(log.Count(), 0u);
}

// 64 x 16 DXT1 at level 3 is 8 x 2, raised to whole 4 x 4 blocks.
TEST_F(TextureBindingsTest, GetPixels32OfACompressedLevelCoversWholeBlocks)
{
    Texture2D* texture = ScriptTexture(64, 16, kTexFormatDXT1, true);
    ASSERT_NE(texture, nullptr);
    // The longer side decides the count: 64, 32, 16, 8, 4, 2, 1 are seven levels.
    EXPECT_EQ(On(texture, "mipmapCount"), "ok:7");
    LogCapture log;
    // The width 64 >> 3 is 8 and the height 16 >> 3 is 2, raised to 4, so 8 x 4 = 32 colours;
    // without the rounding it would be 16.
    EXPECT_EQ(On(texture, "GetPixels32Mip3"), "ok:32");
    EXPECT_EQ(log.Count(), 0u);
}

// An uninitialised texture still answers with a format number, 5, instead of raising. Once it has
// pixels it reports the format it was made with, 3 for RGB24.
TEST_F(TextureBindingsTest, TheReportedFormatFallsBackToTheStoredFormatThenToARGB32)
{
    Texture2D* empty = Make<Texture2D>();
    EXPECT_EQ(On(empty, "format"), "ok:5");
    Texture2D* texture = Readable(4, 4, kTexFormatRGB24);
    EXPECT_EQ(On(texture, "format"), "ok:3");
}

// A creation that fails raises and leaves no object behind, for every kind;
// the cube map and volume paths destroy theirs too.
TEST_F(TextureBindingsTest, AFailedCreationRaisesAndDestroysTheHalfMadeObject)
{
    // Most rows break a single rule and keep the other values valid, so the logged text can be
    // tied to it: 100 and 3 are no powers of two, -1 is no format, and DXT1 is refused for a
    // volume whose 4 x 4 x 4 size is fine.
    const struct
    {
        const char* kind;
        int a, b, c, format;
        ClassIDType classID;
        const char* result;
        const char* logged;
    } cases[] = {
        {"Texture2D", -1, 4, 0, kTexFormatRGBA32, ClassID(Texture2D),
         "QueltEngine.QueltException:Failed to create texture because of invalid parameters.",
         "Texture has out of range width / height"},
        {"Texture2D", 4, 4, 0, -1, ClassID(Texture2D),
         "QueltEngine.QueltException:Failed to create texture because of invalid parameters.",
         "TextureFormat is invalid!"},
        {"Cubemap", 100, 0, 0, kTexFormatRGBA32, ClassID(Cubemap),
         "QueltEngine.QueltException:Failed to create texture because of invalid parameters.",
         "Texture has non-power of two size"},
        {"Texture3D", 3, 4, 4, kTexFormatRGBA32, ClassID(Texture3D),
         "QueltEngine.QueltException:Failed to create texture because of invalid parameters.",
         "Texture3D has non-power of two size"},
        {"Texture3D", 4, 4, 4, kTexFormatDXT1, ClassID(Texture3D),
         "QueltEngine.QueltException:Failed to create texture because of invalid parameters.",
         "Invalid texture format for Texture3D"},
        {"SparseTexture", 0, 4, 0, kTexFormatRGBA32, ClassID(SparseTexture),
         "QueltEngine.QueltException:Failed to create sparse texture because of invalid parameters.",
         "SparseTexture has out of range width / height"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.logged);
        // Counts the class being created, so a half-made object that was left behind would show as
        // one more at the end of the round.
        const size_t before = Live(c.classID);
        LogCapture log;
        EXPECT_EQ(Create(c.kind, c.a, c.b, c.c, c.format), c.result);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(Live(c.classID), before);
    }

    // Valid parameters for the same four kinds, so the failures above can't come from a kind that
    // never works. The text holds width and height; a cube map has the same value for both.
    EXPECT_EQ(Create("Texture2D", 8, 4, 0, kTexFormatRGBA32), "ok:8x4");
    EXPECT_EQ(Create("Cubemap", 16, 0, 0, kTexFormatRGBA32), "ok:16x16");
    EXPECT_EQ(Create("Texture3D", 16, 4, 2, kTexFormatRGBA32), "ok:16x4");
    EXPECT_EQ(Create("SparseTexture", 16, 8, 0, kTexFormatRGBA32), "ok:16x8");
}

TEST_F(TextureBindingsTest, CubemapFacesAndLevels)
{
    Cubemap* cubemap = MakeCubemap(256);
    // Sides from 256 down to 1 are nine levels, numbered 0 to 8.
    EXPECT_EQ(On(cubemap, "CubeMipmapCount"), "ok:9");
    EXPECT_EQ(On(cubemap, "CubeFormat"), "ok:4");
    EXPECT_EQ(On(cubemap, "CubeGetPixels"), "ok:65536");
    // 256 >> 9 is 0, raised to 1.
    EXPECT_EQ(On(cubemap, "CubeGetPixelsMip9"), "ok:1");
    EXPECT_EQ(On(cubemap, "CubeSetPixel"), "ok:");
    EXPECT_EQ(On(cubemap, "CubeGetPixel"), "ok:0.5019608");
    EXPECT_EQ(On(cubemap, "CubeSetPixels"), "ok:");
    LogCapture log;
    // The face number plays no part in the array's size, so face 7 still gives 256 x 256 = 65536
    // colours while the native logs the bad face. The short write below is likewise logged and not
    // raised.
    EXPECT_EQ(On(cubemap, "CubeGetPixelsFace7"), "ok:65536");
    EXPECT_EQ(On(cubemap, "CubeSetPixelsShort"), "ok:");
    EXPECT_TRUE(log.Contains("GetPixels called on an undefined image (valid values are 0 - 5"));
    EXPECT_TRUE(log.Contains("Array size must be at least width*height"));
    EXPECT_EQ(On(cubemap, "CubeApplyNoLongerReadable"), "ok:");
    EXPECT_FALSE(cubemap->GetIsReadable());
}

// Unlike the checks on 2D levels, a bad level here still gives the script an array, and the native
// is the one to complain.
TEST_F(TextureBindingsTest, VolumeLevelsAndBadArraysAreTheNativesToReport)
{
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(16, 4, 1, kTexFormatRGBA32, true));
    EXPECT_EQ(On(volume, "Depth") + On(volume, "Format3D"), "ok:1ok:4");
    // Level 2 of 16 x 4 x 1 is 4 x 1 x 1, since no side goes below 1, which makes 4 colours. Level
    // 0 has 16 * 4 * 1 = 64.
    EXPECT_EQ(On(volume, "Get3DMip2"), "ok:4");
    EXPECT_EQ(On(volume, "Get3D32Mip0"), "ok:64");
    LogCapture log;
    // Far past the last level every side is at its minimum of 1, so one colour is returned.
    // Shifting an int by 40 is undefined in C++, so this size can't come from a plain shift.
    EXPECT_EQ(On(volume, "Get3DMip40"), "ok:1");
    EXPECT_EQ(On(volume, "Set3DNull"), "ok:");
    EXPECT_EQ(On(volume, "Set3D32Short"), "ok:");
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_EQ(On(volume, "Apply3D"), "ok:");
}

TEST_F(TextureBindingsTest, SparseTilesGoToTheDeviceOrAreRefusedByTheNative)
{
    SparseTexture* sparse = Make<SparseTexture>();
    ASSERT_TRUE(sparse->InitTexture(16, 16, kTexFormatRGBA32, 1, false));
    EXPECT_EQ(On(sparse, "Tiles"), "ok:4x4,True");
    // Cleared after the creation, so the counts below cover tile calls and nothing from setting up
    // the texture.
    Device().ClearCalls();
    EXPECT_EQ(On(sparse, "UpdateTileNull"), "ok:");
    // A null array is not refused: the upload still goes to the device.
    EXPECT_EQ(Device().CountCalls("UploadSparseTextureTile"), 1);
    LogCapture log;
    EXPECT_EQ(On(sparse, "UpdateTileOutside"), "ok:");
    EXPECT_EQ(On(sparse, "UpdateTileRawShort"), "ok:");
    EXPECT_EQ(On(sparse, "UnloadTile"), "ok:");
    EXPECT_TRUE(log.Contains("Invalid tile X index for sparse texture tile upload"));
    EXPECT_TRUE(log.Contains("Not enough data passed for sparse texture tile upload"));
    EXPECT_TRUE(log.Contains("Invalid tile Y index for sparse texture tile upload"));
    // Still the one upload from the null array; the three calls after it were refused before
    // reaching the device.
    EXPECT_EQ(Device().CountCalls("UploadSparseTextureTile"), 1);
}

// Short raw data raises; a negative count reads as no bytes, never as a
// huge one.
TEST_F(TextureBindingsTest, ShortRawDataRaisesAndEnoughLoads)
{
    // This texture needs 4 * 4 * 4 = 64 bytes, the amount the short cases stay below.
    Texture2D* texture = Readable(4, 4);
    const char kShort[] = "QueltEngine.QueltException:LoadRawTextureData: not enough data provided (will result in "
                          "overread).";
    EXPECT_EQ(On(texture, "LoadRawShort"), kShort);
    EXPECT_EQ(On(texture, "LoadRawNull"), kShort);
    // Converted to an unsigned size, a negative count would become enormous and pass a "not enough
    // data" test, so it has to be handled before such a conversion.
    EXPECT_EQ(On(texture, "LoadRawPointerNegative"), kShort);
    EXPECT_EQ(On(texture, "LoadRawEnough"), "ok:");
}

TEST_F(TextureBindingsTest, ScreenReadsAndExternalTexturesReachTheDevice)
{
    Texture2D* texture = Readable(4, 4, kTexFormatARGB32);
    EXPECT_EQ(On(texture, "ReadPixels"), "ok:");
    Device().ClearCalls();
    EXPECT_EQ(On(texture, "UpdateExternal"), "ok:");
    const std::vector<std::string> calls = Device().CallTexts("UpdateExternalTextureFromNative");
    ASSERT_EQ(calls.size(), 1u);
    // Compares just the closing argument of the recorded call, so the text before it may vary.
    EXPECT_NE(calls[0].find(", 2)"), std::string::npos) << calls[0];

    // After a downloaded texture refused access, the screen stays closed.
    Readable(2, 2)->SetSecurityPolicyAllowAccess(false);
    // The refusal is process-wide: this is the same texture that read the screen successfully
    // above, and a different one was denied access.
    EXPECT_EQ(On(texture, "ReadPixels"),
              "System.Security.SecurityException:Reading from the screen is not allowed when you have used a "
              "downloaded texture without proper crossdomain.xml authorization");
    // Without the reset, ReadPixels would go on raising in tests that run later in the same
    // process.
    Texture2D::ResetScreenReadAllowedForTests();
}

// The native texture as a pointer, and as an int: its low 32 bits.
TEST_F(TextureBindingsTest, TheNativeTextureIDIsTheLow32BitsOfThePointer)
{
    // Returns a value wider than 32 bits, so that cutting it down changes it. Its low half has the
    // top bit clear, and the int therefore stays positive.
    class NativePointerDevice : public RecordingGfxDevice
    {
    public:
        intptr_t GetNativeTexturePointer(TextureID) override { return intptr_t(0x123456789ALL); }
    };
    Texture2D* texture = Readable(4, 4);
    NativePointerDevice device;
    SetGfxDevice(&device);
    const std::string pointer = On(texture, "nativePtr");
    const std::string id = On(texture, "nativeID");
    // The fixture's device goes back before the comparisons and before the local one leaves scope,
    // so no later call reaches a destroyed device.
    SetGfxDevice(m_Device.get());
    EXPECT_EQ(pointer, "ok:" + std::to_string(0x123456789ALL));
    EXPECT_EQ(id, "ok:" + std::to_string(0x3456789A));
}

TEST_F(TextureBindingsTest, EncodingClampsTheQualityAndFailsToNull)
{
    // Static, so the lambdas below can write it without a capture.
    static int sQuality = -1;
    LogCapture log;
    Texture2D* texture = Readable(4, 4, kTexFormatRGBA32);
    // No encoders are installed yet at this point, which is what makes the encode fail with a log
    // line and null.
    EXPECT_EQ(On(texture, "EncodeToPNG"), "ok:null");
    EXPECT_TRUE(log.Contains("Failed to encode to PNG"));
    SetImageFileEncoders(
        [](const ImageReference&, dynamic_array<uint8_t>& out)
        {
            out.resize_uninitialized(3);
            return true;
        },
        [](const ImageReference&, dynamic_array<uint8_t>& out, int quality)
        {
            sQuality = quality;
            out.resize_uninitialized(5);
            return true;
        });
    EXPECT_EQ(On(texture, "EncodeToPNG"), "ok:3");
    EXPECT_EQ(On(texture, "EncodeToJPG250"), "ok:5");
    // 250 is brought down to 100, and -5 further below is raised to 0; the encoder sees the
    // clamped value.
    EXPECT_EQ(sQuality, 100);
    EXPECT_EQ(On(texture, "EncodeToJPGMinus5"), "ok:5");
    EXPECT_EQ(sQuality, 0);
    // The encoders are process-wide, and the failing encode at the top of this test relies on
    // there being none.
    SetImageFileEncoders(nullptr, nullptr);
}

// Unreadable textures are logged and left out, once each; the rest pack.
TEST_F(TextureBindingsTest, PackingLogsEachUnreadableTextureAndPacksTheRest)
{
    Texture2D* texture = Readable(4, 4);
    texture->SetIsReadable(false);
    LogCapture log;
    EXPECT_EQ(Static("Pack", texture), "ok:3");
    // Counts by the start of the message, adding 0 or 1 for each entry, so other log lines don't
    // disturb the result.
    size_t logged = 0;
    for (const LogCapture::Entry& e : log.Entries())
        logged += e.text.rfind("Texture atlas needs textures to have Readable flag set!", 0) == 0;
    EXPECT_EQ(logged, 2u);
    Texture2D* readable = Readable(16, 8);
    // With one readable input, the size at the end is that of the input itself, 16 x 8.
    EXPECT_EQ(Static("PackRects", readable), "ok:True,True,True,16x8");
}

TEST_F(TextureBindingsTest, ProcessWideTextureSettings)
{
    // The script commands below change these limits for the whole process, so the old values are
    // kept and set again afterwards.
    const int limit = Texture::GetMasterTextureLimit();
    const Texture::AnisotropicFiltering aniso = Texture::GetAnisoLimit();
    EXPECT_EQ(Static("masterTextureLimit"), "ok:2");
    EXPECT_EQ(Static("anisotropicFiltering"), "ok:ForceEnable");
    Texture::SetMasterTextureLimit(limit, false);
    Texture::SetAnisoLimit(aniso);
    // The built-in white texture may be absent in this setup; the script must then get null and
    // not an exception.
    EXPECT_EQ(Static("white"), GetWhiteTexture() == nullptr ? "ok:null" : "ok:4");
}

// The depth bits a script sets become a depth format, read back as bits.
TEST_F(TextureBindingsTest, RenderTextureDepthBitsConvertBothWays)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    // Bits are raised to the next depth that exists: 8 becomes 16 and 17 becomes 24, while a
    // negative number means no depth. The last case also sets up the native check after the loop.
    const CallCase cases[] = {{"Depth8", "ok:16"}, {"Depth17", "ok:24"}, {"DepthMinus1", "ok:0"}};
    for (const CallCase& c : cases)
        EXPECT_EQ(On(texture, c.call), c.expected) << c.call;
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormatNone);
}

// One texture goes through settings, creation, use and release. Later answers depend on earlier
// steps, so a step can't be moved without checking those after it.
TEST_F(TextureBindingsTest, RenderTextureSettingsCreationAndBuffers)
{
    RenderTexture* texture = MakeRenderTexture(0, 256);
    EXPECT_EQ(On(texture, "IsPowerOfTwo"), "ok:True");
    EXPECT_EQ(On(texture, "SetIsPowerOfTwo"), "ok:True");
    EXPECT_EQ(On(texture, "RtSize"), "ok:32x16");
    EXPECT_EQ(On(texture, "IsPowerOfTwo"), "ok:True");
    EXPECT_EQ(On(texture, "RtFormat"), "ok:2");
    EXPECT_EQ(On(texture, "RtVolumeThenFlat"), "ok:False,False");
    EXPECT_EQ(On(texture, "RtCubemap"), "ok:True,False");
    // Set back to 2D by hand, so the steps below don't depend on the dimension the cube map step
    // left.
    texture->SetDimension(kTexDim2D);
    EXPECT_EQ(On(texture, "RtVolumeDepth"), "ok:4");
    EXPECT_EQ(On(texture, "RtRandomWrite"), "ok:True");
    {
        LogCapture log;
        EXPECT_EQ(On(texture, "RtMips"), "ok:True,True");
        EXPECT_TRUE(log.Contains("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    }
    EXPECT_EQ(On(texture, "RtSRGB"), "ok:False");
    {
        LogCapture log;
        // 3 is not an accepted sample count; it is logged and the value stays 1.
        EXPECT_EQ(On(texture, "RtAntiAliasing3"), "ok:1");
        EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    }
    // The 24 bits set here are what the stencil question, the creation and the later Depth8 step
    // build on.
    EXPECT_EQ(On(texture, "Depth17"), "ok:24");
    EXPECT_EQ(On(texture, "RtStencil"), "ok:True");
    EXPECT_EQ(On(texture, "RtCreate"), "ok:True,True");
    // A buffer names its texture by instance ID, so the ID is enough to tell that both buffers
    // belong to this one.
    const std::string id = std::to_string(texture->GetInstanceID());
    EXPECT_EQ(On(texture, "ColorBuffer"), "ok:" + id + ",True");
    EXPECT_EQ(On(texture, "DepthBuffer"), "ok:" + id + ",True");
    EXPECT_EQ(On(texture, "TexelOffset"), "ok:0,0");
    EXPECT_EQ(On(texture, "RtDiscard"), "ok:");
    EXPECT_EQ(On(texture, "RtGlobal"), "ok:");
    {
        LogCapture log;
        // Depth can't change once the texture is created, so the request for 8 bits is logged and
        // the answer is still 24. Before creation the same command gives 16.
        EXPECT_EQ(On(texture, "Depth8"), "ok:24");
        EXPECT_TRUE(log.Contains("Setting depth format of already created render texture is not supported!"));
    }
    EXPECT_EQ(On(texture, "RtRelease"), "ok:False");
    EXPECT_EQ(Static("Active", texture), "ok:same,null");
}

TEST_F(TextureBindingsTest, ScriptMadeAndTemporaryRenderTextures)
{
    EXPECT_EQ(Static("NewRt"), "ok:64x32,24,False");
    EXPECT_EQ(Static("Temporary"), "ok:64x32,24");
    // The temporary texture went back to the pool when the script released it, and waits there as
    // the one free entry.
    EXPECT_EQ(GetRenderBufferManager()->GetFreeCount(), 1u);
    EXPECT_EQ(Static("TemporaryBadAA"), "ok:null");
    EXPECT_EQ(Static("ReleaseTemporaryNull"), "ok:");
    RenderTexture* own = MakeRenderTexture(8, 8);
    LogCapture log;
    // A texture that didn't come from the pool is refused with a log line; releasing null just
    // before is silently accepted.
    EXPECT_EQ(Static("ReleaseTemporaryOther", own), "ok:");
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // Without a texture the answer follows the device's own depth format, so the expected value is
    // worked out from it.
    EXPECT_EQ(Static("StencilNull"), GetGfxDevice().GetDepthFormat() == kDepthFormat24 ? "ok:True" : "ok:False");
    EXPECT_EQ(Static("Enabled"), "ok:True");
}

// A destroyed render texture's buffers are empty instead of raising, and
// the texel offset (no half-texel device) never looks at the texture.
TEST_F(TextureBindingsTest, DestroyedRenderTexturesGiveEmptyBuffersAndAZeroTexelOffset)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ScriptingObjectPtr wrapper = Wrapper(texture);
    // The object is destroyed by hand on the next line, so its pointer must leave m_Objects first
    // or the teardown would meet it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), texture));
    DestroySingleObject(texture);
    EXPECT_EQ(OnWrapper(wrapper, "ColorBuffer"), "ok:0,False");
    EXPECT_EQ(OnWrapper(wrapper, "DepthBuffer"), "ok:0,False");
    EXPECT_EQ(OnWrapper(wrapper, "TexelOffset"), "ok:0,0");
    // The setter does need the texture, so unlike the buffers it raises.
    EXPECT_EQ(OnWrapper(wrapper, "Depth8"), "System.NullReferenceException:");
    // With the half-texel offset switched on, the result depends on the texture's size, and the
    // same call on the destroyed texture now raises.
    GetGraphicsCaps().needsHalfTexelOffset = true;
    EXPECT_EQ(OnWrapper(wrapper, "TexelOffset"), "System.NullReferenceException:");
    RenderTexture* live = MakeRenderTexture(16, 8);
    // Half a texel each way: 0.5 / 16 is 0.03125 and 0.5 / 8 is 0.0625.
    EXPECT_EQ(On(live, "TexelOffset"), "ok:0.03125,0.0625");
    GetGraphicsCaps().needsHalfTexelOffset = false;
}

// Every instance call on a destroyed texture raises the empty
// null-reference exception and makes nothing.
TEST_F(TextureBindingsTest, CallsOnDestroyedTexturesRaiseTheEmptyNullReference)
{
    const struct
    {
        int kind; // 0 2D, 1 cube, 2 volume, 3 sparse, 4 render texture
        // The loop below runs over all eight places, so a group must fill every one; a missing
        // entry would be a null pointer passed on as a command.
        const char* calls[8];
    } groups[] = {
        {0, {"width", "filterMode", "texelSize", "nativePtr", "format", "GetPixels", "LoadImage", "RawData"}},
        {0,
         {"SetPixels32", "SetBlock32", "GetPixels32", "Compress", "ResizeFormat", "UpdateExternal", "EncodeToPNG",
          "mipmapCount"}},
        {1,
         {"CubeFormat", "CubeGetPixels", "CubeSetPixels", "CubeApply", "CubeSmooth", "CubeMipmapCount", "height",
          "wrapMode"}},
        {2, {"Depth", "Format3D", "Get3DMip2", "Get3D32Mip0", "Set3DNull", "Apply3D", "anisoLevel", "mipMapBias"}},
        {3,
         {"Tiles", "UpdateTileNull", "UnloadTile", "UpdateTileRawShort", "width", "nativeID", "filterMode",
          "texelSize"}},
        {4, {"IsPowerOfTwo", "SetIsPowerOfTwo", "RtSize", "RtCreate", "RtRelease", "RtDiscard", "RtGlobal", "RtSRGB"}},
    };
    for (const auto& group : groups)
    {
        for (const char* call : group.calls)
        {
            SCOPED_TRACE(call);
            // A new texture is made for each command, because the round ends with it destroyed.
            Texture* texture = nullptr;
            switch (group.kind)
            {
            case 0:
                texture = Readable(4, 4);
                break;
            case 1:
                texture = MakeCubemap(4);
                break;
            case 2:
                texture = Make<Texture3D>();
                static_cast<Texture3D*>(texture)->InitTexture(4, 4, 4, kTexFormatRGBA32, false);
                break;
            case 3:
                texture = Make<SparseTexture>();
                static_cast<SparseTexture*>(texture)->InitTexture(16, 16, kTexFormatRGBA32, 1, false);
                break;
            default:
                texture = MakeRenderTexture(16, 16);
                break;
            }
            // The wrapper is fetched while the texture is alive; it is the one handle the script
            // call can use afterwards.
            ScriptingObjectPtr wrapper = Wrapper(texture);
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), texture));
            DestroySingleObject(texture);
            // Counted after the destruction, so the number is the same at the end unless the call
            // made a texture.
            const size_t before = LiveTextures().size();
            Device().ClearCalls();
            // Nothing follows the colon because the exception carries an empty message.
            EXPECT_EQ(OnWrapper(wrapper, call), "System.NullReferenceException:");
            EXPECT_EQ(LiveTextures().size(), before);
            EXPECT_EQ(Device().CountCalls("UploadTexture2D") + Device().CountCalls("UploadSparseTextureTile"), 0);
        }
    }
}
