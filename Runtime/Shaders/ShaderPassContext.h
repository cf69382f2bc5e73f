#pragma once
// What rendering hands from pass to pass: the active keyword set and the
// global property sheet. g_SharedPassContext holds the global shader
// properties and keywords; it is made at start-up and written and read on
// the main thread (other threads get copies or flattened blocks).

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext
{
    explicit ShaderPassContext(MemLabelIdentifier label) : properties(label) {}

    // Copies everything but the trailing value.
    void CopyFrom(const ShaderPassContext& other)
    {
        renderLoopValues[0] = other.renderLoopValues[0];
        renderLoopValues[1] = other.renderLoopValues[1];
        keywords = other.keywords;
        properties.CopyFrom(other.properties);
    }

    // The render loops' own use.
    uint32_t renderLoopValues[2] = {0, 0};
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    int32_t trailingValue = 1;
};

extern ShaderPassContext* g_SharedPassContext;

// Makes the shared context on the first call and returns it.
ShaderPassContext& CreateSharedPassContext();
void DestroySharedPassContext();
