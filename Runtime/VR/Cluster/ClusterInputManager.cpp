/*
 * Finds, adds, edits and updates the input entries and carries their live values between cluster
 * nodes. At an update an entry joins its type and device into a key, asks the registry for that
 * record and copies one button, channel or sensor out of it. The frame state passes the results
 * on, so its writer and its reader must agree on order and sizes byte for byte. The reader fills
 * copies of both lists and swaps them in last.
 */
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Compat/VRPN/VrpnRemotes.h"
#include "Runtime/VR/Cluster/VRPNDeviceRegistry.h"

#include <cstring>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ClusterInputManager)

const char* ClusterInputTypeKeyText(int type)
{
    switch (type)
    {
    case kClusterInputButton:
        return "button";
    case kClusterInputAxis:
        return "axis";
    case kClusterInputTracker:
        return "tracker";
    case kClusterInputCustom:
        return "custom";
    default:
        return "";
    }
}

namespace
{
bool IndexInRecord(int index)
{
    return index >= 0 && index < kClusterInputIndexCount;
}

// The smallest added entry in a frame state: three empty strings (their
// lengths), index, type and the live values.
constexpr uint64_t kMinimumAddedInputBytes = 3 * 4 + 4 + 4 + ClusterInput::kLiveStateBytes;
} // namespace

void ClusterInput::UpdateFromDevice(VRPNDeviceRegistry* registry)
{
    // The type is part of the key because "buttonWand" and "axisWand" are different records of one
    // device name. The server is not, so entries of one type and device share a record even when
    // their servers differ.
    if (m_KeyToBeBuilt)
    {
        m_DeviceKey = ClusterInputTypeKeyText(m_Type);
        m_DeviceKey += m_DeviceName;
        m_KeyToBeBuilt = false;
    }
    if (registry == nullptr)
        return;
    // An index past the record reads as the default value, never beyond it.
    const bool inRecord = IndexInRecord(m_Index);
    switch (m_Type)
    {
    case kClusterInputButton:
    {
        // With no record or an index outside 0 to 31 the button reads as up instead of keeping its
        // last state; any non-zero state counts as down.
        const VRPNButtonRecord* record = registry->GetButton(m_DeviceKey, m_DeviceName, m_ServerUrl);
        m_ButtonValue = record != nullptr && inRecord && record->buttons[m_Index] != 0;
        break;
    }
    case kClusterInputAxis:
    {
        const VRPNAnalogRecord* record = registry->GetAnalog(m_DeviceKey, m_DeviceName, m_ServerUrl);
        m_AxisValue = record != nullptr && inRecord ? record->channels[m_Index] : 0.0f;
        break;
    }
    case kClusterInputTracker:
    {
        const VRPNTrackerRecord* record = registry->GetTracker(m_DeviceKey, m_DeviceName, m_ServerUrl);
        if (record != nullptr && inRecord)
        {
            const VRPNTrackerRecord::Sensor& sensor = record->sensors[m_Index];
            m_TrackerPosition = Vector3f(sensor.position[0], sensor.position[1], sensor.position[2]);
            m_TrackerRotation =
                Quaternionf(sensor.rotation[0], sensor.rotation[1], sensor.rotation[2], sensor.rotation[3]);
        }
        else
        {
            m_TrackerPosition = Vector3f(0.0f, 0.0f, 0.0f);
            m_TrackerRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        }
        break;
    }
    default:
        // Custom entries hold what scripts set; unknown types read nothing.
        break;
    }
}

void ClusterInput::Edit(const QueltStr& device, const QueltStr& server, int index, int type)
{
    m_DeviceName = device;
    m_ServerUrl = server;
    m_Index = index;
    m_Type = type;
    // A key made for the old type or device would read another record.
    m_KeyToBeBuilt = true;
}

