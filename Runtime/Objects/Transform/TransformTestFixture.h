/*
 * Builds real game objects for the transform tests and logs the hierarchy messages they receive as
 * lines of text. SetUpTestSuite registers TransformRecorder's handlers, Make attaches a recorder
 * to an object, and each message then adds a line to a global list that TakeMessages empties.
 * TearDown destroys what Make created. FakeSceneRoots is in use only after a test installs it with
 * SetISceneRoots.
 */
#pragma once
// For the transform tests: game objects with transforms, a component that
// records the hierarchy messages it receives, and a scene root list.

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/SceneRoots.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Shared by the static handlers, which have no access to the fixture object. SetUp, Make and
// TearDown clear it.
inline std::vector<std::string> gTransformMessages;

// Records "<game object> <message> [mask]"; class 319, registered in TransformTests.cpp.
class TransformRecorder : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(TransformRecorder, Quelt::Component, ClassIDType(319), "TransformRecorder")
    TransformRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

    // A negative mask means the message carries none, so a mask of 0 is still written, as " 0x0".
    // The cast is unchecked: the handlers are registered for this class's ID alone. An example
    // line is "c Changed 0x2B".
    static void Record(Object* receiver, const char* what, int mask = -1)
    {
        std::string line = static_cast<TransformRecorder*>(receiver)->GetGameObject().GetName();
        line += ' ';
        line += what;
        if (mask >= 0)
        {
            char hex[16];
            std::snprintf(hex, sizeof(hex), " 0x%X", unsigned(mask));
            line += hex;
        }
        gTransformMessages.push_back(line);
    }
    static void OnChanged(Object* r, int, MessageData& d) { Record(r, "Changed", d.GetInt()); }
    static void OnParentChanged(Object* r, int, MessageData&) { Record(r, "ParentChanged"); }
    static void OnBeforeParentChanged(Object* r, int, MessageData&) { Record(r, "BeforeParentChanged"); }
    static void OnChildrenChanged(Object* r, int, MessageData&) { Record(r, "ChildrenChanged"); }
    static void OnDimensionsChanged(Object* r, int, MessageData&) { Record(r, "Dimensions"); }
};

// One scene and its root list, answering every scene question.
class FakeSceneRoots : public ISceneRoots
{
public:
    // The address of the list serves as the scene's identity. No QueltScene object lies behind it,
    // so it may be compared and passed on but not read.
    QueltScene* Scene() { return reinterpret_cast<QueltScene*>(&m_Roots); }
    QueltScene* GetActiveScene() override { return m_Active ? Scene() : nullptr; }
    QueltScene* GetSceneIntegratingOnMainThread() override { return nullptr; }
    void AddRootTransform(QueltScene* scene, Transform& t) override
    {
        // Appending keeps the roots in the order they were added, which tests rely on when they
        // look at First()->next.
        m_Roots.PushBack(t.GetSceneRootNode());
        t.GetSceneRootNode().scene = scene;
    }
    bool m_Active = true;
    SceneRootList m_Roots;
};

class TransformFixture : public ::testing::Test
{
protected:
    // The order matters: the message table is started afresh first, the handlers are registered
    // next, and InitializeMessageHandlers comes last, when all of them are in.
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        // A fresh table holding every handler these tests need.
        Quelt::GameObject::InitializeMessageIdentifiers();
        RectTransform::InitializeClass();
        const int id = TransformRecorder::GetClassIDStatic();
        Quelt::GameObject::RegisterMessageHandler(id, kTransformChanged, &TransformRecorder::OnChanged,
                                                  kMessageParameterInt);
        Quelt::GameObject::RegisterMessageHandler(id, kTransformParentChanged, &TransformRecorder::OnParentChanged, 0);
        Quelt::GameObject::RegisterMessageHandler(id, kBeforeTransformParentChanged,
                                                  &TransformRecorder::OnBeforeParentChanged, 0);
        Quelt::GameObject::RegisterMessageHandler(id, kTransformChildrenChanged, &TransformRecorder::OnChildrenChanged,
                                                  0);
        Quelt::GameObject::RegisterMessageHandler(id, kOnRectTransformDimensionsChange,
                                                  &TransformRecorder::OnDimensionsChanged, 0);
        Quelt::GameObject::InitializeMessageHandlers();
    }

    void SetUp() override
    {
        SetISceneRoots(nullptr);
        gTransformMessages.clear();
    }

    // Works on an empty m_Objects too, so a test may call it between rounds to start over.
    void TearDown() override
    {
        SetISceneRoots(nullptr);
        // Unlink everything first so that no destroyed transform is still named.
        for (Quelt::GameObject* go : m_Objects)
            if (Transform* t = go->QueryComponentTransform<Transform>())
            {
                // Writes the links directly instead of calling SetParent, so no messages go out
                // and the order of the objects does not matter.
                t->GetChildrenInternal().clear();
                t->GetParentPtrInternal() = nullptr;
                Transform::UnlinkFromSceneRoots(*t);
            }
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            Quelt::GameObject* go = *it;
            while (go->GetComponentCount() > 0)
            {
                // Taken from the end and detached before being destroyed, so the game object never
                // lists a component that is gone.
                Quelt::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                Quelt::GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            DestroySingleObject(go);
        }
        m_Objects.clear();
        gTransformMessages.clear();
    }

    // Nothing tracks the result. TearDown reaches it only as a game object in m_Objects or a
    // component attached to one.
    template <class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // An active game object with a transform (a rect transform when asked)
    // under parent, optionally with a recorder. Clears the recorded messages.
    template <class T = Transform> T& Make(const char* name, Transform* parent = nullptr, bool recorder = true)
    {
        Quelt::GameObject& go = *Produce<Quelt::GameObject>();
        go.Reset();
        go.SetName(name);
        go.AwakeFromLoad(kAwakeCreatedFromCode);
        T* t = Produce<T>();
        t->Reset();
        go.AddComponentInternal(t);
        // Linked without messages and before the recorder is added, so building a tree is quiet
        // for the new object.
        if (parent)
            t->SetParent(parent, Transform::kSetParentNoMessages);
        if (recorder)
            go.AddComponentInternal(Produce<TransformRecorder>());
        go.Activate();
        m_Objects.push_back(&go);
        // Messages from earlier actions are lost here as well, so take them before making another
        // object.
        gTransformMessages.clear();
        return *t;
    }

    static std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> out;
        // The swap leaves the global list empty, so the next call returns only what was recorded
        // after this one.
        out.swap(gTransformMessages);
        return out;
    }

    // In creation order; TearDown destroys them last to first.
    std::vector<Quelt::GameObject*> m_Objects;
};

inline void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 0.0001f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Same rotation, either sign.
inline void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance = 0.0001f)
{
    // A quaternion and its negation are the same rotation, hence the absolute value. Both must
    // have unit length, or the product is not 1 even for equal rotations. The default tolerance
    // allows about 1.6 degrees of difference, since the product is the cosine of half the angle.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tolerance);
}
