#pragma once
// The global tag registry: tag names and values share one numbering, texts
// compared ignoring ASCII letter case, ids in order of first registration.
// Twelve texts are registered first and keep fixed ids. A lock guards the
// registry: materials read on the loading thread intern tags too.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <map>

namespace ShaderLang
{
enum BuiltinShaderTag
{
    kTagLightMode = 0,
    kTagShadowCaster = 1,
    kTagShadowCollector = 2,
    kTagVertex = 3,
    kTagVertexLM = 4,
    kTagVertexLMRGBM = 5,
    kTagTrue = 6,
    kTagQueue = 7,
    kTagRequireOptions = 8,
    kTagForceNoShadowCasting = 9,
    kTagIgnoreProjector = 10,
    kTagShadowSupport = 11,
    kBuiltinShaderTagCount = 12
};

// A subshader's or a pass's tags: tag-name id to tag-value id, ordered.
typedef std::map<int, int> ShaderTagMap;

// The id of a text, registering it when new (the registry is made on first
// use when start-up has not made it).
int GetShaderTagID(const char* text);
inline int GetShaderTagID(const QueltStr& text)
{
    return GetShaderTagID(text.c_str());
}
// The text first registered for the id; "<unknown tag>" for none.
QueltStr GetShaderTagName(int id);

// Start-up and shut-down of the registry.
void InitShaderTagRegistry();
void CleanupShaderTagRegistry();

// The value of a tag in a map; -1 when the map lacks it.
inline int FindShaderTag(const ShaderTagMap& tags, int name)
{
    ShaderTagMap::const_iterator it = tags.find(name);
    return it == tags.end() ? -1 : it->second;
}
// Adds every pair of the source whose key the destination lacks.
void MergeShaderTags(ShaderTagMap& destination, const ShaderTagMap& source);

// Queue names with an optional offset ("Transparent+1" is 3001). False, and
// the queue untouched, when the text names no queue.
bool ParseQueueName(const QueltStr& text, int& queue);
} // namespace ShaderLang
