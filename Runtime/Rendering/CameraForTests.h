#pragma once
// Tests: cameras on active game objects over a screen of a chosen size and
// number of displays. Main thread.

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"

#include <vector>

class ScreenForTests : public IRenderScreen
{
public:
    int width = 800;
    int height = 600;
    bool stereo = false;
    // Sizes of displays 0, 1, ...
    std::vector<std::pair<int, int>> displays{{800, 600}};
    std::vector<bool> active{true};

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsStereoscopic() const override { return stereo; }
    int GetDisplayCount() const override { return int(displays.size()); }
    bool GetDisplaySize(int index, int& w, int& h) const override
    {
        if (index < 0 || index >= int(displays.size()))
            return false;
        w = displays[size_t(index)].first;
        h = displays[size_t(index)].second;
        return true;
    }
    bool IsDisplayActive(int index) const override
    {
        return index >= 0 && index < int(active.size()) && active[size_t(index)];
    }
};

// Over the plain object fixture, or over one that also makes a device.
template <class Base = ProducedObjectsTestBase> class CameraTestBaseOver : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        SetRenderScreen(&m_Screen);
    }
    void TearDown() override
    {
        // Deactivates the cameras, which leave the render manager.
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        Base::TearDown();
        SetRenderScreen(nullptr);
    }

    // A camera with a transform on an active game object; enabled unless asked.
    Camera* MakeCameraObject(float depth = 0.0f, bool enabled = true)
    {
        // The game object owns its components and destroys them with it.
        Quelt::GameObject* go = Produce<Quelt::GameObject>();
        m_GameObjects.push_back(go);
        Transform* transform = Produce<Transform>();
        go->AddComponentInternal(transform);
        Camera* camera = Produce<Camera>();
        camera->Reset();
        camera->SetDepth(depth);
        if (!enabled)
            camera->SetEnabled(false);
        go->AddComponentInternal(camera);
        go->Activate();
        return camera;
    }

    template <class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    ScreenForTests m_Screen;
    std::vector<Quelt::GameObject*> m_GameObjects;
};

typedef CameraTestBaseOver<> CameraTestBase;
