/*
 * Holds the data of one line and hands it to the strip code through IStripSource. The setters
 * change m_Positions, m_Parameters and m_UseWorldSpace. When vertices are needed, the scheduling
 * asks for the point count, the parameters, the optional matrix and a copy of the points, and
 * leaves its result in m_Strip. Transfer stores the positions, a reduced form of the parameters
 * and the space flag; m_Strip is not part of the stored form.
 */
#pragma once
// LineRenderer (class 120): a polyline drawn as a camera-facing ribbon whose
// width and colour change linearly from the first to the last position, in
// world space or in the game object's space. It owns the positions and their
// bounds; the strip machinery builds and draws the ribbon. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/LineTrail/LineStrip.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class LineRenderer : public Renderer, public IStripSource
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(LineRenderer, Renderer, ClassID(LineRenderer), "LineRenderer")
public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // A negative count logs an error and leaves no positions; positions added by growing are zero.
    // With fewer than two positions the line leaves the scene at the next update.
    void SetVertexCount(int count);
    int GetVertexCount() const { return int(m_Positions.size()); }
    void SetPosition(int index, const Vector3f& position);
    // Positions beyond the current count are not written: five given to a line of three store the
    // first three and log one error.
    void SetPositions(const Vector3f* positions, int length);
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool world);
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    const LineParameters& GetParameters() const { return m_Parameters; }

    // IStripSource
    StripRenderState& GetStripState() override { return m_Strip; }
    size_t GetStripPointCount() const override { return m_Positions.size(); }
    void CopyStripPoints(Vector3f* out) const override;
    // Copies the whole struct. The scheduling then sets worldToCamera and swapRedBlue in that copy
    // and the job sets outputVertices, so m_Parameters itself takes on no per-camera values.
    void GetStripParameters(LineParameters& out) const override { out = m_Parameters; }
    bool GetStripLocalToWorld(Matrix4x4f& out) const override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Positions, "m_Positions", kSettingFieldFlag);
        // Starts from the current values, so a field that a read does not fill keeps what it had.
        // The initialisers must follow the member order of LineParametersStored.
        LineParametersStored stored{m_Parameters.startWidth, m_Parameters.endWidth, m_Parameters.startColor,
                                    m_Parameters.endColor};
        transfer.Transfer(stored, "m_Parameters", kSettingFieldFlag);
        // Copied back field by field, because the other members of LineParameters are not stored
        // and must stay as they are.
        if (transfer.IsReading())
        {
            m_Parameters.startWidth = stored.startWidth;
            m_Parameters.endWidth = stored.endWidth;
            m_Parameters.startColor = stored.startColor;
            m_Parameters.endColor = stored.endColor;
        }
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    }

private:
    // The stored part of the parameters.
    struct LineParametersStored
    {
        float startWidth = 1.0f;
        float endWidth = 1.0f;
        ColorRGBA32 startColor;
        ColorRGBA32 endColor;
        static const char* GetTypeString() { return "LineParameters"; }
        static bool MightContainPPtr() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(startWidth, "startWidth", kSettingFieldFlag);
            transfer.Transfer(endWidth, "endWidth", kSettingFieldFlag);
            transfer.Transfer(startColor, "m_StartColor", kSettingFieldFlag);
            transfer.Transfer(endColor, "m_EndColor", kSettingFieldFlag);
        }
    };

    dynamic_array<Vector3f> m_Positions;
    LineParameters m_Parameters;
    bool m_UseWorldSpace = false;
    StripRenderState m_Strip;
};

// The per-type callback: schedules the jobs of the visible lines.
void ScheduleLineGeometryJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera);
