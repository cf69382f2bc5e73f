#pragma once
// Sets an engine object's stored fields by name from a JSON object, through
// the class's own Transfer and nothing else: the class's running layout
// (its type tree) says which fields it transfers, with their names and
// types; the object's current stored form gives every value the JSON does
// not name; the stored form rebuilt with the named values is read back into
// the object by its Transfer, and the object is awakened as created from
// code. Values are checked against the field's type and range; names the
// class never transfers are "unknown field" errors. Throws DescriptionError
// with the JSON path of the fault; the object is unchanged then.
// Main thread (objects are produced and read).
//
// Values: numbers for numeric fields (integers for integer fields), true or
// false for booleans, strings for strings, arrays for arrays, objects (or,
// for a structure of numbers only, an array of its values in order) for
// structures, and for references the name path of a game object of the
// scene ("World/Tower") or null; a reference to a component class names the
// game object that holds one; {"asset": NAME} refers to an asset of the
// game by name (one of the description's, or a built-in resource).

#include <rapidjson/fwd.h>

#include <functional>
#include <string>
#include <vector>

class Object;
namespace Quelt
{
class GameObject;
}

// The game object of the scene at a name path, or null.
typedef std::function<Quelt::GameObject*(const std::string& namePath)> SceneObjectFinder;

// The asset of the name that a reference of the class may hold, or null.
typedef std::function<Object*(const std::string& name, int classID)> AssetFinder;

// reserved: field names the description sets by its structure (a
// component's game object, a transform's hierarchy), refused here.
void SetObjectFieldsFromJson(Object& object, const rapidjson::Value& fields, const std::string& path,
                             const SceneObjectFinder& find, const std::vector<std::string>& reserved = {},
                             const AssetFinder& findAsset = AssetFinder());
