#pragma once
// Tests: lights on active game objects with transforms, and textures to use
// as cookies, over a recording device. Everything made is destroyed after
// the test. Main thread.

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <vector>

class LightTestBase : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        // The player's start-up runs the class set-up; tests do it once.
        static const bool initialized = (Light::InitializeClass(), true);
        (void)initialized;
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        TextureDeviceTest::TearDown();
    }

    // A reset light of that type at the position, looking down +z, on an
    // active game object; enabled unless asked.
    Light* MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0), bool enabled = true)
    {
        Quelt::GameObject* go = Produce<Quelt::GameObject>();
        m_GameObjects.push_back(go);
        Transform* transform = Produce<Transform>();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        Light* light = Produce<Light>();
        light->Reset();
        light->SetType(type);
        if (!enabled)
            light->SetEnabled(false);
        go->AddComponentInternal(light);
        go->Activate();
        return light;
    }

    Cubemap* MakeCubemap(int size)
    {
        Cubemap* cube = Make<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, -1));
        return cube;
    }

    template <class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    std::vector<Quelt::GameObject*> m_GameObjects;
};