// One byte and eight floats, 1 + 8 * 4 = 33, without padding. A value added here must go into
// ReadLiveState at the same place and into kLiveStateBytes, which the size checks use.
void ClusterInput::WriteLiveState(StreamedBinaryWrite<false>& transfer)
{
    uint8_t button = m_ButtonValue ? 1 : 0;
    transfer.TransferBasicData(button);
    transfer.TransferBasicData(m_AxisValue);
    transfer.TransferBasicData(m_TrackerPosition.x);
    transfer.TransferBasicData(m_TrackerPosition.y);
    transfer.TransferBasicData(m_TrackerPosition.z);
    transfer.TransferBasicData(m_TrackerRotation.x);
    transfer.TransferBasicData(m_TrackerRotation.y);
    transfer.TransferBasicData(m_TrackerRotation.z);
    transfer.TransferBasicData(m_TrackerRotation.w);
}

void ClusterInput::ReadLiveState(StreamedBinaryRead<false>& transfer)
{
    uint8_t button = 0;
    transfer.TransferBasicData(button);
    m_ButtonValue = button != 0;
    transfer.TransferBasicData(m_AxisValue);
    transfer.TransferBasicData(m_TrackerPosition.x);
    transfer.TransferBasicData(m_TrackerPosition.y);
    transfer.TransferBasicData(m_TrackerPosition.z);
    transfer.TransferBasicData(m_TrackerRotation.x);
    transfer.TransferBasicData(m_TrackerRotation.y);
    transfer.TransferBasicData(m_TrackerRotation.z);
    transfer.TransferBasicData(m_TrackerRotation.w);
}

ClusterInputManager::ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

ClusterInputManager::~ClusterInputManager() = default;

// Matches whole names, case included. Comparing lengths first keeps "fire" from matching "fire2"
// and memcmp inside both texts. The first of equal names wins; the name must not be null, as
// strlen reads it.
ClusterInput* ClusterInputManager::FindIn(std::vector<ClusterInput>& inputs, const char* name)
{
    const size_t length = std::strlen(name);
    for (ClusterInput& input : inputs)
        if (input.m_Name.size() == length && std::memcmp(input.m_Name.data(), name, length) == 0)
            return &input;
    return nullptr;
}

// The pointer leads into a list's own storage. Adding an entry or taking a frame state can move
// that storage, so find the entry again rather than keep the pointer.
ClusterInput* ClusterInputManager::FindInput(const char* name)
{
    if (ClusterInput* input = FindIn(m_Inputs, name))
        return input;
    return FindIn(m_AddedInputs, name);
}

bool ClusterInputManager::AddInput(const QueltStr& name, const QueltStr& device, const QueltStr& server, int index,
                                   int type)
{
    if (FindIn(m_Inputs, name.c_str()) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project "
                       "Settings > Cluster Input.\n",
                       name.c_str());
        return false;
    }
    if (FindIn(m_AddedInputs, name.c_str()) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit "
                       "added input.\n",
                       name.c_str());
        return false;
    }
    // The entry starts with default values and no key. It is not stored with the settings, as
    // Transfer passes m_Inputs alone.
    m_AddedInputs.emplace_back(name, device, server, index, type);
    return true;
}

bool ClusterInputManager::EditInput(const QueltStr& name, const QueltStr& device, const QueltStr& server, int index,
                                    int type)
{
    if (FindIn(m_Inputs, name.c_str()) != nullptr)
    {
        printf_console("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project "
                       "Settings > Cluster Input.\n",
                       name.c_str());
        return false;
    }
    if (ClusterInput* input = FindIn(m_AddedInputs, name.c_str()))
    {
        // Until the next update builds the new key, m_DeviceKey still names the old record.
        input->Edit(device, server, index, type);
        return true;
    }
    printf_console("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n",
                   name.c_str());
    return false;
}

bool ClusterInputManager::CheckConnectionToServer(const char* name)
{
    VRPNDeviceRegistry* registry = GetVRPNDeviceRegistry();
    if (registry == nullptr)
        return false;
    const ClusterInput* input = FindInput(name);
    if (input == nullptr)
        return false;
    // Goes by the key of the last update, not by the device name, so an entry not yet updated
    // finds no record. The answer is about the shared record, whose server may be another entry's.
    const VRPNDeviceRecord* record = registry->FindRecord(input->m_DeviceKey);
    if (record == nullptr || record->remote == nullptr)
        return false;
    vrpn_Connection* connection = record->remote->connectionPtr();
    return connection != nullptr && connection->connected();
}

