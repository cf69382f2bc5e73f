#pragma once
// ShaderVariantCollection (class 200): an asset listing combinations of
// shader, pass type and keywords that a game warms up at a moment of its
// choosing, so that the first draw with each does not stall. Warming up
// applies each pass with the variant's keywords and draws one invisible
// triangle through it. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

class Shader;
namespace ShaderLang
{
class Pass;
}

const int kShaderPassTypeCount = 12;

struct ShaderVariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    static bool MightContainPPtr() { return false; }
    // By pass type, then the second keyword word, then the first.
    bool operator<(const ShaderVariantInfo& o) const
    {
        if (passType != o.passType)
            return passType < o.passType;
        if (keywords.words[1] != o.keywords.words[1])
            return keywords.words[1] < o.keywords.words[1];
        return keywords.words[0] < o.keywords.words[0];
    }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Files carry the names, sorted; memory the set of this process.
        QueltStr text;
        if (!transfer.IsReading())
            ShaderKeywordSetToString(keywords, text);
        transfer.Transfer(text, "keywords");
        transfer.Align();
        if (transfer.IsReading())
        {
            keywords.Reset();
            StringToShaderKeywordSet(text, keywords);
        }
        TRANSFER(passType);
    }
};

struct ShaderVariantSet
{
    std::set<ShaderVariantInfo> variants;
    static const char* GetTypeString() { return "ShaderInfo"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(variants, "variants", "set");
    }
};

// The script forms' keywords: each trimmed of blanks and tabs, empty ones
// skipped, the rest turned on.
ShaderKeywordSet KeywordSetFromStrings(const std::vector<QueltStr>& names);

class ShaderVariantCollection : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject, ClassID(ShaderVariantCollection),
                               "ShaderVariantCollection")
public:
    typedef std::map<PPtr<Shader>, ShaderVariantSet> ShaderMap;

    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    void Clear();
    int GetShaderCount() const { return int(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    const ShaderMap& GetShaders() const { return m_Shaders; }

    typedef std::function<void(Shader& shader, int subShader, ShaderLang::Pass& pass, const ShaderVariantInfo& variant)>
        VariantFunction;
    // Every variant with a normal pass of its type in the first LOD-eligible
    // subshader that has one.
    void ForEachVariant(const VariantFunction& function) const;
    void WarmUp();

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};

template <class TransferFunction> void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Shaders, "m_Shaders", "map");
}
