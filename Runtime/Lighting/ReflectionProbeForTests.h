#pragma once
// Tests: reflection probes on active game objects with transforms over a
// recording device, with the probe manager in place and the probe services
// a test installs put back afterwards. Everything made is destroyed after
// the test. Main thread.

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <vector>

// Over any fixture that makes objects with Make and destroys them.
template <class Base> class ReflectionProbeFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_SavedServices = GetReflectionProbeServices();
        m_OwnManager = GetReflectionProbeManagerPtr() == nullptr;
        if (m_OwnManager)
            CreateReflectionProbeManager();
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        Manager().DestroyEngineObjectsForTests();
        if (m_OwnManager)
            DestroyReflectionProbeManager();
        SetReflectionProbeServices(m_SavedServices);
        Base::TearDown();
    }

    ReflectionProbeManager& Manager() { return *GetReflectionProbeManagerPtr(); }

    // A reset probe at the position on an active game object; the mode and
    // type set before it is registered; enabled unless asked.
    ReflectionProbe* MakeProbe(const Vector3f& position = Vector3f(0, 0, 0), int mode = ReflectionProbe::kModeBaked,
                               int type = ReflectionProbe::kTypeCube, bool enabled = true)
    {
        Quelt::GameObject* go = Produce<Quelt::GameObject>();
        m_GameObjects.push_back(go);
        Transform* transform = Produce<Transform>();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        ReflectionProbe* probe = Produce<ReflectionProbe>();
        probe->Reset();
        probe->SetType(type);
        probe->SetMode(mode);
        if (!enabled)
            probe->SetEnabled(false);
        go->AddComponentInternal(probe);
        go->Activate();
        return probe;
    }

    Cubemap* MakeCubemap(int size)
    {
        Cubemap* cube = this->template Make<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, -1));
        return cube;
    }

    template <class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    std::vector<Quelt::GameObject*> m_GameObjects;
    ReflectionProbeServices m_SavedServices;
    bool m_OwnManager = false;
};

typedef ReflectionProbeFixture<TextureDeviceTest> ReflectionProbeTestBase;
