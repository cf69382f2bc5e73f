/*
 * Gives terrain tests a fixture with factories for assets, users and textures, and a way to swap
 * the global physics module. SetUp prepares the message tables, a test then calls the factories it
 * needs, and TearDown puts the physics module back and destroys the game objects by ID.
 */
#pragma once
// Tests: terrain data assets and game objects made for one test and
// destroyed after it, a recording texture device, and a physics module
// stand-in whose height fields come from the recording kit. Main thread.

#include "Compat/PhysicsKit/RecordingKit.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <cstdlib>
#include <vector>

// IPhysics whose height fields are the recording kit's.
class RecordingTerrainPhysics : public IPhysics
{
public:
    // The physics object is created on the foundation, so the foundation comes first here and is
    // released last.
    RecordingTerrainPhysics()
    {
        foundation = kit.createFoundation(PhysicsKit::kVersion, allocator, errors);
        physics = kit.createPhysics(PhysicsKit::kVersion, *foundation, PhysicsKit::ToleranceScale());
    }
    ~RecordingTerrainPhysics() override
    {
        physics->release();
        foundation->release();
    }
    // The description arrives untyped and must point to a PhysicsKit::HeightFieldDesc.
    void* CreateHeightField(const void* description) override
    {
        return physics->createHeightField(*static_cast<const PhysicsKit::HeightFieldDesc*>(description));
    }
    struct Allocator : PhysicsKit::AllocatorCallback
    {
        void* allocate(size_t size, const char*, const char*, int) override
        {
            // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become
            // 32 while 16 stay 16.
            return std::aligned_alloc(16, (size + 15) & ~size_t(15));
        }
        void deallocate(void* p) override { std::free(p); }
    } allocator;
    struct Errors : PhysicsKit::ErrorCallback
    {
        void reportError(uint32_t, const char*, const char*, int) override {}
    } errors;
    PhysicsKit::RecordingKit kit;
    PhysicsKit::Foundation* foundation = nullptr;
    PhysicsKit::Physics* physics = nullptr;
};

class TerrainTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Quelt::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // The global pointer must let go of m_Physics before the fixture's members are destroyed.
        SetIPhysics(m_PreviousPhysics);
        // IDs are kept instead of pointers, so an object that the test has already destroyed is
        // looked up as null and skipped.
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        TextureDeviceTest::TearDown();
    }
    // With the defaults, 33 samples span 32 cells over 32 units, which makes a cell one unit wide.
    TerrainData& Data(int resolution = 33, const Vector3f& size = Vector3f(32, 10, 32))
    {
        TerrainData* data = Make<TerrainData>();
        data->GetHeightmap().SetResolution(resolution);
        data->GetHeightmap().SetSize(size);
        return *data;
    }
    Quelt::GameObject& User(const char* name)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_GameObjectIDs.push_back(go.GetInstanceID());
        return go;
    }
    RecordingTerrainPhysics& UsePhysics()
    {
        m_PreviousPhysics = GetIPhysics();
        m_Physics = std::make_unique<RecordingTerrainPhysics>();
        SetIPhysics(m_Physics.get());
        return *m_Physics;
    }
    // A solid w x h RGBA32 texture with mips.
    Texture2D& Solid(int w, int h, ColorRGBA32 color, TextureFormat format = kTexFormatRGBA32)
    {
        Texture2D* texture = MakeTexture(w, h, format, kTextureInitMipMap);
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), color);
        // Fills the top level; the smaller ones are then derived from it.
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->RebuildMipMap();
        return *texture;
    }

    std::vector<int> m_GameObjectIDs;
    std::unique_ptr<RecordingTerrainPhysics> m_Physics;
    IPhysics* m_PreviousPhysics = nullptr;
};
