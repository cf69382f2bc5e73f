/*
 * Keeps one record of input values per key, each fed by its own VRPN remote, and refreshes them
 * from the player loop. The typed getters find or create a record and register a change handler
 * that writes into it. The handlers run from within the remotes' mainloop calls in PollRemotes, so
 * values change only while polling. A single registry is made and destroyed by the functions at
 * the end, which also set and clear the player loop hook.
 */
#include "Runtime/VR/Cluster/VRPNDeviceRegistry.h"

#include "Compat/VRPN/VrpnRemotes.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <algorithm>

namespace
{
VRPNDeviceRegistry* gRegistry = nullptr;

void OnAnalogChange(void* userdata, const vrpn_ANALOGCB& report)
{
    // The cast must name the type whose address Register passed as userdata, as void* carries no
    // type to check.
    VRPNAnalogRecord& record = *static_cast<VRPNAnalogRecord*>(userdata);
    // The count is bounded by both arrays and cannot be negative: a report of -1 channels copies
    // nothing. Channels beyond the report keep their last values.
    const int count = std::min(std::max(report.num_channel, 0), std::min(kClusterInputIndexCount, kVrpnChannelMax));
    for (int i = 0; i < count; ++i)
        record.channels[i] = float(report.channel[i]);
}

void OnButtonChange(void* userdata, const vrpn_BUTTONCB& report)
{
    // Buttons past the record are ignored.
    if (report.button < 0 || report.button >= kClusterInputIndexCount)
        return;
    static_cast<VRPNButtonRecord*>(userdata)->buttons[report.button] = report.state != 0 ? 1 : 0;
}

void OnTrackerChange(void* userdata, const vrpn_TRACKERCB& report)
{
    if (report.sensor < 0 || report.sensor >= kClusterInputIndexCount)
        return;
    // One report covers one sensor; the others keep their last pose.
    VRPNTrackerRecord::Sensor& sensor = static_cast<VRPNTrackerRecord*>(userdata)->sensors[report.sensor];
    for (int i = 0; i < 3; ++i)
        sensor.position[i] = float(report.pos[i]);
    for (int i = 0; i < 4; ++i)
        sensor.rotation[i] = float(report.quat[i]);
}

// A plain function, because the player loop's hook is a bare function pointer with no object to
// call on.
void RegistryFrameHook()
{
    if (gRegistry != nullptr)
        gRegistry->Update();
}

// Ties each record type to its remote class and change handler, so GetRecord can be written once
// for all three.
template <class Record> struct RecordKind;
template <> struct RecordKind<VRPNAnalogRecord>
{
    typedef vrpn_Analog_Remote Remote;
    static void Register(Remote& remote, VRPNAnalogRecord& record)
    {
        remote.register_change_handler(&record, &OnAnalogChange);
    }
};
template <> struct RecordKind<VRPNButtonRecord>
{
    typedef vrpn_Button_Remote Remote;
    static void Register(Remote& remote, VRPNButtonRecord& record)
    {
        remote.register_change_handler(&record, &OnButtonChange);
    }
};
template <> struct RecordKind<VRPNTrackerRecord>
{
    typedef vrpn_Tracker_Remote Remote;
    static void Register(Remote& remote, VRPNTrackerRecord& record)
    {
        // One handler serves all sensors, so OnTrackerChange has to sort the reports by sensor
        // index.
        remote.register_change_handler(&record, &OnTrackerChange, vrpn_Tracker_Remote::kAllSensors);
    }
};
} // namespace

// The record owns its remote. They must go together, because the remote's handler holds a pointer
// to the record.
VRPNDeviceRecord::~VRPNDeviceRecord()
{
    QUELT_DELETE(remote, kMemClusterInput);
}

VRPNDeviceRegistry::~VRPNDeviceRegistry()
{
    for (auto& [key, record] : m_Records)
        QUELT_DELETE(record, kMemClusterInput);
    m_Records.clear();
}

