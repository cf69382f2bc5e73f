/*
 * Turns a shader asset's text into the runtime form that drawing uses, and manages that form's
 * lifetime. Loading or setting a text marks it for parsing; ParseScript builds the form, and a
 * shader whose text fails falls back to one default form shared by all and taken from the error
 * shader. The shared form is deleted only in CleanupDefaultShader, so code that drops a form must
 * first tell a shader's own from the shared one. Pointers into a form, such as the cached shadow
 * caster pass and materials' recorded passes, must be dropped or refreshed when it changes.
 * Sub-program data arrives compressed, is checked once on arrival and is freed after the parse.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderConversion.h"
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"

#include <cstdio>
#include <cstring>
#include <vector>

QUELT_REGISTER_CORE_CLASS(Shader, &Shader::InitializeClass, nullptr, &Shader::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Shader)

using ShaderLang::RuntimeShader;

namespace
{
// Null until GetErrorShader first succeeds, and again after CleanupDefaultShader. Shaders that
// hold it do not own it.
RuntimeShader* s_DefaultRuntimeShader = nullptr;
bool s_GlobalsInitialized = false;
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
BuiltinShaderLookup s_BuiltinLookup = nullptr;
// Instance IDs, so that a shader destroyed before the end of the frame is
// skipped rather than touched.
std::vector<int> s_PendingSetToDefault;
// Processed before s_PendingSetToDefault, to which it can add.
std::vector<int> s_PendingRevalidation;

// Sets the global LOD limit to the largest int, once. The constructor calls this for each shader
// made while no default form exists, and the flag keeps those calls from undoing a limit set in
// between.
void InitializeShaderGlobals()
{
    if (s_GlobalsInitialized)
        return;
    ShaderLang::SetGlobalMaximumShaderLOD(2147483647);
    s_GlobalsInitialized = true;
}

// The dynamic_cast gives null for an object of another class, so callers have just one null test
// to make.
Shader* ResolveShader(int instanceID)
{
    return dynamic_cast<Shader*>(Object::IDToPointer(instanceID));
}

// The shader asset's side of what the shader language runtime asks.
class ShaderAssetServicesOfShaders final : public ShaderLang::ShaderAssetServices
{
public:
    // outFound depends on the asset alone, so a caller can tell a missing shader from one found
    // without a runtime form.
    RuntimeShader* FindShader(const QueltStr& name, ShaderLang::ShaderDependencyList* dependencies, bool baked,
                              ShaderErrorList*, bool& outFound) override
    {
        Shader* shader = FindDependencyShader(name, dependencies, baked);
        outFound = shader != nullptr;
        return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    }
    bool GetSubProgramData(const Shader* asset, int index, const uint8_t*& outBegin, const uint8_t*& outEnd) override
    {
        size_t size = 0;
        if (asset == nullptr || !asset->GetSubProgramData(index, outBegin, size))
        {
            // Both ends are cleared on failure, so the caller sees an empty range and not a stale
            // one.
            outBegin = outEnd = nullptr;
            return false;
        }
        outEnd = outBegin + size;
        return true;
    }
    QueltStr GetShaderName(const Shader* asset) override
    {
        if (asset == nullptr)
            return "<unknown shader>";
        const char* name = asset->GetNameString().c_str();
        // An asset without a name is reported under the name of the shader text now being parsed.
        return name[0] != '\0' ? QueltStr(name) : QueltStr(ShaderLang::GetCurrentShaderName());
    }
    int GetInstanceID(const Shader* asset) override { return asset != nullptr ? asset->GetInstanceID() : 0; }
    bool IsPersistent(const Shader* asset) override { return asset != nullptr && asset->IsPersistent(); }
    // Does not load anything: null until Shader::GetErrorShader has set the default form.
    const RuntimeShader* GetErrorShader() override { return Shader::GetDefaultRuntimeShader(); }
    void AddPendingRevalidation(const void* owner) override
    {
        // The cast back from void is unchecked, so owner must be the Shader pointer itself, as
        // ParseScript passes it to the conversion.
        Shader::AddPendingRevalidation(static_cast<const Shader*>(owner));
    }
    void AddPendingSetToDefault(const void* owner) override
    {
        Shader::AddPendingSetToDefault(static_cast<const Shader*>(owner));
    }
};
ShaderAssetServicesOfShaders s_Services;
} // namespace

// Returns the lookup it replaces, so that a caller can put it back. With a null lookup, the
// builtin shader getters return only what they have already cached.
BuiltinShaderLookup SetBuiltinShaderLookup(BuiltinShaderLookup lookup)
{
    BuiltinShaderLookup previous = s_BuiltinLookup;
    s_BuiltinLookup = lookup;
    return previous;
}

void Shader::InitializeClass()
{
    ShaderLang::SetShaderAssetServices(&s_Services);
}

void Shader::CleanupClass()
{
    CleanupDefaultShader();
    ShaderLang::SetShaderAssetServices(nullptr);
    s_PendingSetToDefault.clear();
    s_PendingRevalidation.clear();
}

// A new shader starts on the shared default form, if there is one, until its own text is parsed.
Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    if (s_DefaultRuntimeShader == nullptr)
        InitializeShaderGlobals();
    m_RuntimeShader = s_DefaultRuntimeShader;
    // A loading thread must not touch the shared default form.
    if (mode != kCreateObjectFromNonMainThread && s_DefaultRuntimeShader != nullptr)
    {
        s_DefaultRuntimeShader->PostLoad();
        m_ShadowCasterPass =
            FindShadowCasterPass(s_DefaultRuntimeShader, ShaderLang::kPassShadowCaster, m_ShadowCasterPassIndex);
    }
}

// The static pointers to the error and clear shaders are not references the object system clears,
// so they are reset here.
Shader::~Shader()
{
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    ReleaseOwnRuntimeShader();
}

// Deletes the form only if it is this shader's own; a shared one is just let go. Either way the
// shader is left with no form, so the caller must set another or let it be parsed again.
void Shader::ReleaseOwnRuntimeShader()
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader != s_DefaultRuntimeShader)
    {
        // Done before the delete, since the recorded channels point into the form.
        ClearScriptingSetPassChannelsOf(*this);
        // Materials key their recordings by pass address: a later pass at
        // the same address must not replay this one's.
        Quelt::Material::ResetAllMaterialsCachedPasses();
        QUELT_DELETE(m_RuntimeShader, kMemShader);
    }
    m_RuntimeShader = nullptr;
}

void Shader::MainThreadCleanup()
{
    // ReleaseOwnRuntimeShader clears these only when it deletes an own form; this call covers a
    // shader on the shared form or with none.
    ClearScriptingSetPassChannelsOf(*this);
    ReleaseOwnRuntimeShader();
    Super::MainThreadCleanup();
}

// Only marks the shader for parsing and lets go of the shared form; the parse waits for
// AwakeFromLoad. If no default form exists yet, both pointers are null and the test holds as well.
void Shader::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (m_RuntimeShader == s_DefaultRuntimeShader)
    {
        m_NeedsParsing = true;
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A shader made in code gets its text through SetScript; until then
    // there is nothing to parse.
    if (mode == kAwakeCreatedFromCode && GetScript().empty() && !m_NeedsParsing)
        return;
    // Parses when the flag is set or when the shader has no runtime form.
    ParseIfNeeded();
}

// Parses only to test the text and read its name, and converts nothing. The present runtime form
// stays in use, and the flag makes the next ParseIfNeeded or EnsureParsed build one from the new
// text. A text that does not parse leaves the name empty.
bool Shader::SetScriptForStorage(const QueltStr& text)
{
    AssignText(text);
    ShaderErrorList errors;
    ParsedShader* parsed = ParseShaderText(text.data(), text.size(), kGfxRendererNull, errors);
    m_ShaderName = parsed != nullptr ? parsed->name : QueltStr();
    if (parsed != nullptr)
        DestroyParsedShader(parsed);
    m_NeedsParsing = true;
    return parsed != nullptr;
}

// Replaces the text and parses at once. False means the shader ended up on the default form, or on
// none if there is no default. The second argument is not used.
bool Shader::SetScript(const QueltStr& text, bool)
{
    Quelt::Material::ResetAllMaterialsCachedPasses();
    AssignText(text);
    // The pass belongs to the form that the parse below deletes.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsParsing = true;
    ParseIfNeeded();
    return IsSupported();
}

// The cached pass is a bare pointer into the runtime form, so this must run again whenever the
// form or its list of subshaders changes.
void Shader::CacheShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader != nullptr)
        m_ShadowCasterPass =
            FindShadowCasterPass(m_RuntimeShader, ShaderLang::kPassShadowCaster, m_ShadowCasterPassIndex);
}

// Order matters: ParseScript chooses the form, PostLoad prepares it, and only then is the shadow
// caster pass looked up in it.
void Shader::ParseIfNeeded()
{
    if (!m_NeedsParsing && m_RuntimeShader != nullptr)
        return;
    ParseScript();
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->PostLoad();
    CacheShadowCasterPass();
}

void Shader::EnsureParsed()
{
    // Tests only the flag, which ParseScript clears before it starts. A shader reached again in
    // the middle of its own parse therefore returns at once, so two shaders that name each other
    // do not recurse without end.
    if (!m_NeedsParsing)
        return;
    // A dependency parsed in the middle of another parse must leave the
    // outer parse's name as it was.
    const QueltStr saved = ShaderLang::GetCurrentShaderName();
    ParseIfNeeded();
    ShaderLang::SetCurrentShaderName(saved);
}

void Shader::ParseScript()
{
    m_NeedsParsing = false;
    // The old form goes before the new one is built, so while dependencies are being parsed this
    // shader has no form.
    ReleaseOwnRuntimeShader();

    ShaderErrorList errors;
    // Without a graphics device the text is still parsed, for the null renderer.
    const GfxDeviceRenderer renderer = IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const QueltStr& text = GetScript();
    // Converted even when no subshader is left, so that such a shader is
    // told apart from one whose text failed.
    ParsedShader* parsed = ParseShaderText(text.data(), text.size(), renderer, errors);
    RuntimeShader* runtime = nullptr;
    // A text with errors is not converted even if a tree came back; runtime stays null and the
    // default form is used. The conversion fills m_Dependencies through FindDependencyShader, or
    // searches it when the shader is baked.
    if (parsed != nullptr && !errors.HasErrors())
        runtime = ShaderLang::ConvertParsedShader(*parsed, &m_Dependencies, m_ShaderIsBaked, errors, this);
    if (parsed != nullptr)
        DestroyParsedShader(parsed);

    // Every record has been read by now.
    m_SubProgramBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // Correct only because nested parses put the name back, as EnsureParsed and
    // FindDependencyShader do.
    m_ShaderName = ShaderLang::GetCurrentShaderName();

    if (runtime == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        // May itself be null when the error shader has not been loaded; the shader then has no
        // form and still counts as unsupported.
        m_RuntimeShader = s_DefaultRuntimeShader;
        return;
    }
    // Converted without failure, but no subshader is left. Unlike the case above, this is also
    // reported as an error on the asset.
    if (runtime->GetSubShaderCount() == 0)
    {
        printf_console("ERROR: Shader ");
        printf_console("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[255];
        // snprintf cuts a long name so that the message fits its 255 bytes with the terminator.
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", GetDefinedName().c_str());
        ErrorStringObject(message, GetInstanceID());
        // Deleted directly, because m_RuntimeShader never took it over and ReleaseOwnRuntimeShader
        // would not see it.
        QUELT_DELETE(runtime, kMemShader);
        m_RuntimeShader = s_DefaultRuntimeShader;
        return;
    }
    m_RuntimeShader = runtime;
}

// Decided by pointer: a failed shader holds the shared default form. If there is no default, a
// failed parse leaves both null, which also reads as unsupported.
bool Shader::IsSupported() const
{
    return m_RuntimeShader != s_DefaultRuntimeShader;
}

// The blob starts with a 4-byte count, followed by one 8-byte entry per record: its offset from
// the start of the blob and its size. The entry for index 2 lies at 4 + 8 * 2 = 20. outData points
// into the blob, so it is good only until the blob is replaced or ParseScript frees it.
bool Shader::GetSubProgramData(int index, const uint8_t*& outData, size_t& outSize) const
{
    outData = nullptr;
    outSize = 0;
    if (m_SubProgramBlob.size() < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, m_SubProgramBlob.data(), 4);
    // As unsigned, a negative index becomes very large (-1 is 4294967295) and fails the same test.
    if (uint32_t(index) >= count)
        return false;
    // The index and every record were checked against the blob when it came in.
    uint32_t entry[2];
    // Copied with memcpy because the blob need not be aligned for 32-bit reads.
    std::memcpy(entry, m_SubProgramBlob.data() + 4 + 8 * size_t(uint32_t(index)), 8);
    outData = m_SubProgramBlob.data() + entry[0];
    outSize = entry[1];
    return true;
}

namespace
{
// The index's count, offsets and sizes all inside the blob.
bool IsSubProgramIndexInside(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, data, 4);
    // Computed in 64 bits. In 32 bits a count of 536870912 would make 8 * count wrap to 0, and the
    // index would seem to end at byte 4.
    const uint64_t indexEnd = 4 + 8 * uint64_t(count);
    if (indexEnd > size)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t entry[2];
        std::memcpy(entry, data + 4 + 8 * size_t(i), 8);
        // The sum is widened for the same reason: offset 4294967295 with size 2 would wrap to 1
        // and pass.
        if (uint64_t(entry[0]) + entry[1] > size)
            return false;
    }
    return true;
}
} // namespace

// An empty blob is valid and just clears the old one, without reading data. A blob with a bad
// index is refused and leaves the shader with none. The old bytes go first, so data must not point
// into them.
bool Shader::SetSubProgramBlob(const uint8_t* data, size_t size)
{
    m_SubProgramBlob.clear_dealloc();
    if (size == 0)
        return true;
    if (!IsSubProgramIndexInside(data, size))
        return false;
    m_SubProgramBlob.assign(data, data + size);
    return true;
}

// Leaves either a complete, checked blob or none at all. A failure is reported on the asset but
// does not stop the load; GetSubProgramData then returns false for each index.
void Shader::ReadCompressedBlob(uint32_t decompressedSize, const dynamic_array<uint8_t>& compressed)
{
    m_SubProgramBlob.clear_dealloc();
    // A shader written without a blob has size 0 and no bytes, which is not an error.
    if (compressed.empty() || decompressedSize == 0)
        return;
    const char* name = GetNameString().c_str();
    // The stored size decides the allocation: it must be one the compressed
    // bytes can produce, within a fixed cap.
    if (decompressedSize > kMaxDecompressedBlobSize ||
        decompressedSize > GetMaxDecompressedSize(kCompressionLZ4HC, compressed.size()))
    {
        ErrorStringObject(Format("Shader '%s': sub-program blob claims %u unpacked bytes from %u stored; dropped", name,
                                 decompressedSize, unsigned(compressed.size()))
                              .c_str(),
                          GetInstanceID());
        return;
    }
    Decompressor* decompressor = CreateDecompressor(kCompressionLZ4HC, kMemTempAlloc);
    m_SubProgramBlob.reserve(decompressedSize);
    m_SubProgramBlob.resize_uninitialized(decompressedSize);
    size_t sourceSize = compressed.size();
    // Passed as the room available and read back as the number of bytes produced.
    size_t produced = decompressedSize;
    const bool decoded = decompressor != nullptr && decompressor->DecompressMemory(compressed.data(), sourceSize,
                                                                                   m_SubProgramBlob.data(), produced);
    // Freed before the result is judged, so the early return below does not leak it.
    if (decompressor != nullptr)
        QUELT_DELETE(decompressor, kMemTempAlloc);
    // A short result is refused even if decoding succeeded, because the buffer was not initialized
    // and its tail would hold arbitrary bytes.
    if (!decoded || produced != decompressedSize)
    {
        m_SubProgramBlob.clear_dealloc();
        ErrorStringObject(
            Format("Shader '%s': sub-program blob does not unpack to its %u bytes; dropped", name, decompressedSize)
                .c_str(),
            GetInstanceID());
        return;
    }
    // GetSubProgramData relies on this check and does not repeat it for each record.
    if (!IsSubProgramIndexInside(m_SubProgramBlob.data(), m_SubProgramBlob.size()))
    {
        m_SubProgramBlob.clear_dealloc();
        ErrorStringObject(Format("Shader '%s': sub-program index points outside its blob; dropped", name).c_str(),
                          GetInstanceID());
    }
}

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Written empty: the blob is only kept until the text is parsed.
    uint32_t decompressedSize = 0;
    dynamic_array<uint8_t> compressed(kMemTempAlloc);
    // A shader with a stored blob writes those bytes, still compressed, together with their
    // unpacked size.
    if (transfer.IsWriting() && !m_StoredBlob.empty())
    {
        decompressedSize = m_StoredDecompressedSize;
        compressed.assign(m_StoredBlob.begin(), m_StoredBlob.end());
    }
    transfer.Transfer(decompressedSize, "decompressedSize");
    transfer.Transfer(compressed, "m_SubProgramBlob");
    transfer.Align();
    // After Align, so that the stream is already past the blob whatever becomes of it.
    if (transfer.IsReading())
        ReadCompressedBlob(decompressedSize, compressed);

    // Dependencies are instance IDs in memory but go through the transfer as references, which
    // lets them be stored and remapped.
    std::vector<PPtr<Shader>> dependencies;
    dependencies.reserve(m_Dependencies.size());
    for (int id : m_Dependencies)
        dependencies.push_back(PPtr<Shader>(id));
    transfer.Transfer(dependencies, "m_Dependencies");
    // Copied back after a remap too, or the IDs would go on naming the old objects.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_Dependencies.clear();
        for (const PPtr<Shader>& dependency : dependencies)
            m_Dependencies.push_back(dependency.GetInstanceID());
    }

    // Written as true whatever the member holds, so a shader read back finds its dependencies in
    // the recorded list and not through the name map. Writing does not change the member.
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if (transfer.IsReading())
    {
        // A damaged file may hold any byte there: read it as a byte.
        uint8_t stored;
        std::memcpy(&stored, &baked, 1);
        m_ShaderIsBaked = stored != 0;
    }
}

// Two steps: the runtime form turns the dependency's name into a shader name, and
// FindDependencyShader turns that into a shader. For a shader that is not baked, this can add to
// m_Dependencies.
Shader* Shader::GetDependency(const QueltStr& name)
{
    if (m_RuntimeShader == nullptr)
        return nullptr;
    const char* shaderName = m_RuntimeShader->FindDependency(name);
    if (shaderName == nullptr || shaderName[0] == '\0')
        return nullptr;
    return FindDependencyShader(shaderName, &m_Dependencies, m_ShaderIsBaked);
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetActiveSubShaderIndex() : 0;
}

ShaderPropertySheet* Shader::CreateDefaultPropertySheet(MemLabelIdentifier label) const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->CreateDefaultProperties(label) : nullptr;
}

// Returns -1 when there is no runtime form.
int Shader::GetMaximumLOD() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_RuntimeShader == nullptr || m_RuntimeShader->GetMaximumLOD() == lod)
        return;
    m_RuntimeShader->SetMaximumLOD(lod);
}

int Shader::GetGlobalMaximumLOD()
{
    return ShaderLang::GetGlobalMaximumShaderLOD();
}

// Runs PostLoad again on the form of each shader found, so that a new limit reaches shaders
// already loaded. An unchanged limit returns early and skips the search through all shaders.
void Shader::SetGlobalMaximumLOD(int lod)
{
    if (ShaderLang::GetGlobalMaximumShaderLOD() == lod)
        return;
    ShaderLang::SetGlobalMaximumShaderLOD(lod);
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Shader), shaders, false);
    for (Object* object : shaders)
        if (RuntimeShader* runtime = static_cast<Shader*>(object)->m_RuntimeShader)
            runtime->PostLoad();
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    if (m_RuntimeShader == nullptr)
        return false;
    const int mode = m_RuntimeShader->GetBatchingMode();
    return mode == 1 || (mode == 2 && lodFade != 0.0f);
}

// Prefers the subshader's own caster pass and falls back to the one cached for the whole shader.
// In the fallback, outPassIndex counts within the subshader that owns the cached pass, which may
// not be subShaderIndex. An index of 0 with a null result means no pass.
ShaderLang::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const ShaderLang::SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    const int own = subShader.GetShadowCasterPassIndex();
    if (own >= 0)
    {
        outPassIndex = own;
        return subShader.GetPass(own);
    }
    outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

// The first subshader with the tag set to this value wins; -1 when none has it.
int Shader::GetSubShaderWithTagValue(int tagName, int tagValue) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
    {
        const ShaderLang::ShaderTagMap& tags = m_RuntimeShader->GetSubShader(i).GetTags();
        auto it = tags.find(tagName);
        if (it != tags.end() && it->second == tagValue)
            return i;
    }
    return -1;
}

// Takes the first normal pass of the given type, in subshader order and then pass order. outIndex
// is its place within its own subshader, and which subshader that was is not reported.
ShaderLang::Pass* Shader::FindShadowCasterPass(const RuntimeShader* shader, ShaderLang::PassType type, int& outIndex)
{
    outIndex = 0;
    if (shader == nullptr)
        return nullptr;
    // The pass type is the LIGHTMODE tag's value, resolved without regard
    // to case when the pass was made.
    for (int s = 0; s < shader->GetSubShaderCount(); ++s)
    {
        const ShaderLang::SubShader& subShader = shader->GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderLang::Pass* pass = subShader.GetPass(p);
            if (pass->GetKind() == ShaderLang::kPassKindNormal && pass->GetPassType() == type)
            {
                outIndex = p;
                return pass;
            }
        }
    }
    return nullptr;
}

// The first success also supplies the default form, so shaders that fail to parse before it get
// none. While the lookup returns null, each call tries again.
Shader* Shader::GetErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    if (s_BuiltinLookup == nullptr)
        return nullptr;
    s_ErrorShader = s_BuiltinLookup("Internal-ErrorShader.shader");
    if (s_ErrorShader != nullptr)
    {
        s_ErrorShader->ParseIfNeeded();
        // From here on the form counts as shared, so ReleaseOwnRuntimeShader no longer deletes it,
        // not even for the error shader itself.
        s_DefaultRuntimeShader = s_ErrorShader->m_RuntimeShader;
    }
    return s_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader == nullptr && s_BuiltinLookup != nullptr)
        s_ClearShader = s_BuiltinLookup("Internal-Clear.shader");
    return s_ClearShader;
}

// Asks the lookup on each call and keeps nothing, unlike the getters for the error and clear
// shaders.
Shader* Shader::LoadBuiltinShader(const char* fileName)
{
    return s_BuiltinLookup != nullptr ? s_BuiltinLookup(fileName) : nullptr;
}

RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return s_DefaultRuntimeShader;
}

void Shader::CleanupDefaultShader()
{
    if (s_ErrorShader != nullptr && s_ErrorShader->m_RuntimeShader == s_DefaultRuntimeShader)
        s_ErrorShader->m_RuntimeShader = nullptr;
    // Shaders still pointing at the shared form must not keep a dangling one.
    if (s_DefaultRuntimeShader != nullptr)
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Shader), shaders, false);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->m_RuntimeShader == s_DefaultRuntimeShader)
            {
                // Clearing the form is not enough: the cached pass points into it too.
                shader->m_RuntimeShader = nullptr;
                shader->m_ShadowCasterPass = nullptr;
                shader->m_ShadowCasterPassIndex = 0;
            }
        }
        QUELT_DELETE(s_DefaultRuntimeShader, kMemShader);
        s_DefaultRuntimeShader = nullptr;
    }
    ShaderLang::SetCurrentShaderName(QueltStr());
    // The next shader constructed sets the global LOD limit afresh.
    s_GlobalsInitialized = false;
}

// Only queues the ID. The present form stays in place until ProcessPendingShaders, so code still
// using it is not left with a deleted one.
void Shader::AddPendingSetToDefault(const Shader* shader)
{
    s_PendingSetToDefault.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::AddPendingRevalidation(const Shader* shader)
{
    s_PendingRevalidation.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

// Revalidation comes first: a shader that loses its last subshader there joins the other list and
// is moved to the default form in the same call.
void Shader::ProcessPendingShaders()
{
    if (s_PendingSetToDefault.empty() && s_PendingRevalidation.empty())
        return;
    for (int id : s_PendingRevalidation)
    {
        Shader* shader = ResolveShader(id);
        // The shared form is left alone, since removing subshaders from it would affect each
        // shader that uses it.
        if (shader == nullptr || shader->m_RuntimeShader == nullptr ||
            shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        // The cached pass may belong to a subshader that was just removed.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->CacheShadowCasterPass();
        if (shader->m_RuntimeShader->GetSubShaderCount() == 0)
            s_PendingSetToDefault.push_back(id);
    }
    // Swapping with an empty vector also gives back the memory, which clear() would keep.
    std::vector<int>().swap(s_PendingRevalidation);

    for (int id : s_PendingSetToDefault)
    {
        Shader* shader = ResolveShader(id);
        // Also covers an ID queued twice: by the second time the shader is already on the default
        // form.
        if (shader == nullptr || shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        // Must come before the assignment, because it leaves m_RuntimeShader null.
        shader->ReleaseOwnRuntimeShader();
        shader->m_RuntimeShader = s_DefaultRuntimeShader;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    std::vector<int>().swap(s_PendingSetToDefault);
    Quelt::Material::ResetAllMaterialsCachedPasses();
}
