#pragma once
// Shadow caster culling: for every shadowed light a camera sees, the scene
// nodes that may throw a shadow into its view. The volume is the camera's
// shadow frustum widened towards the light (its light-facing planes and the
// silhouette edges seen from the light); the nodes are culled against it in
// jobs, one for-each job per light whose fence the record keeps. Records are
// built on the main thread; their lists belong to the camera's CullResults.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Rendering/CullingParameters.h"

class CullResults;
class SharedLightData;

const int kMaxShadowCasterCullPlanes = 10;

// One shadowed visible light.
struct ShadowCasterCullInfo
{
    // The light's index in the camera's active lights.
    int m_LightIndex = -1;
    // Per renderer group, the node indices of the light's casters.
    IndexList m_Casters[kRendererGroupCount];
    CullingParameters m_CullingParameters;
    // The occlusion module's shadow query block (directional lights with
    // occlusion only), else null.
    void* m_OcclusionQuery = nullptr;
    // Negated light direction (directional lights), read by the query.
    Vector3f m_LightDirection;
    JobGroupID m_Fence;
};

// The light-facing planes of the camera's planes (left, right, bottom, top,
// near, far) and the edge planes between a facing and a turned-away one;
// at most 10, in that order. lightVector is the light's direction for a
// directional light, else its position; near and far fractions scale the
// frustum's depth; skipped planes are neither added nor edged from.
int CalculateShadowCasterCullPlanes(bool orthographic, const Plane* cameraPlanes, const Matrix4x4f& clipToWorld,
                                    const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                    int lightType, const Vector3f& lightVector, Plane* outPlanes,
                                    const bool* skipPlanes);

// The vector the planes above take: a directional light's forward axis, or
// the position of another.
Vector3f GetShadowCasterLightVector(const SharedLightData& light);

// Builds the light's culling volume into a copy of the camera's parameters.
void SetupShadowCasterCullingParameters(const CullResults& results, const SharedLightData& light,
                                        ShadowCasterCullInfo& info);

// Schedules the caster culling of records [first, end) of the results.
// The lights' records must point at them already.
void ScheduleShadowCasterCulling(CullResults& results, size_t first, size_t end);
// The directional lights' records, the first count of the results; nothing
// without a count or a scene.
void ScheduleDirectionalShadowCasterCulling(size_t count, CullResults& results);
// The spot and point lights' records [first, end).
void ScheduleLocalShadowCasterCulling(size_t first, size_t end, CullResults& results);