void VRPNDeviceRegistry::Update()
{
    // A slave takes its values from the master's frame state.
    if (const IClusterRenderer* cluster = GetIClusterRenderer())
        if (!cluster->IsMasterOfCluster())
            return;
    // The manager runs before the poll, so values arriving in this poll are seen by UpdateInputs
    // at the next update at the earliest.
    if (ClusterInputManager* manager = GetClusterInputManagerPtr())
        manager->UpdateInputs(this);
    PollRemotes();
}

void VRPNDeviceRegistry::PollRemotes()
{
    for (auto& [key, record] : m_Records)
        if (record->remote != nullptr)
            record->remote->mainloop();
}

// The type passed must be the one that belongs to Record, since the cast of a found record relies
// on that number alone.
template <class Record>
Record* VRPNDeviceRegistry::GetRecord(int type, const QueltStr& key, const QueltStr& device, const QueltStr& server)
{
    auto it = m_Records.find(key);
    // A known key ignores device and server and returns the existing record. If the key is held by
    // another type of device, the answer is null.
    if (it != m_Records.end())
        return it->second->type == type ? static_cast<Record*>(it->second) : nullptr;
    // Without a server an unknown key is only looked up, and no record is made.
    if (server.empty())
        return nullptr;
    typedef typename RecordKind<Record>::Remote Remote;
    Record* record = QUELT_NEW(Record, kMemClusterInput)();
    record->type = type;
    // Device "Tracker0" on server "localhost" becomes "Tracker0@localhost", the form in which VRPN
    // names a device.
    const QueltStr name = device + "@" + server;
    Remote* remote = QUELT_NEW(Remote, kMemClusterInput)(name.c_str());
    record->remote = remote;
    RecordKind<Record>::Register(*remote, *record);
    // From here the map owns the record, and the registry's destructor frees it. Callers must not
    // delete the pointer they get.
    m_Records.emplace(key, record);
    return record;
}

VRPNAnalogRecord* VRPNDeviceRegistry::GetAnalog(const QueltStr& key, const QueltStr& device, const QueltStr& server)
{
    return GetRecord<VRPNAnalogRecord>(kClusterInputAxis, key, device, server);
}

VRPNButtonRecord* VRPNDeviceRegistry::GetButton(const QueltStr& key, const QueltStr& device, const QueltStr& server)
{
    return GetRecord<VRPNButtonRecord>(kClusterInputButton, key, device, server);
}

VRPNTrackerRecord* VRPNDeviceRegistry::GetTracker(const QueltStr& key, const QueltStr& device, const QueltStr& server)
{
    return GetRecord<VRPNTrackerRecord>(kClusterInputTracker, key, device, server);
}

// Never creates a record, unlike the typed getters, and does not check the type; the caller has to
// look at it.
const VRPNDeviceRecord* VRPNDeviceRegistry::FindRecord(const QueltStr& key) const
{
    auto it = m_Records.find(key);
    return it != m_Records.end() ? it->second : nullptr;
}

VRPNDeviceRegistry* GetVRPNDeviceRegistry()
{
    return gRegistry;
}

void CreateVRPNDeviceRegistry()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Does nothing without cluster rendering, and a repeated call keeps the existing registry and
    // its records.
    if (settings == nullptr || !settings->GetHasClusterRendering() || gRegistry != nullptr)
        return;
    gRegistry = QUELT_NEW(VRPNDeviceRegistry, kMemClusterInput)();
    gPlayerLoopCallbacks.ClusterInputUpdate = &RegistryFrameHook;
}

void DestroyVRPNDeviceRegistry()
{
    // The hook is cleared only if it is still this one, so a hook set by other code stays in
    // place. This comes before the delete and also runs when there is no registry.
    if (gPlayerLoopCallbacks.ClusterInputUpdate == &RegistryFrameHook)
        gPlayerLoopCallbacks.ClusterInputUpdate = nullptr;
    if (gRegistry == nullptr)
        return;
    QUELT_DELETE(gRegistry, kMemClusterInput);
    gRegistry = nullptr;
}
