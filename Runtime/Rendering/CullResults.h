#pragma once
// CullResults: what one camera's culling produced for its render. Culling
// proper joins with the culling issue's scene arrays; until then the results
// carry whether they are valid, the camera's rendering path and the
// replacement shader the render uses. Constructed, filled, rendered and
// destroyed on the main thread.

class Shader;

class CullResults
{
public:
    bool isValid = false;
    int renderPath = -1;
    int cullingFlags = 0;
    // Null without a replacement shader; the tag ID is -1 for none.
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
    // Joins the culling jobs; none run yet.
    void WaitForCullingJobs() {}
};
