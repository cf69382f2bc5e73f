/*
 * Lets a test observe the messages a mesh sends to the objects that use it. SetUp routes three
 * mesh messages to RecordMeshMessage, which appends them to the lists of the recorder that
 * received them. NewUser links a recorder to a mesh through its node, and NewMesh and NewUser both
 * enter what they make in m_Objects, from which TearDown destroys it.
 */
#pragma once
// For the mesh tests: the object model with a user class (318) that records
// the mesh messages it receives, and meshes destroyed after each test.

#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class MeshUserRecorder : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(MeshUserRecorder, EditorExtension, ClassIDType(318), "MeshUserRecorder")
public:
    MeshUserRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), node(this) {}
    // The node is part of this object, so it must leave the mesh's user list before its memory
    // goes.
    ~MeshUserRecorder() override { node.RemoveFromList(); }

    MeshUserNode node;
    // "modify", "bounds" or "delete", each with the mesh that sent it.
    std::vector<std::string> messages;
    // Runs parallel to messages; an entry is null when the message carried no parameter of class
    // 43.
    std::vector<Object*> senders;
    std::function<void()> onMessage;
};

inline void RecordMeshMessage(Object* receiver, const char* what, MessageData& data)
{
    auto& user = *static_cast<MeshUserRecorder*>(receiver);
    user.messages.push_back(what);
    user.senders.push_back(data.paramType == 43 ? data.GetObject<Object>() : nullptr);
    // Called last, so the callback finds its own message already recorded.
    if (user.onMessage)
        user.onMessage();
}

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        static bool registered = false;
        // SetUp runs for each test, but the class is registered once per process. The handlers
        // below are registered every time, because TearDown clears them.
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(318), &MeshUserRecorder::RegisterClass, nullptr, nullptr,
                                            nullptr);
            Object::InitializeAllClasses();
        }
        Quelt::InitializeMessageIdentifiers();
        Quelt::RegisterMessageHandler(
            318, kDidModifyMesh, [](Object* o, int, MessageData& d) { RecordMeshMessage(o, "modify", d); }, 0);
        Quelt::RegisterMessageHandler(
            318, kDidModifyBounds, [](Object* o, int, MessageData& d) { RecordMeshMessage(o, "bounds", d); }, 0);
        Quelt::RegisterMessageHandler(
            318, kDidDeleteMesh, [](Object* o, int, MessageData& d) { RecordMeshMessage(o, "delete", d); }, 43);
        Quelt::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // The tests' callbacks capture their locals, gone by now.
        for (Object* object : m_Objects)
            if (object->GetClassID() == 318)
                static_cast<MeshUserRecorder*>(object)->onMessage = nullptr;
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        Quelt::CleanupMessageHandlers();
    }
    template <class T> T* Track(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    Mesh* NewMesh() { return Track(NewFixtureMesh()); }
    MeshUserRecorder& NewUser(Mesh& mesh)
    {
        auto* user =
            static_cast<MeshUserRecorder*>(Object::Produce(ClassIDType(318), 0, kMemBaseObject, kCreateObjectDefault));
        // Users go in at the front and TearDown destroys from the back, so meshes go first while
        // their users can still receive "delete". Mesh A, user U, then mesh B are stored as U, A,
        // B and destroyed as B, A, U.
        m_Objects.insert(m_Objects.begin(), user);
        mesh.AddObjectUser(user->node);
        return *user;
    }

    std::vector<Object*> m_Objects;
};
