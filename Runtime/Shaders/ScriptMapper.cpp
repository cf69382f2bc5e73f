/*
 * Keeps a two-way map between shader names and shader references, and answers lookups by name,
 * including names that shaders no longer use. A lookup tries the name as given, then the current
 * name that two fixed tables give for it. FindDependencyShader serves shader texts that name
 * another shader: it searches a recorded list of instance IDs when baked, and otherwise asks the
 * mapper in the manager context and records what it found. Lookups can parse further shaders, so
 * the parser's current shader name is saved and put back around them.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"

#include <algorithm>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(ScriptMapper, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
// Every shader name hides these when it has all of them.
const int kHiddenShaderFlags = 1 | 4 | 8 | 16 | 32;

// Old names whose current name is "Legacy Shaders/" and the same name.
const char* const kLegacyNames[] = {"Diffuse",
                                    "Bumped Specular",
                                    "Bumped Diffuse",
                                    "VertexLit",
                                    "Parallax Specular",
                                    "Parallax Diffuse",
                                    "Specular",
                                    "Diffuse Detail",
                                    "Decal",
                                    "Reflective/Bumped Diffuse",
                                    "Reflective/VertexLit",
                                    "Reflective/Parallax Specular",
                                    "Reflective/Parallax Diffuse",
                                    "Reflective/Specular",
                                    "Reflective/Diffuse",
                                    "Reflective/Bumped VertexLit",
                                    "Reflective/Bumped Specular",
                                    "Reflective/Bumped Unlit",
                                    "Self-Illumin/Bumped Diffuse",
                                    "Self-Illumin/Parallax Specular",
                                    "Self-Illumin/Parallax Diffuse",
                                    "Self-Illumin/Specular",
                                    "Self-Illumin/Diffuse",
                                    "Self-Illumin/Bumped Specular",
                                    "Self-Illumin/VertexLit",
                                    "Transparent/Bumped Diffuse",
                                    "Transparent/VertexLit",
                                    "Transparent/Parallax Specular",
                                    "Transparent/Parallax Diffuse",
                                    "Transparent/Specular",
                                    "Transparent/Diffuse",
                                    "Transparent/Bumped Specular",
                                    "Transparent/Cutout/VertexLit",
                                    "Transparent/Cutout/Soft Edge Unlit",
                                    "Transparent/Cutout/Specular",
                                    "Transparent/Cutout/Diffuse",
                                    "Transparent/Cutout/Bumped Specular",
                                    "Transparent/Cutout/Bumped Diffuse",
                                    "Lightmapped/VertexLit",
                                    "Lightmapped/Diffuse",
                                    "Lightmapped/Specular",
                                    "Lightmapped/Bumped Diffuse",
                                    "Lightmapped/Bumped Specular",
                                    "Diffuse Fast"};
// The loops in LegacyCurrentNames and MapOldShaderName use the literal 44, so a name added here
// without changing them stops the build instead of being passed over.
static_assert(sizeof(kLegacyNames) / sizeof(kLegacyNames[0]) == 44, "44 names move under Legacy Shaders/");

// A pair is written out where the current name is not just the old one behind "Legacy Shaders/".
struct OldShaderName
{
    // Compared as exact text, with case and spaces counting.
    const char* oldName;
    const char* currentName;
};
// The leading space in names such as " Diffuse" is part of the name. Trimming it would break the
// match, since "Diffuse" without the space is found through kLegacyNames instead.
const OldShaderName kRenamed[] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
// The table is walked by range, so no loop depends on 34; the check stops the build when a row is
// added or dropped.
static_assert(sizeof(kRenamed) / sizeof(kRenamed[0]) == 34, "34 pairs of their own");

// "Legacy Shaders/<name>" for each of the 44, made once.
const QueltStr* LegacyCurrentNames()
{
    // Built on the first call and never freed, so the c_str() pointers that MapOldShaderName hands
    // out stay valid for the rest of the run.
    static const auto* names = []
    {
        auto* built = new QueltStr[44];
        for (size_t i = 0; i < 44; ++i)
            built[i] = QueltStr("Legacy Shaders/") + kLegacyNames[i];
        return built;
    }();
    return names;
}
} // namespace

// Maps one step only and does not ask whether a shader of the current name exists. "Diffuse" gives
// "Legacy Shaders/Diffuse", and that name in turn gives null. The caller must not free the result.
const char* MapOldShaderName(const QueltStr& name)
{
    // The index is shared by both arrays: the entry that matches in kLegacyNames has its prefixed
    // form at the same place in LegacyCurrentNames.
    for (size_t i = 0; i < 44; ++i)
        if (name == kLegacyNames[i])
            return LegacyCurrentNames()[i].c_str();
    for (const OldShaderName& pair : kRenamed)
        if (name == pair.oldName)
            return pair.currentName;
    return nullptr;
}

// Walks the entries under one name in the order they were inserted, which a multimap keeps for
// equal keys. Hidden shaders are passed over only when another one can answer: if all are hidden,
// the first that resolves is returned.
Shader* NameToObjectMap::Find(const QueltStr& name) const
{
    Shader* found = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // The map holds references, not live pointers, so an entry may name a destroyed object or
        // one of another class. Such an entry is skipped and the rest still get their turn.
        Shader* shader = ResolveShaderReference(it->second.GetInstanceID());
        if (shader == nullptr)
            continue;
        // The first shader that resolves is taken whatever its flags; a later one replaces it only
        // if not hidden. With flags 0 then 61 the first stays, with 61 then 0 the second wins, and
        // with 0 then 0 the second wins too.
        if (found == nullptr || !shader->TestHideFlag(kHiddenShaderFlags))
            found = shader;
    }
    return found;
}

// Gives the shader exactly one name. Adding it again under a new name drops the old one, and
// adding it again under the same name moves it behind the others that share it.
void NameToObjectMap::Add(const QueltStr& name, PPtr<Shader> shader)
{
    // Needed before the inserts: map::insert leaves an existing key alone, so m_ObjectToName would
    // keep the old name while m_NameToObject gained a second entry.
    Remove(shader);
    m_ObjectToName.insert(std::make_pair(shader, name));
    m_NameToObject.insert(std::make_pair(name, shader));
}

// m_NameToObject is keyed by name, so finding a shader's entries means walking the whole map. The
// cost grows with the number of shaders, and Add pays it too.
bool NameToObjectMap::Remove(PPtr<Shader> shader)
{
    bool changed = false;
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        if (it->second.GetInstanceID() == shader.GetInstanceID())
        {
            // erase returns the next iterator; advancing the erased one would be undefined.
            it = m_NameToObject.erase(it);
            changed = true;
        }
        else
            ++it;
    }
    m_ObjectToName.erase(shader);
    return changed;
}

// Derives m_NameToObject afresh from m_ObjectToName, the one side that is stored. Entries sharing
// a name then follow the order of their references, not the order in which they were added.
void NameToObjectMap::Rebuild()
{
    // A remapping may have changed the keys: restore their order first.
    ObjectToName reordered(m_ObjectToName.begin(), m_ObjectToName.end());
    // The copy was built by inserting each entry under its present key. Searching the old tree
    // after its keys changed in place could miss entries.
    m_ObjectToName.swap(reordered);
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(std::make_pair(entry.second, entry.first));
}

ScriptMapper::ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ScriptMapper::~ScriptMapper() = default;

// The given name goes first, so a shader that really declares an old name wins over the table. For
// "Diffuse" with no such shader, the second lookup is for "Legacy Shaders/Diffuse".
Shader* ScriptMapper::FindShader(const QueltStr& name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    if (const char* current = MapOldShaderName(name))
        return m_Shaders.Find(current);
    return nullptr;
}

void ScriptMapper::AddShader(Shader& shader)
{
    m_Shaders.Add(shader.GetDefinedName(), PPtr<Shader>(&shader));
}

// Takes the name from the caller and does not resolve the reference, so a shader can be listed
// without being loaded.
void ScriptMapper::AddBuiltinShader(const QueltStr& name, PPtr<Shader> shader)
{
    m_Shaders.Add(name, shader);
}

// Null while the context holds no mapper. The cast is unchecked, so the slot must hold a
// ScriptMapper and nothing else.
ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrFromContext(ManagerContext::kScriptMapper));
}

// Requires that the mapper is set. Code that may run without it uses GetScriptMapperPtr and tests
// for null, as FindDependencyShader does.
ScriptMapper& GetScriptMapper()
{
    return *GetScriptMapperPtr();
}

Shader* FindDependencyShader(const QueltStr& name, ShaderLang::ShaderDependencyList* dependencies, bool baked)
{
    // Nested loading may parse other shaders, which set the current name.
    const QueltStr saved = ShaderLang::GetCurrentShaderName();
    Shader* result = nullptr;
    if (baked)
    {
        // A recorded shader may match by the name as given or by its current name, so the text may
        // still use an old one.
        const char* current = MapOldShaderName(name);
        if (dependencies != nullptr)
        {
            for (int id : *dependencies)
            {
                Shader* candidate = ResolveShaderReference(id);
                if (candidate == nullptr)
                    continue;
                // Parsing sets a shader's m_ShaderName from its text, so it comes before the names
                // are compared.
                candidate->EnsureParsed();
                const QueltStr defined = candidate->GetDefinedName();
                if (defined == name || (current != nullptr && defined == current))
                {
                    result = candidate;
                    break;
                }
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        result = mapper->FindShader(name);
    // Restored before the early return, so a failed lookup leaves the outer parse's name intact as
    // well. The EnsureParsed call below saves and restores it by itself.
    ShaderLang::SetCurrentShaderName(saved);

    if (result == nullptr)
        return nullptr;
    result->EnsureParsed();
    // The list grows only outside baked lookups and takes each ID once, so asking for "Diffuse"
    // and then "Legacy Shaders/Diffuse" records a single entry.
    if (!baked && dependencies != nullptr &&
        std::find(dependencies->begin(), dependencies->end(), result->GetInstanceID()) == dependencies->end())
        dependencies->push_back(result->GetInstanceID());
    return result;
}
