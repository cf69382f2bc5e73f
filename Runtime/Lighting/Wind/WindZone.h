#pragma once
// WindZone (class 182): directional wind along the zone's forward axis, or
// spherical wind blowing away from its position and fading out at a radius,
// each with a main strength, turbulence and a periodic pulse. Enabled zones on
// active game objects sit in the wind manager's list, the newest at the
// front; consumers ask the manager for the summed wind on a box or walk the
// list. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

enum WindZoneMode
{
    kWindZoneModeDirectional = 0,
    kWindZoneModeSpherical = 1
};

class WindZone;
typedef ListNode<WindZone> WindZoneListNode;

class WindZone : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(WindZone, Behaviour, ClassID(WindZone), "WindZone")
public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    Vector4f ComputeWindForce(const AABB& bounds, float time) const;
    // Tree wind at the box: true with a unit direction (x, y, z) and the
    // strength (w) when the zone reaches it. A spherical zone whose position
    // is the sample point has no direction: false, and it adds nothing.
    bool ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }
    bool IsInWindManager() const { return m_Node.IsInList(); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_WindMain, "m_WindMain");
        transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
        transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
    }

private:
    int m_Mode = kWindZoneModeDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
    WindZoneListNode m_Node;
};

class WindManager
{
public:
    typedef List<WindZoneListNode> ZoneList;
    ZoneList& GetZones() { return m_Zones; }
    // The sum over the zones, newest first, at the time since the scene
    // loaded: x, y, z the force, w the turbulence.
    Vector4f ComputeWindForce(const AABB& bounds);

private:
    ZoneList m_Zones;
};

WindManager& GetWindManager();
