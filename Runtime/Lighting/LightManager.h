#pragma once
// LightManager: the list of the lights that can light anything (a light is
// in it exactly while enabled and active), in the order they were last
// enabled, and the questions asked of it: the main directional light and the
// lights of a type on a layer. The list head always exists. Main thread.
// Also the reflection probe manager's stand-in until reflection probes are
// built.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class Light;
class Object;

typedef List<ListNode<Light>> LightList;

class LightManager
{
public:
    // Appends the light at the end (unlinking it first when linked).
    static void AddLight(Light& light);
    static void RemoveLight(Light& light);

    LightList& GetAllLights() { return m_Lights; }
    const LightList& GetAllLights() const { return m_Lights; }
    // In list order: type equal, culling mask holding bit (layer & 31).
    std::vector<Light*> GetLightsOfTypeInLayer(int type, int layer) const;
    // The brightest directional light (first of equals), null when none; with
    // onlyRenderable, only one culling would keep.
    Light* FindMainDirectionalLight(bool onlyRenderable = false) const;

    // Kept for the render settings' class set-up; the list outlives them, and
    // clean-up unlinks whatever is left.
    static void InitializeList();
    static void CleanupList();

private:
    LightList m_Lights;
};

LightManager& GetLightManager();
// Never null.
LightManager* GetLightManagerPtr();

// The index of the brightest light that is not render mode 2 (first of
// equals), -1 when none.
int FindBrightestLightIndex(const Light* const* lights, size_t count);
// False for a spot light whose range or angle is under 0.001 and a point
// light whose range is under 1e-8.
bool IsLightValidToRender(const Light& light);
