// Scripts making sprites and driving sprite renderers: the checks the
// creation makes, the packing queries' exceptions, script geometry and the
// renderer's properties, each through the managed API.
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Mono/MaterialScriptingForTests.h"
#include "Runtime/ScriptBindings/MeshScriptingForTests.h"
#include "Runtime/ScriptBindings/SpriteBindings.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test calls static methods of the managed class SpriteScripts and compares the text they
// return, so one string covers several properties at once. Textures and sprites made by the
// helpers are handed to Keep.
class SpriteBindingsTest : public MeshScriptingTest
{
protected:
    Texture2D* MakeTexture(int w, int h)
    {
        // Produce gives an object with no image yet. InitTexture must succeed before the texture
        // can back a sprite, so a failure is reported here and not later as a puzzling sprite
        // result.
        Texture2D* texture =
            Keep(static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
        EXPECT_TRUE(texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        return texture;
    }
    static std::string Run(const char* method, const ScriptingArguments& arguments)
    {
        // The exception is caught here so that an unexpected raise fails the check with the script
        // method's name. A null result becomes the text <null>, which still compares as a string.
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("SpriteScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    Sprite* Create(Texture2D* texture, float w, float h)
    {
        // The script method takes the texture and then the rectangle as x, y, width and height.
        // The corner is fixed at 0,0, so tests vary only the size.
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(texture));
        for (float v : {0.0f, 0.0f, w, h})
            arguments.AddFloat(v);
        MonoObject* result = CallTestMethod("SpriteScripts", "Create", arguments);
        return Keep(NativeOf<Sprite>(result));
    }
    static ScriptingArguments With(Object* object)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(object));
        return arguments;
    }
};
} // namespace

TEST_F(SpriteBindingsTest, ACreatedSpriteIsItsQuadWithTextureCoordinates)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = Create(texture, 64, 64);
    ASSERT_NE(sprite, nullptr);
    // At 100 pixels per unit a 64 pixel side is 0.64 units long. With the pivot at its middle,
    // 32,32, the corners lie 0.32 from the origin. The two triangles share the edge between
    // vertices 1 and 2.
    EXPECT_EQ(Run("Summary", With(sprite)),
              "64x64 ppu 100 extent 0.32 pivot 32,32 packed False texture True vertices (-0.32,0.32)(0.32,0.32)"
              "(-0.32,-0.32)(0.32,-0.32) triangles 0 1 2 2 1 3 uv (0,1)(1,1)(0,0)(1,0)");
    EXPECT_EQ(Run("Utility", With(sprite)), "1,1 min 0,0 padding 0");
}

TEST_F(SpriteBindingsTest, CreationRefusesARectanglePastTheTexture)
{
    QUELT_SKIP_SCRIPT_RAISES();
    Texture2D* texture = MakeTexture(64, 32);
    // The first case fills the 64x32 texture exactly and is accepted. The second is one pixel too
    // wide, which shows that the limit is inclusive. The third asks for the other mesh type and
    // still gets a quad.
    const struct
    {
        float w, h;
        int meshType;
        const char* result;
    } cases[] = {
        {64, 32, 0, "4 vertices"},
        {65, 32, 0,
         "System.ArgumentException:Could not create sprite (0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 "
         "texture."},
        {31, 31, 1, "4 vertices"},
    };
    for (const auto& c : cases)
    {
        ScriptingArguments arguments = With(texture);
        arguments.AddFloat(c.w);
        arguments.AddFloat(c.h);
        arguments.AddInt(c.meshType);
        EXPECT_EQ(Run("CreateOrCatch", arguments), c.result) << c.w;
    }
    // A null texture makes no sprite and raises nothing: the script simply sees null.
    ScriptingArguments none;
    none.AddObject(nullptr);
    none.AddFloat(8);
    none.AddFloat(8);
    none.AddInt(0);
    EXPECT_EQ(Run("CreateOrCatch", none), "null");
}

