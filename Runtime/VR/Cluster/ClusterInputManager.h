#pragma once
// Cluster input: named input values that the games of a rendering cluster
// share. ClusterInputManager (class 236, context slot 18) holds the inputs
// the game's settings declare and those scripts add; each entry reads a
// button, an analog channel or a tracker sensor of a VRPN device through the
// device registry (VRPNDeviceRegistry.h), or holds values a script sets
// (custom). The master writes every entry's live values into the cluster
// frame state and slaves read them back, so every node sees the same input.
// Main thread only.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <vector>

class VRPNDeviceRegistry;

enum ClusterInputType
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3,
};

// "button", "axis", "tracker", "custom"; the empty text for any other value.
const char* ClusterInputTypeKeyText(int type);

// Button numbers, analog channels and tracker sensors a device record holds.
constexpr int kClusterInputIndexCount = 32;

class ClusterInput
{
public:
    ClusterInput() = default;
    ClusterInput(const QueltStr& name, const QueltStr& device, const QueltStr& server, int index, int type)
        : m_Name(name), m_DeviceName(device), m_ServerUrl(server), m_Type(type), m_Index(index)
    {
    }

    static const char* GetTypeString() { return "ClusterInput"; }
    static bool MightContainPPtr() { return false; }
    // m_Name, m_DeviceName, m_ServerUrl (each aligned after), m_Index, m_Type.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_DeviceName, "m_DeviceName");
        transfer.Transfer(m_ServerUrl, "m_ServerUrl");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_Type, "m_Type");
    }

    // Builds the device key at the first update (and after an edit), then
    // takes the value of its kind from the registry's record; custom
    // entries keep what scripts set. Without a registry nothing changes.
    void UpdateFromDevice(VRPNDeviceRegistry* registry);
    // Replaces what an edit may change; the key is built again.
    void Edit(const QueltStr& device, const QueltStr& server, int index, int type);

    // The live values in the frame state: button (1 byte), axis, position
    // x, y, z, rotation x, y, z, w (4-byte floats); 33 bytes.
    static constexpr size_t kLiveStateBytes = 33;
    void WriteLiveState(StreamedBinaryWrite<false>& transfer);
    void ReadLiveState(StreamedBinaryRead<false>& transfer);

    QueltStr m_Name;
    QueltStr m_DeviceName;
    QueltStr m_ServerUrl;
    bool m_ButtonValue = false;
    float m_AxisValue = 0.0f;
    Vector3f m_TrackerPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TrackerRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    int32_t m_Type = kClusterInputButton;
    int32_t m_Index = 0;
    QueltStr m_DeviceKey;
    bool m_KeyToBeBuilt = true;
};

class ClusterInputManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ClusterInputManager, GlobalGameManager, ClassID(ClusterInputManager),
                               "ClusterInputManager")
public:
    ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ClusterInputManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The declared entries first, then the added ones; null when no entry
    // has exactly that name.
    ClusterInput* FindInput(const char* name);
    // The console lines and false for a name already declared or added.
    bool AddInput(const QueltStr& name, const QueltStr& device, const QueltStr& server, int index, int type);
    // Only added entries may change; the console lines and false otherwise.
    bool EditInput(const QueltStr& name, const QueltStr& device, const QueltStr& server, int index, int type);
    // Whether the entry's device record has a connected connection; false
    // without a registry, an entry, a built key or a record.
    bool CheckConnectionToServer(const char* name);
    // Every declared entry's device update, then every added one's.
    void UpdateInputs(VRPNDeviceRegistry* registry);

    // The live state of the cluster frame: the declared entries' values,
    // the added entries' count, fields and values. The reader takes a state
    // only when it is whole and its counts fit its bytes; any other is
    // logged, refused and leaves every entry as it was.
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    // As the reader above; whether the state was taken.
    bool ReadTransferState(StreamedBinaryRead<false>& transfer);

    std::vector<ClusterInput>& GetInputs() { return m_Inputs; }
    std::vector<ClusterInput>& GetAddedInputs() { return m_AddedInputs; }

private:
    ClusterInput* FindIn(std::vector<ClusterInput>& inputs, const char* name);

    std::vector<ClusterInput> m_Inputs;
    std::vector<ClusterInput> m_AddedInputs;
};

template <class TransferFunction> void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Inputs, "m_Inputs");
}

// The manager of context slot 18; null before the global managers load or
// when the slot holds another class.
ClusterInputManager* GetClusterInputManagerPtr();
