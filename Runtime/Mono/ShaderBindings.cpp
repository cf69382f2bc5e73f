/*
 * Connects the script-side shader classes to the native shader system. The calls turn managed
 * strings into UTF-8, name IDs or keyword indices, turn wrappers into native objects, and pass the
 * rest on. Global properties and keywords all land in one shared pass context, which is created on
 * first need. The variant collection calls work on the native object that Internal_Create binds to
 * the script's wrapper, so that call has to come before the others.
 */
#include "Runtime/Mono/ShaderBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderWarmup.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Textures/Texture.h"

// Init looks the name up by its UTF-8 form and leaves the ID in index. Scripts keep that number
// and hand it back to the SetGlobal calls, where NameFromID wraps it again.
int ScriptingStringToPropertyName(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    ShaderLang::FastPropertyName property;
    property.Init(ICallString(name).AsUTF8().c_str());
    return property.index;
}

namespace ShaderICalls
{
namespace
{
// Returns a reference to the shared context itself, so what the callers set stays visible to later
// calls. Fetching it here on each call means a script may set globals before anything else has
// created the context.
ShaderPassContext& GlobalContext()
{
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
}

// Only the index is filled in; no string is looked up, which is what makes setting a property by
// ID cheaper than by name.
ShaderLang::FastPropertyName NameFromID(int nameID)
{
    ShaderLang::FastPropertyName name;
    name.index = nameID;
    return name;
}

// The lookup creates keywords it does not know, so even disabling a keyword or asking whether it
// is enabled can register a new name.
int Keyword(ScriptingStringPtr name)
{
    return GetOrCreateShaderKeyword(ICallString(name).AsUTF8().c_str());
}
} // namespace

ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    // Without a script mapper the script sees the same null as for a search that cannot be made,
    // rather than an exception.
    if (mapper == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(mapper->FindShader(ICallString(name).AsUTF8()));
}

ScriptingObjectPtr Shader_FindBuiltin(ScriptingStringPtr name)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    // The class ID is passed along with the name, so the request is for a shader and not for
    // another resource of that name.
    return Scripting::ScriptingWrapperFor(
        resources->GetResource(int(ClassID(Shader)), ICallString(name).AsUTF8().c_str()));
}

int Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_set_globalMaximumLOD(int lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}

// The raising cast turns a wrapper without a native shader into a script exception, so
// GetMaximumLOD is not reached through a missing object. The other instance calls of this class
// use the same cast.
int Shader_get_maximumLOD(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Shader>(self).GetMaximumLOD();
}

void Shader_set_maximumLOD(ScriptingObjectPtr self, int lod)
{
    ObjectFromWrapperOrRaise<Shader>(self).SetMaximumLOD(lod);
}

bool Shader_get_isSupported(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Shader>(self).IsSupported();
}

// A shader always has a parsed form, the error shader's at worst; before
// that exists the values are the parser's defaults.
int Shader_get_renderQueue(ScriptingObjectPtr self)
{
    const ShaderLang::RuntimeShader* runtime = ObjectFromWrapperOrRaise<Shader>(self).GetRuntimeShader();
    return runtime != nullptr ? runtime->GetQueue() : 2000;
}

int Shader_get_disableBatching(ScriptingObjectPtr self)
{
    const ShaderLang::RuntimeShader* runtime = ObjectFromWrapperOrRaise<Shader>(self).GetRuntimeShader();
    return runtime != nullptr ? runtime->GetBatchingMode() : 0;
}

int Shader_PropertyToID(ScriptingStringPtr name)
{
    return ScriptingStringToPropertyName(name);
}

void Shader_EnableKeyword(ScriptingStringPtr name)
{
    GlobalContext().keywords.Enable(Keyword(name));
}

void Shader_DisableKeyword(ScriptingStringPtr name)
{
    GlobalContext().keywords.Disable(Keyword(name));
}

bool Shader_IsKeywordEnabled(ScriptingStringPtr name)
{
    return GlobalContext().keywords.IsEnabled(Keyword(name));
}

void Shader_SetGlobalFloat(int nameID, float value)
{
    GlobalContext().properties.SetFloat(NameFromID(nameID), value);
}

