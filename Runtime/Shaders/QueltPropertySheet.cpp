/*
 * Moves values between a material's saved maps and the shader's runtime sheet. Defaults flow from
 * the runtime sheet into the maps only where a name is missing, and saved values flow back only
 * for names the sheet already has. Neither direction therefore replaces a saved value or adds an
 * undeclared property.
 */
#include "Runtime/Shaders/QueltPropertySheet.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

using ShaderLang::FastPropertyName;

// A null name counts as empty text, so it sorts first and strcmp is not handed a null pointer.
bool FastPropertyNameTextLess(FastPropertyName a, FastPropertyName b)
{
    const char* x = a.GetName();
    const char* y = b.GetName();
    return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") < 0;
}

bool QueltPropertySheet::AddDefaultProperties(const ShaderPropertySheet& defaults)
{
    bool added = false;
    // emplace leaves an existing entry alone and reports whether it inserted, so added turns true
    // only for a real change.
    for (int i = defaults.GetTypeBegin(kShaderPropFloat); i < defaults.GetTypeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(defaults.GetName(i), defaults.GetFloatByIndex(i)).second;
    for (int i = defaults.GetTypeBegin(kShaderPropVector); i < defaults.GetTypeEnd(kShaderPropVector); ++i)
    {
        // Texture placement is saved with the texture entry below, not as a colour.
        if ((defaults.GetFlags(i) & kShaderPropFlagTextureCompanion) != 0)
            continue;
        const Vector4f v = defaults.GetVectorByIndex(i);
        added |= m_Colors.emplace(defaults.GetName(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = defaults.GetTypeBegin(kShaderPropTexture); i < defaults.GetTypeEnd(kShaderPropTexture); ++i)
    {
        const FastPropertyName name = defaults.GetName(i);
        if (m_TexEnvs.find(name) != m_TexEnvs.end())
            continue;
        QueltTexEnv env;
        const ShaderPropertyTexture& texture = defaults.GetValueAt<ShaderPropertyTexture>(defaults.GetValueOffset(i));
        // A negative offset means there is no placement value, so scale 1 and offset 0 stay.
        // Otherwise (2, 3, 0.5, 0) gives scale (2, 3) and offset (0.5, 0). The texture reference
        // itself stays empty.
        if (texture.scaleOffsetValue >= 0)
        {
            const Vector4f& st = defaults.GetValueAt<Vector4f>(texture.scaleOffsetValue);
            env.m_Scale = Vector2f(st.x, st.y);
            env.m_Offset = Vector2f(st.z, st.w);
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void QueltPropertySheet::ApplyToPropertySheet(ShaderPropertySheet& sheet) const
{
    // Without the lookup, SetFloat could bring in a name the shader does not declare.
    for (const auto& entry : m_Floats)
        if (sheet.FindPropertyIndex(entry.first, kShaderPropFloat) >= 0)
            sheet.SetFloat(entry.first, entry.second, false);
    for (const auto& entry : m_Colors)
        if (sheet.FindPropertyIndex(entry.first, kShaderPropVector) >= 0)
        {
            const ColorRGBAf& c = entry.second;
            sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a), false);
        }
    for (const auto& entry : m_TexEnvs)
    {
        if (sheet.FindPropertyIndex(entry.first, kShaderPropTexture) < 0)
            continue;
        // A saved reference may name an object of another class.
        const int id = entry.second.m_Texture.GetInstanceID();
        // An ID of 0 or an object of another class gives null, and the placement is still applied.
        Texture* texture = id != 0 ? dynamic_cast<Texture*>(static_cast<Object*>(PPtr<Object>(id))) : nullptr;
        sheet.SetTextureWithPlacement(entry.first, texture, entry.second.m_Scale, entry.second.m_Offset);
    }
}

void QueltPropertySheet::AddMissingFrom(const QueltPropertySheet& other)
{
    // Map insert skips keys already present, so this sheet's values win.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void QueltPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

bool QueltPropertySheet::operator==(const QueltPropertySheet& o) const
{
    // Colours compare by bits, so 0 and -0 differ. The size check keeps j from running past its
    // end, and equal key order lets the maps be walked in step.
    auto sameColors = [](const ColorMap& a, const ColorMap& b)
    {
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i->first != j->first || std::memcmp(&i->second, &j->second, sizeof(ColorRGBAf)) != 0)
                return false;
        return true;
    };
    return m_TexEnvs == o.m_TexEnvs && m_Floats == o.m_Floats && sameColors(m_Colors, o.m_Colors);
}
