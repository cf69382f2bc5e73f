/*
 * Declares a renderer that is also a strip source: the Renderer overrides record and expire
 * points, while the IStripSource overrides expose them with widths and colours to the shared strip
 * code. Settings are serialized through Transfer, but the ring, its indices and the bounds are
 * runtime state and are not. Setters only store values, which take effect at the next update or
 * draw.
 */
#pragma once
// TrailRenderer (class 96): leaves a fading ribbon behind its moving game
// object. It records the object's world position with the current time
// whenever it moved far enough, drops points older than its lifetime and may
// destroy its game object once it has shrunk away. Points are kept in a ring,
// drawn newest first by the strip machinery. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/LineTrail/LineStrip.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

// Holds the time of recording, not of expiry, so a changed lifetime applies to points already in
// the ring.
struct TrailPoint
{
    Vector3f position;
    float time = 0.0f;
};

// The five colour keys, stored as "Gradient" with "m_Color0" .. "m_Color4".
struct TrailColors
{
    ColorRGBA32 keys[5];
    static const char* GetTypeString() { return "Gradient"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(keys[i], kNames[i]);
    }
};

class TrailRenderer : public Renderer, public IStripSource
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(TrailRenderer, Renderer, ClassID(TrailRenderer), "TrailRenderer")
public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TrailRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnTransformChanged(int flags);
    void Clear();

    float GetTime() const { return m_Time; }
    // A shorter time drops the points that are now too old at the next UpdateRenderer; a longer
    // one can't bring back dropped points.
    void SetTime(float time) { m_Time = time; }
    float GetStartWidth() const { return m_StartWidth; }
    void SetStartWidth(float width) { m_StartWidth = width; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    const ColorRGBA32* GetColors() const { return m_Colors.keys; }
    // Out of range indices are clamped: -3 sets key 0 and 9 sets key 4.
    void SetColor(int index, ColorRGBA32 color) { m_Colors.keys[index < 0 ? 0 : index > 4 ? 4 : index] = color; }

    // Ring inspection.
    int GetPointCount() const { return m_Count; }
    // Counts slots, not live points: expiry lowers m_Count but leaves the size, which falls only
    // in Reset and Clear.
    size_t GetRingSize() const { return m_Points.size(); }
    int GetHead() const { return m_Head; }
    int GetTail() const { return m_Tail; }
    // Takes a raw slot number, so it can return an expired point. Use GetPointFromNewest for
    // ordered access.
    const TrailPoint& GetRingPoint(size_t index) const { return m_Points[index]; }
    // Newest first.
    const TrailPoint& GetPointFromNewest(int i) const;
    bool HasShown() const { return m_HasShown; }
    const MinMaxAABB& GetRecordedBounds() const { return m_Bounds; }

    // IStripSource
    StripRenderState& GetStripState() override { return m_Strip; }
    size_t GetStripPointCount() const override { return size_t(m_Count); }
    void CopyStripPoints(Vector3f* out) const override;
    void GetStripParameters(LineParameters& out) const override;
    // Points are recorded as world positions, so there is no matrix to hand out and the argument
    // is left untouched.
    bool GetStripLocalToWorld(Matrix4x4f&) const override { return false; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Time, "m_Time", kSettingFieldFlag);
        transfer.Transfer(m_StartWidth, "m_StartWidth", kSettingFieldFlag);
        transfer.Transfer(m_EndWidth, "m_EndWidth", kSettingFieldFlag);
        transfer.Transfer(m_Colors, "m_Colors", kSettingFieldFlag);
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        // Loading data with autodestruct off forgets that the trail was seen, so turning it on
        // later waits until two points are alive again.
        if (transfer.IsReading() && !m_Autodestruct)
            m_HasShown = false;
    }

private:
    void RecordPoint(const Vector3f& position, float now);

    // Differs from the 5 that Reset sets: with 0, a point expires at the first update whose time
    // is later than its own.
    float m_Time = 0.0f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    TrailColors m_Colors;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    // While m_Count > 0, m_Tail is the oldest point, m_Head the newest, and m_Head == (m_Tail +
    // m_Count - 1) % size. Size 4, tail 2 and count 3 give head 0.
    dynamic_array<TrailPoint> m_Points;
    int m_Head = 0;
    int m_Tail = 0;
    int m_Count = 0;
    // Set by transform messages and Reset, cleared at the end of UpdateRenderer; without it an
    // update only expires points.
    bool m_Moved = false;
    bool m_HasShown = false;
    // In world space, around the recorded points widened by half the larger width. Expiry doesn't
    // shrink it.
    MinMaxAABB m_Bounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    StripRenderState m_Strip;
};

void ScheduleTrailGeometryJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera);
