// Preset text: one fixed layout written, a line scanner that reads exactly
// that layout back.

#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Quotes and ampersands in names are written as entities, so that a name
// holding a quote or an attribute's text reads back whole.
QueltStr EscapePresetText(const QueltStr& text)
{
    QueltStr out;
    for (char c : text)
    {
        // The ampersand needs escaping as much as the quote does: the name a&quot;b is written as
        // a&amp;quot;b, and without that step it would be read back as a"b.
        if (c == '"')
            out += "&quot;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Undoes EscapePresetText in one pass from left to right. Text already produced is not looked at
// again, so &amp;quot; becomes &quot; and stays so. An ampersand that starts neither entity is
// copied as it is.
QueltStr UnescapePresetText(const QueltStr& text)
{
    QueltStr out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&' && text.compare(i, 6, "&quot;") == 0)
        {
            out += '"';
            i += 5;
        }
        else if (text[i] == '&' && text.compare(i, 5, "&amp;") == 0)
        {
            out += '&';
            i += 4;
        }
        else
            out += text[i];
    }
    return out;
}

void AppendNumber(QueltStr& out, const char* format, double value)
{
    // Wide enough for %f of any finite float: the largest has 39 digits before the point and six
    // after it.
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, value);
    out += buffer;
}

// The start of the attribute: its whole name outside any quoted value,
// after white space; npos when the line has none.
size_t FindPresetAttribute(const QueltStr& line, const char* attribute)
{
    const QueltStr name(attribute);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (quoted || line.compare(i, name.size(), name) != 0)
            continue;
        const bool startsWord = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        const size_t after = i + name.size();
        // The index returned is that of the equals sign just past the name. Looking for value in
        // novalue="3" finds nothing, because the match there follows an o.
        if (startsWord && after < line.size() && line[after] == '=')
            return after;
    }
    return QueltStr::npos;
}
} // namespace

// Gives the quoted value cut at its commas and still escaped. Empty pieces are kept except a last
// one: "1,,2" gives three, "1," gives one and "" gives none. A missing attribute or an unquoted
// value gives none too, and a value without its closing quote runs to the end of the line.
std::vector<QueltStr> ParsePresetAttribute(const QueltStr& line, const char* attribute)
{
    std::vector<QueltStr> pieces;
    const size_t at = FindPresetAttribute(line, attribute);
    if (at == QueltStr::npos)
        return pieces;
    if (line.size() - at <= 2 || line[at] != '=' || line[at + 1] != '"')
        return pieces;
    QueltStr piece;
    for (size_t i = at + 2; i < line.size() && line[i] != '"'; ++i)
    {
        if (line[i] == ',')
        {
            pieces.push_back(piece);
            piece.clear();
        }
        else
            piece += line[i];
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

QueltStr ProceduralMaterial::GetPreset() const
{
    const QueltStr material = EscapePresetText(GetName());
    QueltStr out = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    out += " <sbspreset pkgurl=\"pkg://" + material + "/" + material +
           "\" description=\"Exported from Quelt\" label=\"quelt\">\n";
    for (const SubstanceInput& input : m_Data.m_Inputs)
    {
        char numbers[64];
        out += " <presetinput identifier=\"" + EscapePresetText(input.name) + "\" uid=\"";
        std::snprintf(numbers, sizeof(numbers), "%u\" type=\"%d", input.internalIdentifier, input.internalType);
        out += numbers;
        out += "\" value=\"";
        // An input without components, such as an image, still gets its line, with an empty value.
        const int n = SubstanceComponentCount(input.internalType);
        const bool integer = IsSubstanceIntegerType(input.internalType);
        for (int i = 0; i < n; ++i)
        {
            if (i > 0)
                out += ",";
            const float v = input.value.scalar[i];
            if (integer)
            {
                char buffer[32];
                // Truncated toward zero, saturated like every other read.
                const double d = v == v ? double(v) : 0.0;
                // The range is tested in double before the cast, because converting a value
                // outside int's range is undefined. So 2.7 is written as 2 and 3e9 as 2147483647.
                const int iv = d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? (-2147483647 - 1) : int(d);
                std::snprintf(buffer, sizeof(buffer), "%d", iv);
                out += buffer;
            }
            else
                AppendNumber(out, "%f", double(v));
        }
        out += "\"/>\n";
    }
    out += " </sbspreset>\n";
    out += "</sbspresets>\n";
    return out;
}

// Returns false only when the first line lacks the format version. Later lines that do not fit are
// skipped one by one, and a rebuild is requested even if none was applied.
bool ProceduralMaterial::SetPreset(const QueltStr& text)
{
    size_t end = text.find('\n');
    QueltStr line = text.substr(0, end);
    if (line.find("formatversion=\"1.0\"") == QueltStr::npos)
        return false;
    size_t position = end == QueltStr::npos ? text.size() : end + 1;
    while (position < text.size())
    {
        // This looks at the line of the previous round, so the closing tag ends the loop before
        // anything after it is read.
        if (line.size() >= 10 && line.find("/sbspreset") != QueltStr::npos)
            break;
        end = text.find('\n', position);
        line = text.substr(position, end == QueltStr::npos ? QueltStr::npos : end - position);
        position = end == QueltStr::npos ? text.size() : end + 1;
        if (line.find("presetinput") == QueltStr::npos)
            continue;
        const std::vector<QueltStr> identifier = ParsePresetAttribute(line, "identifier");
        if (identifier.size() != 1)
            continue;
        const QueltStr name = UnescapePresetText(identifier[0]);
        SubstanceInput* input = FindSubstanceInput(name);
        if (input == nullptr || name == "$normalformat" || name == "$outputsize")
            continue;
        const std::vector<QueltStr> type = ParsePresetAttribute(line, "type");
        if (type.size() != 1)
            continue;
        const long typeValue = std::strtol(type[0].c_str(), nullptr, 10);
        // The line has to agree with the type the input has now; it cannot change that type.
        if (typeValue != input->internalType || typeValue == kSubstanceImage)
            continue;
        const std::vector<QueltStr> value = ParsePresetAttribute(line, "value");
        const int n = SubstanceComponentCount(int(typeValue));
        // The count must match exactly, since missing components would otherwise be set to 0.
        if (n == 0 || int(value.size()) != n)
            continue;
        float v[4] = {0, 0, 0, 0};
        // Text that is not a number reads as 0 and is still applied.
        for (int i = 0; i < n; ++i)
            v[i] = std::strtof(value[size_t(i)].c_str(), nullptr);
        // Values go through the setter, so they are normalised and marked as changed just as a
        // script's would be.
        SetProceduralVector(name, Vector4f(v));
    }
    RebuildTextures();
    return true;
}
