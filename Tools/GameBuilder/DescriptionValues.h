#pragma once
// Reading the values of a game description: members, allowed keys, names
// as text. Faults throw DescriptionError with the value's JSON path. Any
// thread.

#include <rapidjson/document.h>

#include <initializer_list>
#include <string>

[[noreturn]] void FailDescription(const std::string& path, const std::string& message);

std::string JsonText(const rapidjson::Value& value);
// The member of that name, or null.
const rapidjson::Value* DescriptionMember(const rapidjson::Value& object, const char* name);
// The value is an object whose members are among the allowed keys, each once.
void CheckKeys(const rapidjson::Value& object, const std::string& path, std::initializer_list<const char*> keys,
               const char* what);
// A name or path as text: a string without NUL characters.
// A finite number, as a float.
float DescriptionFloat(const rapidjson::Value& value, const std::string& path);
std::string NameText(const rapidjson::Value& value, const std::string& path, const char* what);
// An object or scene name is a part of a name path: not empty, no "/".
std::string PartName(const rapidjson::Value& value, const std::string& path, const char* what);
