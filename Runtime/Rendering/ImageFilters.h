#pragma once
// A camera's chain of image filters (the scripts' image effects): each
// reads the previous image and writes the next one, ping-ponging through
// temporary textures of the render texture pool. Filters run after the
// opaque geometry or at the end of the camera's rendering, ordered by their
// component's place on its game object. The camera prepares the two targets
// at set-up, renders into GetTargetTexture and runs DoRender once per pass.
// Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
class RenderTexture;

// The camera's image-effect record, passed by value.
typedef void ImageFilterCallback(Object* behaviour, Object* source, Object* destination);
struct ImageFilter
{
    Object* behaviour = nullptr;
    ImageFilterCallback* callback = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    void AddImageFilter(const ImageFilter& filter);
    // Removes every entry of the same component and callback.
    void RemoveImageFilter(const ImageFilter& filter);
    bool IsEmpty() const { return m_Filters.empty() && m_OpaqueFilters.empty(); }
    bool HasOpaqueFilters() const { return !m_OpaqueFilters.empty(); }

    void Prepare(bool force, bool hdr, int antiAliasing);
    RenderTexture* GetTargetTexture(bool needsRenderTexture, bool screenComposited) const;
    void DoRender(RenderTexture* finalDestination, bool needsRenderTexture, bool opaquePass, bool screenCompositing,
                  bool hdr);

    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    RenderTexture* GetSecondTarget() const { return m_SecondTarget; }
    // Where the last run's output is.
    RenderTexture* GetResult() const { return m_Result; }
    const dynamic_array<ImageFilter>& GetFilters() const { return m_Filters; }
    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    // Gives both targets back to the pool.
    void ReleaseTargets();

    // The "can't use image filters" message is logged once per process.
    static void ResetSupportWarningForTests();

private:
    dynamic_array<ImageFilter> m_OpaqueFilters;
    dynamic_array<ImageFilter> m_Filters;
    RenderTexture* m_FirstTarget = nullptr;
    RenderTexture* m_SecondTarget = nullptr;
    RenderTexture* m_Result = nullptr;
};
