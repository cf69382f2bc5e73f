#pragma once
// The device vertex declarations (input layouts) of one back-end, keyed by
// the 32-byte channel layout. The back-end makes and destroys the objects
// through the two virtual operations and clears the cache when its device is
// reset or destroyed. Used on the thread that owns the device.

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <map>

// A back-end's input layout object.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;
    // A back-end's cache clears itself in its own destructor, while its
    // destruction operation still exists.
    virtual ~VertexDeclarationCache() {}

    // The declaration of the layout, made on a miss; null when the back-end
    // cannot make one (asked again next time).
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout);
    // Destroys every declaration and leaves the cache empty.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<ChannelLayout, VertexDeclaration*> m_Declarations;
};
