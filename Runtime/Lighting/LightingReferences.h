#pragma once
// Stored type names of references to classes the lighting settings hold but
// that are not built into this library (materials, lights, light probes,
// renderers, occlusion portals). The references resolve to whatever object
// the instance ID names; users check the class before use.

struct MaterialReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Material>"; }
};
struct LightReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Light>"; }
};
struct LightProbesReference
{
    static const char* GetPPtrTypeString() { return "PPtr<LightProbes>"; }
};
struct RendererReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Renderer>"; }
};
struct OcclusionPortalReference
{
    static const char* GetPPtrTypeString() { return "PPtr<OcclusionPortal>"; }
};
struct FlareReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Flare>"; }
};
