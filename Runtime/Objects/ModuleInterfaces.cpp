/*
 * Stores the global pointers through which the core reaches optional modules, and answers two
 * questions next to them: whether a ray segment meets a box, and which pause state applies under a
 * VR device. The accessors are plain loads and stores, without locks or ownership. Both
 * IntersectAny overloads reduce their segment to a centre and half extents and share one overlap
 * loop. GetVRPlayerPauseState reads the device through its accessor and remembers the last pause
 * between calls.
 */
#include "Runtime/Objects/ModuleInterfaces.h"

#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/VRDevice.h"

#include <cmath>
#include <limits>

// Written on the main thread at module setup and clean-up only.
#define QUELT_MODULE_INTERFACE_ACCESSORS(Interface, Getter, Setter)                                                    \
    namespace                                                                                                          \
    {                                                                                                                  \
    Interface* g##Interface = nullptr;                                                                                 \
    }                                                                                                                  \
    Interface* Getter()                                                                                                \
    {                                                                                                                  \
        return g##Interface;                                                                                           \
    }                                                                                                                  \
    void Setter(Interface* instance)                                                                                   \
    {                                                                                                                  \
        g##Interface = instance;                                                                                       \
    }

// A setter replaces the pointer without deleting the former object, so whoever stores an object
// keeps ownership and must store null before destroying it.
QUELT_MODULE_INTERFACE_ACCESSORS(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider,
                                 SetIAnimationStateNetworkProvider)
QUELT_MODULE_INTERFACE_ACCESSORS(IAnimation, GetIAnimation, SetIAnimation)
QUELT_MODULE_INTERFACE_ACCESSORS(IApplication, GetIApplication, SetIApplication)
QUELT_MODULE_INTERFACE_ACCESSORS(IEnlighten, GetIEnlighten, SetIEnlighten)
QUELT_MODULE_INTERFACE_ACCESSORS(IIMGUI, GetIIMGUI, SetIIMGUI)
QUELT_MODULE_INTERFACE_ACCESSORS(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
QUELT_MODULE_INTERFACE_ACCESSORS(IPhysics, GetIPhysics, SetIPhysics)
QUELT_MODULE_INTERFACE_ACCESSORS(ITextRendering, GetITextRendering, SetITextRendering)
QUELT_MODULE_INTERFACE_ACCESSORS(IRaycast, GetRaycastInterface, SetRaycastInterface)
QUELT_MODULE_INTERFACE_ACCESSORS(ITerrainManager, GetITerrainManager, SetITerrainManager)
QUELT_MODULE_INTERFACE_ACCESSORS(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
QUELT_MODULE_INTERFACE_ACCESSORS(IAudio, GetIAudio, SetIAudio)
QUELT_MODULE_INTERFACE_ACCESSORS(IUmbra, GetIUmbra, SetIUmbra)
QUELT_MODULE_INTERFACE_ACCESSORS(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
QUELT_MODULE_INTERFACE_ACCESSORS(INetwork, GetINetwork, SetINetwork)
QUELT_MODULE_INTERFACE_ACCESSORS(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
QUELT_MODULE_INTERFACE_ACCESSORS(IVRDevice, GetIVRDevice, SetIVRDevice)

namespace
{
// Compares the segment's bounding box with each box and stops at the first overlap, so a diagonal
// segment can report a box that it only passes beside. Touching faces count as a hit; a count of
// zero gives false.
bool SegmentBoxTouchesAny(const Vector3f& center, const Vector3f& extent, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        bool overlaps = true;
        for (int axis = 0; axis < 3 && overlaps; ++axis)
            overlaps = std::fabs(center[axis] - box.m_Center[axis]) <= extent[axis] + box.m_Extent[axis];
        if (overlaps)
            return true;
    }
    return false;
}

// A segment from x 3 to x 1 has half -1, but its extent must be 1: a negative value would shrink
// the reach in the overlap test.
Vector3f AbsPerAxis(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The last pause state seen while a VR device was active.
int gVRPlayerPauseState = kPlayerRunning;
} // namespace

bool IRaycast::IntersectAny(const Ray& ray, float distance, AABB* boxes, size_t count)
{
    // From the origin along x, distance 9 gives half 4.5; a box at x 10 with extent 1 is then 5.5
    // away, equal to 4.5 + 1, so it hits. The distance must be finite, as 0 * infinity is NaN and
    // fails the comparison.
    const Vector3f half = ray.m_Direction * distance * 0.5f;
    return SegmentBoxTouchesAny(ray.m_Origin + half, AbsPerAxis(half), boxes, count);
}

bool IRaycast::IntersectAny(const BatchedRaycast& ray, AABB* boxes, size_t count)
{
    const Vector3f delta = ray.end - ray.start;
    const Vector3f half = delta * 0.5f;
    return SegmentBoxTouchesAny(ray.start + half, AbsPerAxis(half), boxes, count);
}

MinMaxAABB IRaycast::ComputeBatchAABB(const dynamic_array<BatchedRaycast>& rays)
{
    // Starts inverted so that the first point sets both corners. An empty batch returns these
    // bounds unchanged.
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (const BatchedRaycast& ray : rays)
    {
        box.Encapsulate(ray.start);
        box.Encapsulate(ray.end);
    }
    return box;
}

PlayerPause GetVRPlayerPauseState(PlayerPause state)
{
    IVRDevice* device = GetIVRDevice();
    // The remembered pause is left untouched here and applies again once stereo rendering resumes.
    if (device == nullptr || !device->IsStereoRenderingActive())
        return state;
    if (device->AllowsPlayerToRun())
    {
        gVRPlayerPauseState = kPlayerRunning;
        return kPlayerRunning;
    }
    // A request to run does not lift a pause by itself: the remembered state holds until the
    // device allows running, which resets it above.
    if (state == kPlayerRunning)
        return PlayerPause(gVRPlayerPauseState);
    gVRPlayerPauseState = state;
    return state;
}
