#pragma once
// CullResults: what one camera's culling produced for its render. Culling
// proper joins with the culling issue's scene arrays; until then the results
// only carry whether they are valid and the camera's rendering path.
// Constructed, filled, rendered and destroyed on the main thread.

class CullResults
{
public:
    bool isValid = false;
    int renderPath = -1;
    // Joins the culling jobs; none run yet.
    void WaitForCullingJobs() {}
};
