#pragma once
// QueltPropertySheet: a material's saved property values as asset files
// store them (textures with their placement, floats, colours, in gamma
// space as the author set them), keyed by property name. Lookups go by name
// id; whatever is written goes in name text order, so equal sheets write
// equal bytes whatever order the names were interned in. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

class ShaderPropertySheet;
class Texture;

struct QueltTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "QueltTexEnv"; }
    static bool MightContainPPtr() { return true; }

    // The file order differs from the member order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
    bool operator==(const QueltTexEnv& o) const
    {
        return m_Scale.x == o.m_Scale.x && m_Scale.y == o.m_Scale.y && m_Offset.x == o.m_Offset.x &&
               m_Offset.y == o.m_Offset.y && m_Texture == o.m_Texture;
    }
};

// Whether a's name text sorts before b's (byte-wise, unsigned).
bool FastPropertyNameTextLess(ShaderLang::FastPropertyName a, ShaderLang::FastPropertyName b);

// A property name as files hold it: one field "name".
struct SavedPropertyName
{
    QueltStr name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    static bool MightContainPPtr() { return false; }
    bool operator<(const SavedPropertyName& o) const { return name < o.name; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
    }
};

class QueltPropertySheet
{
public:
    typedef std::map<ShaderLang::FastPropertyName, QueltTexEnv> TexEnvMap;
    typedef std::map<ShaderLang::FastPropertyName, float> FloatMap;
    typedef std::map<ShaderLang::FastPropertyName, ColorRGBAf> ColorMap;

    // Adds every default the maps lack; true when anything was added.
    bool AddDefaultProperties(const ShaderPropertySheet& defaults);
    // Writes the saved values into the sheet for the names it already holds.
    void ApplyToPropertySheet(ShaderPropertySheet& sheet) const;
    // Copies each entry whose name this sheet lacks.
    void AddMissingFrom(const QueltPropertySheet& other);
    void Clear();
    bool operator==(const QueltPropertySheet& o) const;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "QueltPropertySheet"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class V, class Map, class TransferFunction>
    static void TransferByName(TransferFunction& transfer, Map& map, const char* name);
};

// One saved map's pairs sorted by name text.
template <class Map>
std::vector<std::pair<ShaderLang::FastPropertyName, typename Map::mapped_type>> SortSavedEntriesByName(const Map& map)
{
    std::vector<std::pair<ShaderLang::FastPropertyName, typename Map::mapped_type>> sorted(map.begin(), map.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return FastPropertyNameTextLess(a.first, b.first); });
    return sorted;
}

template <class V, class Map, class TransferFunction>
void QueltPropertySheet::TransferByName(TransferFunction& transfer, Map& map, const char* name)
{
    // Keyed by text: written in text order, and on reading the first of a
    // repeated name is the one kept.
    std::map<SavedPropertyName, V> byText;
    for (const auto& entry : map)
        byText.emplace(SavedPropertyName{QueltStr(entry.first.GetName())}, entry.second);
    transfer.Transfer(byText, name);
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        map.clear();
        for (const auto& entry : byText)
            map.emplace(ShaderLang::FastPropertyName(entry.first.name.c_str()), entry.second);
    }
}

template <class TransferFunction> void QueltPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferByName<QueltTexEnv>(transfer, m_TexEnvs, "m_TexEnvs");
    TransferByName<float>(transfer, m_Floats, "m_Floats");
    TransferByName<ColorRGBAf>(transfer, m_Colors, "m_Colors");
}