// The color arrives by pointer and is stored as a plain vector, r, g, b, a becoming x, y, z, w. No
// color space conversion happens here: (1, 0.5, 0, 1) is stored as those same four numbers.
void Shader_INTERNAL_CALL_SetGlobalColor(int nameID, const ColorRGBAf* color)
{
    GlobalContext().properties.SetVector(NameFromID(nameID), Vector4f(color->r, color->g, color->b, color->a));
}

void Shader_INTERNAL_CALL_SetGlobalMatrix(int nameID, const Matrix4x4f* matrix)
{
    GlobalContext().properties.SetMatrix(NameFromID(nameID), *matrix);
}

void Shader_SetGlobalTexture(int nameID, ScriptingObjectPtr texture)
{
    // The texture is an argument, not the self object, so it goes through the cast that does not
    // raise; a null texture is left for SetTexture to handle.
    GlobalContext().properties.SetTexture(NameFromID(nameID), ObjectFromWrapper<Texture>(texture));
}

void Shader_WarmupAllShaders()
{
    WarmupAllShaders();
}

void Shader_SetGlobalTexGenMode(ScriptingStringPtr, int) {}

void Shader_SetGlobalTextureMatrixName(ScriptingStringPtr, ScriptingStringPtr) {}

} // namespace ShaderICalls

namespace ShaderVariantCollectionICalls
{
namespace
{
// Resolves the wrapper on every call instead of keeping a pointer, so a collection without its
// native object raises in the script.
ShaderVariantCollection& Self(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<ShaderVariantCollection>(self);
}

// Copies the managed strings into native ones in array order. Null elements are left out, so {
// "A", null, "B" } gives two names; duplicates are passed on as they are.
std::vector<QueltStr> Names(ScriptingArrayPtr keywords)
{
    std::vector<QueltStr> names;
    const int64_t count = Scripting::GetArrayLengthSafe(keywords);
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr name =
            reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(keywords, size_t(i)));
        if (name != nullptr)
            names.push_back(scripting_cpp_string_for(name));
    }
    return names;
}
} // namespace

void ShaderVariant_Internal_CheckVariant(ScriptingObjectPtr, int, ScriptingArrayPtr) {}

// Nothing is returned to the script: the link is stored in the wrapper, where Self finds it later.
// The collection is reset before it is bound, so it cannot be reached through the wrapper in an
// uninitialized state, and it is awakened last, when the binding already exists.
void Internal_Create(ScriptingObjectPtr self)
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(ClassID(ShaderVariantCollection), 0, kMemBaseObject, kCreateObjectDefault));
    collection->Reset();
    Scripting::BindWrapperToObject(self, collection);
    collection->AwakeFromLoad(kAwakeCreatedFromCode);
}

int get_shaderCount(ScriptingObjectPtr self)
{
    return Self(self).GetShaderCount();
}

int get_variantCount(ScriptingObjectPtr self)
{
    return Self(self).GetVariantCount();
}

bool AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords)
{
    // Self is resolved in its own statement, so a missing collection raises before the keyword
    // array is converted and any strings are allocated.
    ShaderVariantCollection& collection = Self(self);
    return collection.AddVariant(ObjectFromWrapper<Shader>(shader), passType, KeywordSetFromStrings(Names(keywords)));
}

// A variant is identified by shader, pass type and keyword set. Add, remove and contains build the
// set through the same two steps, Names and KeywordSetFromStrings; if one of them changed its
// conversion, it would no longer find what the others stored.
bool RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = Self(self);
    return collection.RemoveVariant(ObjectFromWrapper<Shader>(shader), passType,
                                    KeywordSetFromStrings(Names(keywords)));
}

bool ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = Self(self);
    return collection.ContainsVariant(ObjectFromWrapper<Shader>(shader), passType,
                                      KeywordSetFromStrings(Names(keywords)));
}

void Clear(ScriptingObjectPtr self)
{
    Self(self).Clear();
}

bool get_isWarmedUp(ScriptingObjectPtr self)
{
    return Self(self).IsWarmedUp();
}

void WarmUp(ScriptingObjectPtr self)
{
    Self(self).WarmUp();
}
} // namespace ShaderVariantCollectionICalls
