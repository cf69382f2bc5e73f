#pragma once
// Tests' network managers: made through the class registry, as the player
// makes its own, and destroyed with their owner. Main thread.

#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

class ScopedNetworkManager
{
public:
    ScopedNetworkManager()
    {
        EnsureObjectModelForTests();
        m_Manager = static_cast<NetworkManager*>(
            Object::Produce(ClassID(NetworkManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
    }
    ~ScopedNetworkManager() { DestroySingleObject(m_Manager); }
    ScopedNetworkManager(const ScopedNetworkManager&) = delete;
    ScopedNetworkManager& operator=(const ScopedNetworkManager&) = delete;

    NetworkManager& operator*() const { return *m_Manager; }
    NetworkManager* operator->() const { return m_Manager; }
    NetworkManager* get() const { return m_Manager; }

private:
    NetworkManager* m_Manager;
};
