/*
 * Interns shader tag texts as small integers, and parses render queue names. One map behind one
 * mutex holds the texts; a new text takes the map's size as its id, so ids run without gaps. Every
 * lookup goes through Registry(), which rebuilds a missing map with the built-in texts first.
 * Dropping the map restarts the numbering, so an id obtained earlier for a text that is not built
 * in must not be kept across it. Queue parsing uses none of this state.
 */
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace ShaderLang
{
namespace
{
// Spellings that differ only in case are one key, so the map keeps the first spelling it was
// given.
struct CaseInsensitiveLess
{
    bool operator()(const QueltStr& a, const QueltStr& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

struct TagRegistry
{
    std::map<QueltStr, int, CaseInsensitiveLess> ids;
};

std::mutex g_TagLock;
std::unique_ptr<TagRegistry> g_Tags;

// The position is the id, so the order must match BuiltinShaderTag: LIGHTMODE gets 0,
// SHADOWSUPPORT 11. Two entries equal but for case would shift every later id.
const char* const kBuiltinTags[kBuiltinShaderTagCount] = {
    "LIGHTMODE", "SHADOWCASTER",   "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",     "VertexLMRGBM", "true",
    "QUEUE",     "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT"};

// Called with the lock held.
TagRegistry& Registry()
{
    if (!g_Tags)
    {
        g_Tags.reset(new TagRegistry);
        for (const char* text : kBuiltinTags)
            g_Tags->ids.emplace(text, int(g_Tags->ids.size()));
    }
    return *g_Tags;
}

void InitTagsAtStartUp(void*)
{
    InitShaderTagRegistry();
}
void CleanupTagsAtShutDown(void*)
{
    CleanupShaderTagRegistry();
}
StaticInitCleanupRegistrar gShaderTagRegistration(&InitTagsAtStartUp, &CleanupTagsAtShutDown, 0);
} // namespace

void InitShaderTagRegistry()
{
    std::lock_guard<std::mutex> lock(g_TagLock);
    g_Tags.reset();
    // The mutex is not recursive, so this fills the map directly and must not go through
    // GetShaderTagID.
    Registry();
}

void CleanupShaderTagRegistry()
{
    std::lock_guard<std::mutex> lock(g_TagLock);
    g_Tags.reset();
}

int GetShaderTagID(const char* text)
{
    std::lock_guard<std::mutex> lock(g_TagLock);
    TagRegistry& registry = Registry();
    auto it = registry.ids.find(QueltStr(text));
    if (it != registry.ids.end())
        return it->second;
    int id = int(registry.ids.size());
    registry.ids.emplace(text, id);
    return id;
}

QueltStr GetShaderTagName(int id)
{
    std::lock_guard<std::mutex> lock(g_TagLock);
    // The map is keyed by text, so finding an id is a linear scan. The result is a copy, which
    // stays valid after the lock is released.
    for (const auto& entry : Registry().ids)
    {
        if (entry.second == id)
            return entry.first;
    }
    return "<unknown tag>";
}

void MergeShaderTags(ShaderTagMap& destination, const ShaderTagMap& source)
{
    for (const auto& pair : source)
        destination.insert(pair);
}

bool ParseQueueName(const QueltStr& text, int& queue)
{
    static const struct
    {
        const char* name;
        int queue;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    QueltStr upper = text;
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    for (const auto& entry : kQueues)
    {
        size_t length = std::strlen(entry.name);
        if (upper.size() < length || upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        // strtol takes a sign and skips leading spaces, so "Overlay 5" gives 4005 and
        // "Geometry-20" 1980. With no digits, as in "Transparent+", end stays at rest and the name
        // does not match.
        long offset = std::strtol(rest, &end, 10);
        if (end == rest)
            continue;
        // An offset no queue can hold saturates rather than wraps.
        long long sum = (long long)entry.queue + offset;
        queue = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int(sum);
        return true;
    }
    return false;
}
} // namespace ShaderLang