void ClusterInputManager::UpdateInputs(VRPNDeviceRegistry* registry)
{
    // The order counts when entries share a key: the record belongs to the first one that asks, so
    // declared entries come before added ones.
    for (ClusterInput& input : m_Inputs)
        input.UpdateFromDevice(registry);
    for (ClusterInput& input : m_AddedInputs)
        input.UpdateFromDevice(registry);
}

void ClusterInputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    // Declared entries go out as bare values without count or names, so both nodes must declare
    // the same entries in the same order. Added entries send their fields too. All fields come
    // before all values, which leaves the values as one block of count * 33 bytes to check in one
    // step.
    for (ClusterInput& input : m_Inputs)
        input.WriteLiveState(transfer);
    int32_t count = int32_t(m_AddedInputs.size());
    transfer.TransferBasicData(count);
    for (ClusterInput& input : m_AddedInputs)
        input.Transfer(transfer);
    for (ClusterInput& input : m_AddedInputs)
        input.WriteLiveState(transfer);
}

void ClusterInputManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    ReadTransferState(transfer);
}

bool ClusterInputManager::ReadTransferState(StreamedBinaryRead<false>& transfer)
{
    // A peer's count decides nothing about our sizes before it is checked
    // against the bytes it came with; the state is read into copies and
    // taken only when whole.
    CachedReader& cache = transfer.GetCachedReader();
    const char* fault = nullptr;
    // Starting from the present lists keeps what the stream does not carry: the declared entries'
    // names and devices, and the keys already built.
    std::vector<ClusterInput> declared = m_Inputs;
    std::vector<ClusterInput> added = m_AddedInputs;
    int32_t count = 0;
    if (!cache.CheckAvailable(uint64_t(declared.size()) * ClusterInput::kLiveStateBytes))
        fault = "the stream ends inside the declared inputs";
    else
    {
        for (ClusterInput& input : declared)
            input.ReadLiveState(transfer);
        if (!cache.CheckAvailable(sizeof(count)))
            fault = "the stream ends before the added inputs";
    }
    if (fault == nullptr)
    {
        transfer.TransferBasicData(count);
        // Bounds the resize below. An added entry takes at least 12 + 8 + 33 = 53 bytes, so with
        // 130 bytes left a count of 2 passes (106) and 3 is refused (159).
        if (count < 0 || uint64_t(count) * kMinimumAddedInputBytes > cache.GetRemainingBytes())
            fault = "more added inputs than its bytes can hold";
    }
    if (fault == nullptr)
    {
        // Entries are matched by place, not by name: surplus ones drop off the end, new ones start
        // with their key to be built.
        added.resize(size_t(count));
        for (ClusterInput& input : added)
        {
            // Kept because Transfer overwrites both. The key is made of type and device alone, so
            // it still fits when just the name, server or index changed.
            const QueltStr device = input.m_DeviceName;
            const int32_t type = input.m_Type;
            input.Transfer(transfer);
            if (cache.IsOutOfBounds())
                break;
            if (input.m_DeviceName != device || input.m_Type != type)
                input.m_KeyToBeBuilt = true;
        }
        if (cache.IsOutOfBounds())
            fault = "the stream ends inside the added inputs";
        else if (!cache.CheckAvailable(uint64_t(count) * ClusterInput::kLiveStateBytes))
            fault = "the stream ends inside the added inputs' values";
    }
    if (fault != nullptr)
    {
        // What follows in the frame can not be found any more.
        transfer.MarkBlockUnreadable();
        ErrorString(Format("Cluster input state refused: %s.", fault).c_str());
        return false;
    }
    for (ClusterInput& input : added)
        input.ReadLiveState(transfer);
    // Both lists change together, after the last read. The old entries are freed on return, and
    // pointers from FindInput end with them.
    m_Inputs.swap(declared);
    m_AddedInputs.swap(added);
    return true;
}

ClusterInputManager* GetClusterInputManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kClusterInputManager);
    if (manager == nullptr || !manager->IsDerivedFrom(ClusterInputManager::GetClassIDStatic()))
        return nullptr;
    return static_cast<ClusterInputManager*>(manager);
}
