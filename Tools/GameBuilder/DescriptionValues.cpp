/*
 * Turns parsed JSON values into checked C++ values for the description's readers. Each check that
 * fails ends in FailDescription, which throws, so a function that returns has accepted its value.
 * The name checks build on each other: PartName adds its rules to those of NameText, which takes
 * its text from JsonText.
 */
#include "Tools/GameBuilder/DescriptionValues.h"

#include "Tools/GameBuilder/DescriptionError.h"

#include <algorithm>
#include <cmath>
#include <set>

[[noreturn]] void FailDescription(const std::string& path, const std::string& message)
{
    throw DescriptionError(path, message);
}

// Built with the explicit length, so a NUL inside the string is kept and NameText can find it. The
// value must be a string.
std::string JsonText(const rapidjson::Value& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

// The value must be an object. With a repeated name the first member is returned, which is why
// CheckKeys refuses duplicates.
const rapidjson::Value* DescriptionMember(const rapidjson::Value& object, const char* name)
{
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

void CheckKeys(const rapidjson::Value& object, const std::string& path, std::initializer_list<const char*> keys,
               const char* what)
{
    if (!object.IsObject())
        FailDescription(path, std::string("expects an object (") + what + ")");
    std::set<std::string> seen;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        const std::string name = JsonText(member->name);
        const std::string memberPath = DescriptionMemberPath(path, name);
        // An unknown key is reported before a repeated one, so an unknown key given twice fails at
        // its first appearance with the list of expected keys.
        if (std::find_if(keys.begin(), keys.end(), [&](const char* key) { return name == key; }) == keys.end())
        {
            std::string list;
            for (const char* key : keys)
                list += std::string(list.empty() ? "" : ", ") + key;
            FailDescription(memberPath, std::string("unknown key of ") + what + " (expected: " + list + ")");
        }
        // insert reports false in second when the name is already in the set.
        if (!seen.insert(name).second)
            FailDescription(memberPath, "is given twice");
    }
}

std::string NameText(const rapidjson::Value& value, const std::string& path, const char* what)
{
    if (!value.IsString())
        FailDescription(path, std::string("expects a string (") + what + ")");
    const std::string text = JsonText(value);
    if (text.find('\0') != std::string::npos)
        FailDescription(path, std::string("a ") + what + " may not contain a NUL character");
    return text;
}

std::string PartName(const rapidjson::Value& value, const std::string& path, const char* what)
{
    const std::string name = NameText(value, path, what);
    if (name.empty())
        FailDescription(path, std::string("a ") + what + " may not be empty");
    if (name.find('/') != std::string::npos)
        FailDescription(path,
                        std::string("a ") + what + " may not contain \"/\", which separates the parts of a name path");
    return name;
}

float DescriptionFloat(const rapidjson::Value& value, const std::string& path)
{
    // The type is tested first because GetDouble may only be called on a number.
    if (!value.IsNumber() || !std::isfinite(value.GetDouble()))
        FailDescription(path, "expects a finite number");
    return float(value.GetDouble());
}
