#pragma once
// The process-wide registry of VRPN devices that cluster input reads: one
// record per device key ("axisWand", "buttonWand", "trackerHead"), each
// owning its remote and the latest values its change handler stored, made at
// the key's first use and kept until the registry is destroyed. It exists
// only in games built with cluster rendering, from the end of graphics
// initialisation to module clean-up. Main thread only; the remotes are
// polled only from Update.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include <map>

class vrpn_BaseRemote;

struct VRPNDeviceRecord
{
    virtual ~VRPNDeviceRecord();
    int type = kClusterInputButton;
    vrpn_BaseRemote* remote = nullptr;
};

struct VRPNAnalogRecord : VRPNDeviceRecord
{
    float channels[kClusterInputIndexCount] = {};
};

struct VRPNButtonRecord : VRPNDeviceRecord
{
    uint8_t buttons[kClusterInputIndexCount] = {};
};

struct VRPNTrackerRecord : VRPNDeviceRecord
{
    struct Sensor
    {
        float position[3];
        float rotation[4];
    };
    Sensor sensors[kClusterInputIndexCount] = {};
};

class VRPNDeviceRegistry
{
public:
    VRPNDeviceRegistry() = default;
    ~VRPNDeviceRegistry();
    VRPNDeviceRegistry(const VRPNDeviceRegistry&) = delete;
    VRPNDeviceRegistry& operator=(const VRPNDeviceRegistry&) = delete;

    // The frame's work: nothing on a slave of a registered cluster; else
    // the input manager's entries take their records' values, then every
    // remote's main loop runs in key order, so that what devices report
    // reaches the entries at the next frame.
    void Update();
    void PollRemotes();

    // The record under the key, made at first use with a remote of the
    // type for device@server; an existing key keeps its record whatever
    // device and server the caller names. Null for an empty server and for
    // a key whose record is of another type.
    VRPNAnalogRecord* GetAnalog(const QueltStr& key, const QueltStr& device, const QueltStr& server);
    VRPNButtonRecord* GetButton(const QueltStr& key, const QueltStr& device, const QueltStr& server);
    VRPNTrackerRecord* GetTracker(const QueltStr& key, const QueltStr& device, const QueltStr& server);
    // Null when the key has no record.
    const VRPNDeviceRecord* FindRecord(const QueltStr& key) const;
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    template <class Record>
    Record* GetRecord(int type, const QueltStr& key, const QueltStr& device, const QueltStr& server);

    std::map<QueltStr, VRPNDeviceRecord*> m_Records;
};

// Null when the game has none.
VRPNDeviceRegistry* GetVRPNDeviceRegistry();
// Makes the empty registry and sets the frame hook, only when the build
// settings exist and ask for cluster rendering.
void CreateVRPNDeviceRegistry();
// Every remote deleted, every record freed; the frame hook cleared.
void DestroyVRPNDeviceRegistry();