TEST_F(SpriteBindingsTest, PackingQueriesRaiseForSpritesNotPackedThatWay)
{
    QUELT_SKIP_SCRIPT_RAISES();
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = Create(texture, 32, 32);
    // For an unpacked sprite the first two queries raise, while the rectangle queries answer with
    // the sprite's own width, 32, and a zero offset.
    EXPECT_EQ(
        Run("Packing", With(sprite)),
        "QueltEngine.QueltException:Sprite is not packed.|QueltEngine.QueltException:Sprite is not packed.|32|0,0");
    // Setting just the packed bit turns the results round: the mode queries now answer, and the
    // rectangle queries raise because the mode reads as Tight.
    sprite->GetRenderData().settingsRaw |= kSpritePacked;
    EXPECT_EQ(Run("Packing", With(sprite)),
              "Tight|None|QueltEngine.QueltException:Sprite is not rectangle-packed. TextureRect is invalid.|"
              "QueltEngine.QueltException:Sprite is not rectangle-packed. TextureRectOffset is invalid.");
}

TEST_F(SpriteBindingsTest, OverrideGeometryIsForTightSpritesAndChecksWhatItIsGiven)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = Create(texture, 64, 64);
    sprite->SetName("Hero");
    auto overrideWith = [&](int vertices, int indices)
    {
        ScriptingArguments arguments = With(sprite);
        arguments.AddInt(vertices);
        arguments.AddInt(indices);
        return Run("Override", arguments);
    };
    // The refused override leaves the quad's two triangles alone, so the script still counts 6
    // indices.
    EXPECT_EQ(overrideWith(4, 6), "6");
    EXPECT_TRUE(Logged("Not allowed to override geometry on sprite 'Hero'"));
    // With the tight bit set the geometry may be replaced, but 5 indices are not whole triangles,
    // so the count stays 6. Three indices are accepted, and the count drops to 3.
    sprite->GetRenderData().settingsRaw |= kSpriteMeshTight;
    EXPECT_EQ(overrideWith(4, 5), "6");
    EXPECT_TRUE(
        Logged("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."));
    EXPECT_EQ(overrideWith(4, 3), "3");
}

TEST_F(SpriteBindingsTest, TheRendererTakesItsSpriteColourAndFlips)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = Create(texture, 64, 64);
    Quelt::GameObject& go = CreateGameObjectWithComponents("Sprite", "Transform", "SpriteRenderer", nullptr);
    m_Roots.push_back(go.GetInstanceID());
    ScriptingArguments arguments = With(&go);
    arguments.AddObject(Wrapper(sprite));
    // The text before the arrow holds the defaults, and the text after it what the script's
    // assignments read back. Only the X flip is turned on.
    EXPECT_EQ(Run("Renderer", arguments), "True RGBA(1.000, 1.000, 1.000, 1.000) FalseFalse -> True 0.5 TrueFalse");
    SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
    // The native component is read as well, which proves that the values went past the managed
    // wrapper. The blue value does not appear in the returned text.
    EXPECT_EQ(renderer->GetSprite().GetInstanceID(), sprite->GetInstanceID());
    EXPECT_TRUE(renderer->GetFlipX());
    EXPECT_EQ(renderer->GetColor().b, 0.25f);
}

TEST_F(SpriteBindingsTest, NullRenderersAndSpritesRaiseTheNullReference)
{
    QUELT_SKIP_SCRIPT_RAISES();
    Texture2D* texture = MakeTexture(8, 8);
    // The wrapper is kept apart from the sprite because it must outlive it. The Create helper is
    // not used, since it returns the native sprite and passes it to Keep.
    MonoObject* wrapper = nullptr;
    {
        ScriptingArguments arguments = With(texture);
        for (float v : {0.0f, 0.0f, 8.0f, 8.0f})
            arguments.AddFloat(v);
        wrapper = CallTestMethod("SpriteScripts", "Create", arguments);
    }
    ASSERT_NE(wrapper, nullptr);
    // The wrapper object stays valid for managed code, but its native sprite is gone, which is the
    // state the script has to meet.
    DestroySingleObject(NativeOf<Sprite>(wrapper));
    ScriptingArguments arguments;
    // The wrapper is added directly, as no native sprite is left from which With could look it up.
    arguments.AddObject(wrapper);
    EXPECT_EQ(Run("OnNull", arguments), "System.NullReferenceException:|System.NullReferenceException:");
}
