/*
 * Compiles the JSON description of an animator controller into the records the animator evaluates
 * and hands them to a new AnimatorController. Parameters are read first, because blend trees and
 * conditions look them up by name. Then the names of all layers and their synced links are
 * settled, one state machine is built for each layer with states of its own, and the layer records
 * are made last. A single ControllerBuild carries the allocator, name table, clip list and
 * behaviours through these steps. Faults go to FailDescription with the JSON path of the offending
 * value, and the code after such a call relies on it not returning.
 */
#include "Tools/GameBuilder/AnimatorControllerDescription.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/BlendTreeWeights.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>
#include <map>
#include <vector>

using animator::AngleBetween2D;
using animator::Blend1dDataConstant;
using animator::Blend2dDataConstant;
using animator::BlendTreeConstant;
using animator::BlendTreeIsOrigin;
using animator::BlendTreeNodeConstant;
using animator::ConditionConstant;
using animator::ControllerConstant;
using animator::CreateLayerConstant;
using animator::CreateStateConstant;
using animator::CreateStateMachineConstant;
using animator::CreateValueArray;
using animator::LayerConstant;
using animator::MotionNeighborList;
using animator::SkeletonMask;
using animator::StateConstant;
using animator::StateMachineBehaviourVectorDescription;
using animator::StateMachineConstant;
using animator::TransitionConstant;
using animator::ValueArray;
using animator::ValueArrayConstant;
using animator::ValueConstant;

namespace
{
// The builder's bounds on one controller.
constexpr size_t kMaxControllerParameters = 1024;
constexpr size_t kMaxControllerLayers = 64;
// Also bounds the motions of a synced layer, which name one state each.
constexpr size_t kMaxControllerStates = 1024;
// Bounds each single list of blend tree children, mask paths, transitions, conditions or
// behaviours, not their sum.
constexpr size_t kMaxControllerItems = 4096;

// Parameter types as the evaluation reads them.
constexpr uint32_t kControllerFloat = 1;
constexpr uint32_t kControllerInt = 3;
constexpr uint32_t kControllerBool = 4;
// A trigger is stored among the bools; its type alone tells the two apart.
constexpr uint32_t kControllerTrigger = 9;

// The ID is the CRC-32 of the name. The index counts within the storage of the type, not within
// the parameter list: float, bool, float, trigger get the indices 0, 0, 1, 1.
struct ControllerParameter
{
    uint32_t id;
    uint32_t type;
    uint32_t index;
};

// What the compilation keeps while it reads: names by ID, clips by
// position, parameters by name.
struct ControllerBuild
{
    // All records and arrays of the constant come from this one allocator.
    AnimationBlobAllocator allocator;
    AnimatorController::TOSMap tos;
    // A leaf's m_ClipID is a position in this list, so clips are added at the end and none is
    // removed or moved.
    AnimationClipVector clips;
    // ControllerParameterOf returns a reference into this map, which stays valid because a
    // std::map does not move its elements.
    std::map<std::string, ControllerParameter> parameters;
    // Both pointers are borrowed from the caller and are set before the first record is made.
    const DescriptionAssetTable* table = nullptr;
    GameBuilder* builder = nullptr;
    // The state machine behaviours, and their positions by (state, layer).
    StateMachineBehaviourVector behaviours;
    // The state is given by its full path ID, so states of the same name in different layers have
    // separate entries.
    std::map<animator::StateKey, std::vector<uint32_t>> behaviourKeys;

    // Hashes a text and notes it under its hash, so that an ID made here can be turned back into
    // the text. Naming the same text again gives the same ID and leaves the table as it was.
    uint32_t Name(const std::string& text)
    {
        const uint32_t id = ComputeCRC32(text.data(), text.size());
        tos.emplace(id, QueltStr(text.c_str()));
        return id;
    }
};

// Returns the value itself, so callers can put Size or Empty straight after the check. The limit
// is inclusive: 64 layers pass and 65 fail.
const rapidjson::Value& ControllerArray(const rapidjson::Value& value, const std::string& path, size_t most,
                                        const char* what)
{
    if (!value.IsArray())
        FailDescription(path, std::string("expects an array of ") + what);
    if (value.Size() > most)
        FailDescription(path, "holds more than " + std::to_string(most) + " " + what);
    return value;
}

// An absent member gives the fallback, but one of the wrong type is refused and does not fall
// back.
float ControllerNumber(const rapidjson::Value& object, const char* name, const std::string& path, float fallback)
{
    const rapidjson::Value* value = DescriptionMember(object, name);
    if (value == nullptr)
        return fallback;
    if (!value->IsNumber() || !std::isfinite(value->GetDouble()))
        FailDescription(path + "." + name, "expects a finite number");
    return float(value->GetDouble());
}

// Follows the rule of ControllerNumber. The numbers 0 and 1 do not pass for false and true.
bool ControllerFlag(const rapidjson::Value& object, const char* name, const std::string& path, bool fallback)
{
    const rapidjson::Value* value = DescriptionMember(object, name);
    if (value == nullptr)
        return fallback;
    if (!value->IsBool())
        FailDescription(path + "." + name, "expects true or false");
    return value->GetBool();
}

// Has no fallback: the member is required. Callers for which the text is optional look for the
// member before they call.
std::string ControllerText(const rapidjson::Value& object, const char* name, const std::string& path, const char* what)
{
    const rapidjson::Value* value = DescriptionMember(object, name);
    if (value == nullptr)
        FailDescription(path, std::string("expects \"") + name + "\": " + what);
    return NameText(*value, path + "." + name, what);
}

// Fails the build when no memory is left instead of returning null, so callers use the result
// without a check.
template <class T> T* ControllerRecord(ControllerBuild& build)
{
    T* record = NewBlobBlock<T>(&build.allocator);
    if (record == nullptr)
        FailDescription("$", "out of memory for the animator controller");
    return record;
}

// Sets the array and its separate count together, so the two cannot disagree. The caller then
// writes the elements by index. n may be 0, as for a controller without parameters.
template <class T> void ControllerFill(OffsetPtr<T>& array, uint32_t& count, ControllerBuild& build, size_t n)
{
    OffsetPtrArrayRef<T, uint32_t> entries(array, count, &build.allocator);
    entries.Resize(n);
    if (entries.Failed())
        FailDescription("$", "out of memory for the animator controller");
}

// Stores pointers to records that have been made already, in the order of the vector. The order
// matters, since other records refer to these by position: a blend tree to its child nodes, and a
// layer to its state machine.
template <class T>
void ControllerLink(OffsetPtr<OffsetPtr<T>>& array, uint32_t& count, ControllerBuild& build,
                    const std::vector<T*>& records)
{
    ControllerFill(array, count, build, records.size());
    for (size_t i = 0; i < records.size(); ++i)
        array[i] = records[i];
}

// The position of the clip in the controller's list, added on first use.
uint32_t ControllerClip(ControllerBuild& build, const rapidjson::Value& object, const std::string& path)
{
    const std::string name = ControllerText(object, "clip", path, "the name of an AnimationClip asset");
    // The lookup goes through the assets made so far, so a clip has to be described ahead of the
    // controller that plays it.
    Object* clip = build.table->Find(name, ClassID(AnimationClip));
    if (clip == nullptr)
        FailDescription(path + ".clip", "no AnimationClip asset " + DescriptionQuoted(name) + " comes before it");
    // Matched by instance ID, so that a clip used in several places is listed once. States that
    // play Walk, Run and Walk get the positions 0, 1 and 0.
    for (size_t i = 0; i < build.clips.size(); ++i)
        if (build.clips[i].GetInstanceID() == clip->GetInstanceID())
            return uint32_t(i);
    build.clips.push_back(PPtr<AnimationClip>(static_cast<AnimationClip*>(clip)));
    return uint32_t(build.clips.size() - 1);
}

// Searches the parameters that ControllerParameters has stored, so that step has to come before
// any motion or condition is read. A 2D blend tree passes another key to fetch its second
// parameter.
const ControllerParameter& ControllerParameterOf(ControllerBuild& build, const rapidjson::Value& object,
                                                 const std::string& path, const char* key = "parameter")
{
    const std::string name = ControllerText(object, key, path, "the name of a parameter");
    const auto found = build.parameters.find(name);
    if (found == build.parameters.end())
        FailDescription(path + "." + key, "no parameter " + DescriptionQuoted(name));
    return found->second;
}

// Works in two passes. The first declares each parameter and gives it the next index of its
// storage; the second writes the defaults. They cannot be one pass, because the value array is
// created from the finished declarations.
void ControllerParameters(ControllerBuild& build, const rapidjson::Value& json, const std::string& path,
                          ControllerConstant& constant)
{
    const rapidjson::Value* list = DescriptionMember(json, "parameters");
    const std::string listPath = path + ".parameters";
    // A missing list counts as an empty one. The constant then still gets its declarations and its
    // value array, with nothing in them.
    const size_t n =
        list != nullptr ? ControllerArray(*list, listPath, kMaxControllerParameters, "parameters").Size() : 0;
    ValueArrayConstant* values = ControllerRecord<ValueArrayConstant>(build);
    ControllerFill(values->m_ValueArray, values->m_Count, build, n);
    uint32_t bools = 0, ints = 0, floats = 0;
    std::vector<double> defaults;
    for (size_t i = 0; i < n; ++i)
    {
        const rapidjson::Value& p = (*list)[rapidjson::SizeType(i)];
        const std::string at = DescriptionElementPath(listPath, i);
        CheckKeys(p, at, {"name", "type", "default"}, "a parameter");
        const std::string name = ControllerText(p, "name", at, "the parameter's name");
        const std::string type = ControllerText(p, "type", at, "\"float\", \"int\", \"bool\" or \"trigger\"");
        // Type and index are placeholders until the type's text is known; each branch below
        // carries the ID over and fills in the other two.
        ControllerParameter parameter{build.Name(name), 0, 0};
        double fallback = 0.0;
        if (type == "float")
            parameter = {parameter.id, kControllerFloat, floats++};
        else if (type == "int")
            parameter = {parameter.id, kControllerInt, ints++};
        else if (type == "bool")
            parameter = {parameter.id, kControllerBool, bools++};
        else if (type == "trigger")
            parameter = {parameter.id, kControllerTrigger, bools++};
        else
            FailDescription(at + ".type", "expects \"float\", \"int\", \"bool\" or \"trigger\"");
        if (const rapidjson::Value* value = DescriptionMember(p, "default"))
        {
            const bool flag = parameter.type == kControllerBool || parameter.type == kControllerTrigger;
            if (flag ? !value->IsBool() : !(value->IsNumber() && std::isfinite(value->GetDouble())))
                FailDescription(at + ".default", flag ? "expects true or false" : "expects a finite number");
            // RapidJSON's IsInt asks for an integer literal within 32 signed bits, so 3 passes,
            // while 3.0 and 3000000000 are refused.
            if (parameter.type == kControllerInt && (!value->IsInt()))
                FailDescription(at + ".default", "expects a whole number");
            // Defaults wait here as doubles, which hold each 32-bit integer exactly, so one list
            // serves all four types.
            fallback = flag ? (value->GetBool() ? 1.0 : 0.0) : value->GetDouble();
        }
        if (!build.parameters.emplace(name, parameter).second)
            FailDescription(at + ".name", "duplicate parameter " + DescriptionQuoted(name));
        values->m_ValueArray[i] = ValueConstant{parameter.id, 0, parameter.type, parameter.index};
        defaults.push_back(fallback);
    }
    ValueArray* array = CreateValueArray(*values, build.allocator);
    if (array == nullptr)
        FailDescription("$", "out of memory for the animator controller");
    for (size_t i = 0; i < n; ++i)
    {
        // The declaration tells where a default belongs. For a float with default 1.5 followed by
        // a bool with default true, the first goes to m_FloatValues[0] and the second to
        // m_BoolValues[0].
        const ValueConstant& v = values->m_ValueArray[i];
        if (v.m_Type == kControllerFloat)
            array->m_FloatValues[v.m_Index] = float(defaults[i]);
        else if (v.m_Type == kControllerInt)
            array->m_IntValues[v.m_Index] = int32_t(defaults[i]);
        else
            array->m_BoolValues[v.m_Index] = defaults[i] != 0.0;
    }
    constant.m_Values = values;
    constant.m_DefaultValues = array;
}

// The precomputed gradient-band data of a 2D blend tree over the children's
// positions: every other child is a neighbour. Cartesian pairs hold
// pj - pi and 1 / |pj - pi|^2; directional pairs hold the signed angle from
// pi to pj and the magnitude step scaled by the inverse of the pair's
// average magnitude, and that inverse. A simple directional tree reads the
// positions alone.
Blend2dDataConstant* ControllerPlanarData(ControllerBuild& build, const std::vector<Vector2f>& positions, uint32_t type)
{
    const size_t n = positions.size();
    Blend2dDataConstant* data = ControllerRecord<Blend2dDataConstant>(build);
    ControllerFill(data->m_ChildPositionArray, data->m_ChildPositionCount, build, n);
    for (size_t i = 0; i < n; ++i)
        data->m_ChildPositionArray[i] = positions[i];
    ControllerFill(data->m_ChildMagnitudeArray, data->m_ChildMagnitudeCount, build, n);
    // Both pair tables have a place for each ordered pair, because the angle and the vector change
    // sign with the direction.
    ControllerFill(data->m_ChildPairVectorArray, data->m_ChildPairVectorCount, build, n * n);
    ControllerFill(data->m_ChildPairAvgMagInvArray, data->m_ChildPairAvgMagInvCount, build, n * n);
    ControllerFill(data->m_ChildNeighborListArray, data->m_ChildNeighborListCount, build, n);
    auto magnitude = [](const Vector2f& v) { return std::sqrt(v.x * v.x + v.y * v.y); };
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& a = positions[i];
        data->m_ChildMagnitudeArray[i] = magnitude(a);
        MotionNeighborList& neighbours = data->m_ChildNeighborListArray[i];
        // A lone child has no neighbours and gets an empty list. Inside this loop n is at least 1,
        // so n - 1 does not wrap around.
        ControllerFill(neighbours.m_NeighborArray, neighbours.m_NeighborCount, build, n - 1);
        uint32_t k = 0;
        for (size_t j = 0; j < n; ++j)
        {
            // i is the child measured from and j the one measured to. With 3 children, the pair
            // from 1 to 2 is element 1 + 2 * 3 = 7.
            const size_t pair = i + j * n;
            // Written before the skip below, so that the entry of a child paired with itself is
            // zero as well.
            data->m_ChildPairVectorArray[pair] = Vector2f(0.0f, 0.0f);
            data->m_ChildPairAvgMagInvArray[pair] = 0.0f;
            if (j == i)
                continue;
            neighbours.m_NeighborArray[k++] = uint32_t(j);
            const Vector2f& b = positions[j];
            // Type 3 is freeformCartesian; both directional types go on to the angle and magnitude
            // form.
            if (type == 3)
            {
                const Vector2f d(b.x - a.x, b.y - a.y);
                data->m_ChildPairVectorArray[pair] = d;
                // The division counts on distinct positions, which ControllerMotion enforces. From
                // (0, 0) to (3, 4) the result is 1 / 25 = 0.04.
                data->m_ChildPairAvgMagInvArray[pair] = 1.0f / (d.x * d.x + d.y * d.y);
                continue;
            }
            const float ma = magnitude(a);
            const float mb = magnitude(b);
            // Two over the sum is the inverse of the average. Magnitudes 1 and 3 give 0.5, and the
            // step stored below is then (3 - 1) * 0.5 = 1.
            const float inverse = ma + mb > 0.0f ? 2.0f / (ma + mb) : 0.0f;
            float angle = 0.0f;
            // A child at the origin has no direction, so its angle to the others stays 0.
            // Elsewhere the cross product gives the sign: from (1, 0) to (0, 1) it is 1 and the
            // angle is kept, and the other way round it is -1 and the angle is negated.
            if (!BlendTreeIsOrigin(a) && !BlendTreeIsOrigin(b))
                angle = a.x * b.y - a.y * b.x < 0.0f ? -AngleBetween2D(a, b) : AngleBetween2D(a, b);
            data->m_ChildPairVectorArray[pair] = Vector2f(angle, (mb - ma) * inverse);
            data->m_ChildPairAvgMagInvArray[pair] = inverse;
        }
    }
    return data;
}

// A clip, or a blend tree over clips: by one parameter with thresholds, or
// by two with positions.
BlendTreeConstant* ControllerMotion(ControllerBuild& build, const rapidjson::Value& state, const std::string& path)
{
    // Either form yields the same kind of record, a node list whose first node is the root; a
    // plain clip is a list of one leaf. Both callers have already made sure that exactly one of
    // "clip" and "blendTree" is present.
    BlendTreeConstant* tree = ControllerRecord<BlendTreeConstant>(build);
    const rapidjson::Value* blend = DescriptionMember(state, "blendTree");
    if (blend == nullptr)
    {
        BlendTreeNodeConstant* leaf = ControllerRecord<BlendTreeNodeConstant>(build);
        leaf->m_ClipID = ControllerClip(build, state, path);
        leaf->m_Duration = 1.0f;
        ControllerLink(tree->m_NodeArray, tree->m_NodeCount, build, std::vector<BlendTreeNodeConstant*>{leaf});
        return tree;
    }
    const std::string at = path + ".blendTree";
    CheckKeys(*blend, at, {"type", "parameter", "parameterY", "children"}, "a blend tree");
    // Blend types as the runtime numbers them.
    static const std::map<std::string, uint32_t> kTypes = {
        {"1D", 0}, {"simpleDirectional", 1}, {"freeformDirectional", 2}, {"freeformCartesian", 3}};
    const std::string typeName =
        DescriptionMember(*blend, "type") != nullptr
            ? ControllerText(*blend, "type", at,
                             "\"1D\", \"simpleDirectional\", \"freeformDirectional\" or \"freeformCartesian\"")
            : std::string("1D");
    const auto type = kTypes.find(typeName);
    if (type == kTypes.end())
        FailDescription(at + ".type",
                        "expects \"1D\", \"simpleDirectional\", \"freeformDirectional\" or \"freeformCartesian\"");
    const bool planar = type->second != 0;
    BlendTreeNodeConstant* root = ControllerRecord<BlendTreeNodeConstant>(build);
    const ControllerParameter& parameter = ControllerParameterOf(build, *blend, at);
    if (parameter.type != kControllerFloat)
        FailDescription(at + ".parameter", "a blend tree blends by a float parameter");
    root->m_BlendType = type->second;
    root->m_BlendEventID = parameter.id;
    if (planar)
    {
        const ControllerParameter& y = ControllerParameterOf(build, *blend, at, "parameterY");
        if (y.type != kControllerFloat)
            FailDescription(at + ".parameterY", "a blend tree blends by a float parameter");
        root->m_BlendEventYID = y.id;
    }
    else if (DescriptionMember(*blend, "parameterY") != nullptr)
        FailDescription(at + ".parameterY", "a 1D blend tree blends by one parameter");
    const rapidjson::Value* children = DescriptionMember(*blend, "children");
    if (children == nullptr)
        FailDescription(at, planar ? "expects \"children\": clips with their positions"
                                   : "expects \"children\": clips with their thresholds");
    const std::string childrenPath = at + ".children";
    const size_t n = ControllerArray(*children, childrenPath, kMaxControllerItems, "children").Size();
    if (n == 0)
        FailDescription(childrenPath, "a blend tree has at least one child");
    // The root is node 0, so child i becomes node i + 1: three children give the root the indices
    // 1, 2 and 3. The push order in the loop has to match these indices.
    std::vector<BlendTreeNodeConstant*> nodes{root};
    ControllerFill(root->m_ChildIndices, root->m_ChildCount, build, n);
    std::vector<Vector2f> positions;
    // Null for a 2D tree, whose children fill the positions instead; the loop writes to one of the
    // two and leaves the other alone.
    Blend1dDataConstant* data = planar ? nullptr : ControllerRecord<Blend1dDataConstant>(build);
    if (data != nullptr)
        ControllerFill(data->m_ChildThresholdArray, data->m_ChildThresholdCount, build, n);
    // Lies below any finite threshold, so the first child passes whatever number it gives.
    float previous = -INFINITY;
    for (size_t i = 0; i < n; ++i)
    {
        const rapidjson::Value& child = (*children)[rapidjson::SizeType(i)];
        const std::string childPath = DescriptionElementPath(childrenPath, i);
        if (planar)
        {
            CheckKeys(child, childPath, {"clip", "position"}, "a 2D blend tree child");
            const rapidjson::Value* position = DescriptionMember(child, "position");
            if (position == nullptr || !position->IsArray() || position->Size() != 2 || !(*position)[0].IsNumber() ||
                !(*position)[1].IsNumber() || !std::isfinite((*position)[0].GetDouble()) ||
                !std::isfinite((*position)[1].GetDouble()))
                FailDescription(childPath + ".position", "expects two finite numbers, x and y");
            const Vector2f p(float((*position)[0].GetDouble()), float((*position)[1].GetDouble()));
            // Compared after narrowing to float, because two different doubles can become the same
            // float, and the Cartesian pair data divides by the squared distance.
            for (const Vector2f& other : positions)
                if (other.x == p.x && other.y == p.y)
                    FailDescription(childPath + ".position", "two children of a 2D blend tree share a position");
            if (type->second != 3 && p.x == 0.0f && p.y == 0.0f)
                for (const Vector2f& other : positions)
                    if (other.x == 0.0f && other.y == 0.0f)
                        FailDescription(childPath + ".position", "a directional blend tree has one child at most at "
                                                                 "the origin");
            positions.push_back(p);
        }
        else
        {
            CheckKeys(child, childPath, {"clip", "threshold"}, "a blend tree child");
            // The default is the child's place in the list, so three children without thresholds
            // get 0, 1 and 2. Mixing the two needs care: after a first child at 5, a second
            // without a threshold gets 1 and is refused.
            const float threshold = ControllerNumber(child, "threshold", childPath, float(i));
            // Equal thresholds are refused along with falling ones.
            if (!(threshold > previous))
                FailDescription(childPath + ".threshold", "thresholds rise from child to child");
            previous = threshold;
            data->m_ChildThresholdArray[i] = threshold;
        }
        BlendTreeNodeConstant* leaf = ControllerRecord<BlendTreeNodeConstant>(build);
        leaf->m_ClipID = ControllerClip(build, child, childPath);
        leaf->m_Duration = 1.0f;
        root->m_ChildIndices[i] = uint32_t(i + 1);
        nodes.push_back(leaf);
    }
    if (planar)
        root->m_Blend2dData = ControllerPlanarData(build, positions, type->second);
    else
        root->m_Blend1dData = data;
    ControllerLink(tree->m_NodeArray, tree->m_NodeCount, build, nodes);
    return tree;
}

// A layer's transform mask: the paths below the Animator's object whose
// values the layer writes (each path alone, not what lies below it; the
// root's values and floats always pass).
SkeletonMask* ControllerMask(ControllerBuild& build, const rapidjson::Value& list, const std::string& path)
{
    const size_t n = ControllerArray(list, path, kMaxControllerItems, "transform paths").Size();
    if (n == 0)
        FailDescription(path, "a mask names at least one transform path");
    SkeletonMask* mask = ControllerRecord<SkeletonMask>(build);
    ControllerFill(mask->m_Data, mask->m_Count, build, n);
    for (size_t i = 0; i < n; ++i)
    {
        const std::string at = DescriptionElementPath(path, i);
        const std::string transform = NameText(list[rapidjson::SizeType(i)], at, "a transform path");
        if (transform.empty())
            FailDescription(at, "the root always passes; name the paths below it");
        // Hashes are compared because the mask keeps no text. The entries before i are filled by
        // now, while those from i on are not and must not be read.
        for (size_t j = 0; j < i; ++j)
            if (mask->m_Data[j].m_PathHash == ComputeStringCRC32(transform.c_str()))
                FailDescription(at, "the mask names " + DescriptionQuoted(transform) + " twice");
        // Just the hash is kept; unlike an ID made by Name, it adds nothing to the controller's
        // name table.
        mask->m_Data[i].m_PathHash = ComputeStringCRC32(transform.c_str());
        mask->m_Data[i].m_Weight = 1.0f;
    }
    return mask;
}

// Makes the record for one test of a parameter, after checking that the mode suits the parameter's
// type.
ConditionConstant* ControllerCondition(ControllerBuild& build, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"parameter", "mode", "threshold"}, "a condition");
    const ControllerParameter& parameter = ControllerParameterOf(build, json, path);
    const std::string mode =
        ControllerText(json, "mode", path, "\"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"");
    static const std::map<std::string, uint32_t> kModes = {{"if", 1},   {"ifNot", 2},  {"greater", 3},
                                                           {"less", 4}, {"equals", 6}, {"notEqual", 7}};
    const auto found = kModes.find(mode);
    if (found == kModes.end())
        FailDescription(path + ".mode", "expects \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"");
    const bool flag = parameter.type == kControllerBool || parameter.type == kControllerTrigger;
    // Relies on the numbering above: 1 and 2 test flags, 3 and 4 test either kind of number, 6 and
    // 7 test ints alone. So "equals" on a float fails because 6 is above 4, and "greater" on a
    // trigger fails because 3 is above 2. A new mode has to fit these ranges or change this test.
    const bool fits =
        flag ? found->second <= 2 : (found->second >= 3 && (parameter.type == kControllerInt || found->second <= 4));
    if (!fits)
        FailDescription(path + ".mode",
                        "the mode " + DescriptionQuoted(mode) + " does not test a parameter of that type");
    ConditionConstant* condition = ControllerRecord<ConditionConstant>(build);
    condition->m_ConditionMode = found->second;
    condition->m_EventID = parameter.id;
    // The threshold is optional, so "greater" without one compares against 0.
    condition->m_EventThreshold = ControllerNumber(json, "threshold", path, 0.0f);
    return condition;
}

// Shared between ControllerStateMachine and ControllerTransitions. The lists in transitions go by
// the same index as names, so both must have the same size before a transition is read.
// Transitions from any state are kept apart because they are given to the state machine and not to
// one of its states.
struct ControllerLayerStates
{
    std::vector<std::string> names;
    std::vector<std::vector<TransitionConstant*>> transitions;
    std::vector<TransitionConstant*> anyState;
};

// Sorts a layer's transitions into the lists of the states they leave, each list in the order of
// the description. The names of all states must be known by now, since a transition may lead to a
// state described further down.
void ControllerTransitions(ControllerBuild& build, const rapidjson::Value& layer, const std::string& path,
                           ControllerLayerStates& states)
{
    const rapidjson::Value* list = DescriptionMember(layer, "transitions");
    if (list == nullptr)
        return;
    const std::string listPath = path + ".transitions";
    ControllerArray(*list, listPath, kMaxControllerItems, "transitions");
    // Turns a state's name into its position in the layer, which is the form a transition stores.
    // An unknown name ends in FailDescription, so no index comes back for it.
    auto stateIndex = [&](const std::string& name, const std::string& at) -> uint32_t
    {
        for (size_t s = 0; s < states.names.size(); ++s)
            if (states.names[s] == name)
                return uint32_t(s);
        FailDescription(at, "the layer has no state " + DescriptionQuoted(name));
    };
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& t = (*list)[i];
        const std::string at = DescriptionElementPath(listPath, i);
        CheckKeys(t, at, {"from", "to", "conditions", "exitTime", "duration", "fixedDuration", "offset"},
                  "a transition");
        const std::string from = ControllerText(t, "from", at, "a state's name, or \"any\"");
        const std::string to = ControllerText(t, "to", at, "a state's name");
        TransitionConstant* transition = ControllerRecord<TransitionConstant>(build);
        transition->m_DestinationState = stateIndex(to, at + ".to");
        // A transition has no name of its own, so its ID comes from its two ends: the text for
        // Idle and Run is "Idle -> Run". Transitions between the same two states therefore share
        // an ID.
        transition->m_ID = build.Name(from + " -> " + to);
        transition->m_FullPathID = transition->m_ID;
        // Presence alone switches the exit time on. An exit time of 0 counts as given, while
        // without the member 0.9 is stored and the flag stays false.
        transition->m_HasExitTime = DescriptionMember(t, "exitTime") != nullptr;
        transition->m_ExitTime = ControllerNumber(t, "exitTime", at, 0.9f);
        transition->m_TransitionDuration = ControllerNumber(t, "duration", at, 0.0f);
        transition->m_TransitionOffset = ControllerNumber(t, "offset", at, 0.0f);
        transition->m_HasFixedDuration = ControllerFlag(t, "fixedDuration", at, false);
        if (transition->m_TransitionDuration < 0.0f)
            FailDescription(at + ".duration", "a duration is not negative");
        std::vector<ConditionConstant*> conditions;
        if (const rapidjson::Value* c = DescriptionMember(t, "conditions"))
        {
            ControllerArray(*c, at + ".conditions", kMaxControllerItems, "conditions");
            for (rapidjson::SizeType k = 0; k < c->Size(); ++k)
                conditions.push_back(
                    ControllerCondition(build, (*c)[k], DescriptionElementPath(at + ".conditions", k)));
        }
        // An empty list of conditions counts the same as none at all.
        if (conditions.empty() && !transition->m_HasExitTime)
            FailDescription(at, "a transition without conditions needs an \"exitTime\"");
        ControllerLink(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, build, conditions);
        // The word "any" is reserved as a source: a state of that name can be the destination of a
        // transition, but "from" cannot reach it.
        if (from == "any")
            states.anyState.push_back(transition);
        else
            states.transitions[stateIndex(from, at + ".from")].push_back(transition);
    }
}

// A layer that plays its own motions on the states of an earlier layer.
struct ControllerSyncedLayer
{
    // Points into the parsed document, which therefore has to stay in place and unchanged until
    // the source layer's state machine is built.
    const rapidjson::Value* json;
    std::string path;
};

// The motion a synced layer gives each state: by state name, null for none.
std::vector<BlendTreeConstant*> ControllerSyncedMotions(ControllerBuild& build, const ControllerSyncedLayer& synced,
                                                        const std::vector<std::string>& stateNames)
{
    // One place for each state, in the source layer's order, so that the caller can use a state's
    // index here too. For states Idle, Run and Jump with a motion for Run alone, the result is
    // null, a tree, null.
    std::vector<BlendTreeConstant*> trees(stateNames.size(), nullptr);
    const rapidjson::Value* list = DescriptionMember(*synced.json, "motions");
    if (list == nullptr)
        return trees;
    const std::string listPath = synced.path + ".motions";
    ControllerArray(*list, listPath, kMaxControllerStates, "motions");
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& m = (*list)[i];
        const std::string at = DescriptionElementPath(listPath, i);
        CheckKeys(m, at, {"state", "clip", "blendTree"}, "a synced layer's motion");
        const std::string state = ControllerText(m, "state", at, "the name of a state of the synced layer");
        size_t s = 0;
        // Ends at the size of the list when no state matches, which the next check reports.
        while (s < stateNames.size() && stateNames[s] != state)
            ++s;
        if (s == stateNames.size())
            FailDescription(at + ".state", "the synced layer has no state " + DescriptionQuoted(state));
        if (trees[s] != nullptr)
            FailDescription(at + ".state", "duplicate motion for the state " + DescriptionQuoted(state));
        // The two sides are equal when both members are present or both are absent, and either
        // case is refused.
        if ((DescriptionMember(m, "clip") != nullptr) == (DescriptionMember(m, "blendTree") != nullptr))
            FailDescription(at, "a motion is either a \"clip\" or a \"blendTree\"");
        trees[s] = ControllerMotion(build, m, at);
    }
    return trees;
}

// The state's script behaviours, placed beside the controller.
void ControllerStateBehaviours(ControllerBuild& build, const rapidjson::Value& state, const std::string& path,
                               uint32_t fullPathID, uint32_t layerIndex)
{
    // Behaviours are optional, and a state without them gets no entry in the behaviour table.
    const rapidjson::Value* list = DescriptionMember(state, "behaviours");
    if (list == nullptr)
        return;
    const std::string listPath = path + ".behaviours";
    ControllerArray(*list, listPath, kMaxControllerItems, "behaviours");
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const std::string at = DescriptionElementPath(listPath, i);
        const std::string className = NameText((*list)[i], at, "the name of a state machine behaviour class");
        // Each mention makes an object of its own, so a class named by two states gives two
        // behaviours that share a name.
        Object& behaviour = build.table->MakeScriptObject(className, at);
        behaviour.SetName(className.c_str());
        build.builder->Place(kDescriptionAssetsFile, behaviour);
        animator::StateKey key;
        key.m_StateID = fullPathID;
        key.m_LayerIndex = int32_t(layerIndex);
        // The position is read before the push, so it is the one the behaviour takes on the next
        // line. A state with two behaviours, the first of the controller, gets 0 and 1.
        build.behaviourKeys[key].push_back(uint32_t(build.behaviours.size()));
        build.behaviours.push_back(PPtr<MonoBehaviour>(behaviour.GetInstanceID()));
    }
}

// The behaviour table: one range per key, in key order.
StateMachineBehaviourVectorDescription ControllerBehaviourTable(const ControllerBuild& build)
{
    // Lays the lists of all keys end to end. If the first key has the positions 0 and 1 and the
    // second has 2, the ranges start at 0 with a count of 2 and at 2 with a count of 1.
    StateMachineBehaviourVectorDescription table;
    for (const auto& [key, positions] : build.behaviourKeys)
    {
        animator::StateRange range;
        // Must be read before this key's positions are appended; at this point the size is where
        // the previous range ended.
        range.m_StartIndex = uint32_t(table.m_StateMachineBehaviourIndices.size());
        range.m_Count = uint32_t(positions.size());
        for (uint32_t position : positions)
            table.m_StateMachineBehaviourIndices.push_back(position);
        table.m_StateMachineBehaviourRanges.push_back(std::make_pair(key, range));
    }
    return table;
}

// Builds the machine of a layer with states of its own, in steps that depend on each other: the
// state names, the transitions and synced motions that refer to them, and then the state records,
// which take both. The layer's index goes into the behaviour keys.
StateMachineConstant* ControllerStateMachine(ControllerBuild& build, const rapidjson::Value& layer,
                                             const std::string& path, const std::string& layerName, uint32_t layerIndex,
                                             const std::vector<ControllerSyncedLayer>& synced)
{
    const rapidjson::Value* list = DescriptionMember(layer, "states");
    const std::string listPath = path + ".states";
    if (list == nullptr)
        FailDescription(path, "a layer expects \"states\"");
    if (ControllerArray(*list, listPath, kMaxControllerStates, "states").Empty())
        FailDescription(listPath, "a layer has at least one state");
    ControllerLayerStates states;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const std::string at = DescriptionElementPath(listPath, i);
        const std::string name = ControllerText((*list)[i], "name", at, "the state's name");
        for (const std::string& other : states.names)
            if (other == name)
                FailDescription(at + ".name", "duplicate state " + DescriptionQuoted(name));
        // The order of this list is the numbering of the states. Transitions, synced motions,
        // records and the default state all use it.
        states.names.push_back(name);
    }
    states.transitions.resize(states.names.size());
    ControllerTransitions(build, layer, path, states);

    // Motion set 0 is the layer's own; set k + 1 is synced layer k's.
    std::vector<std::vector<BlendTreeConstant*>> syncedTrees;
    // Read before the state records, because a record is given all of its motion sets when it is
    // created.
    for (const ControllerSyncedLayer& other : synced)
        syncedTrees.push_back(ControllerSyncedMotions(build, other, states.names));

    std::vector<StateConstant*> records;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& s = (*list)[i];
        const std::string at = DescriptionElementPath(listPath, i);
        CheckKeys(s, at, {"name", "clip", "blendTree", "speed", "loop", "tag", "behaviours"}, "a state");
        if ((DescriptionMember(s, "clip") != nullptr) == (DescriptionMember(s, "blendTree") != nullptr))
            FailDescription(at, "a state plays either a \"clip\" or a \"blendTree\"");
        // Each state ends up with 1 + synced.size() trees, with null where a synced layer gives it
        // no motion. The same number is passed to CreateStateMachineConstant below, so the two
        // have to change together.
        std::vector<BlendTreeConstant*> trees{ControllerMotion(build, s, at)};
        for (const std::vector<BlendTreeConstant*>& set : syncedTrees)
            trees.push_back(set[i]);
        const std::string& name = states.names[i];
        const uint32_t nameID = build.Name(name);
        // Joins layer and state, as in "Base.Run", which keeps a Run in one layer apart from a Run
        // in another.
        const uint32_t pathID = build.Name(layerName + "." + name);
        // A state without a tag gets 0, and no text is added to the name table for it.
        const uint32_t tagID =
            DescriptionMember(s, "tag") != nullptr ? build.Name(ControllerText(s, "tag", at, "a tag")) : 0;
        const std::vector<TransitionConstant*>& out = states.transitions[i];
        StateConstant* state =
            CreateStateConstant(out.data(), uint32_t(out.size()), ControllerNumber(s, "speed", at, 1.0f), 0, true, true,
                                false, 0, 0.0f, 0, trees.data(), uint32_t(trees.size()), nameID, pathID, pathID, tagID,
                                ControllerFlag(s, "loop", at, false), build.allocator);
        if (state == nullptr)
            FailDescription("$", "out of memory for the animator controller");
        ControllerStateBehaviours(build, s, at, pathID, layerIndex);
        records.push_back(state);
    }
    // The first state listed is the default unless the layer names another.
    uint32_t defaultState = 0;
    if (DescriptionMember(layer, "defaultState") != nullptr)
    {
        const std::string name = ControllerText(layer, "defaultState", path, "a state's name");
        // One past the last index stands for not found. State names are unique, so at most one can
        // match and the loop needs no early exit.
        defaultState = uint32_t(states.names.size());
        for (size_t s = 0; s < states.names.size(); ++s)
            if (states.names[s] == name)
                defaultState = uint32_t(s);
        if (defaultState == states.names.size())
            FailDescription(path + ".defaultState", "the layer has no state " + DescriptionQuoted(name));
    }
    // The records go in by list order, since the destination of each transition and the default
    // state are indices into this array.
    StateMachineConstant* machine = CreateStateMachineConstant(
        records.data(), uint32_t(records.size()), defaultState, states.anyState.data(),
        uint32_t(states.anyState.size()), nullptr, 0, uint32_t(1 + synced.size()), build.allocator);
    if (machine == nullptr)
        FailDescription("$", "out of memory for the animator controller");
    return machine;
}
} // namespace

Object& WriteDescriptionAnimatorController(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                           const DescriptionAssetTable& table)
{
    CheckKeys(json, path, {"name", "class", "parameters", "layers"}, "an animator controller");
    // Local to this call, so the allocator and the lists end with it. SetAsset is given them
    // before that.
    ControllerBuild build;
    build.table = &table;
    build.builder = &builder;
    ControllerConstant* constant = ControllerRecord<ControllerConstant>(build);
    ControllerParameters(build, json, path, *constant);

    const rapidjson::Value* list = DescriptionMember(json, "layers");
    const std::string listPath = path + ".layers";
    if (list == nullptr || ControllerArray(*list, listPath, kMaxControllerLayers, "layers").Empty())
        FailDescription(list == nullptr ? path : listPath, "an animator controller expects \"layers\", at least one");
    // Names first: a synced layer names the earlier layer whose states it
    // plays, and gets the next motion set of that layer's state machine.
    std::vector<std::string> names;
    // -1 marks a layer with states of its own; any other value is the position of the layer whose
    // states it plays.
    std::vector<int> syncedTo(list->Size(), -1);
    std::vector<uint32_t> motionSet(list->Size(), 0);
    // For each source layer, the layers synced to it in the order of the description. The source's
    // state machine is built later and needs the whole list by then.
    std::vector<std::vector<ControllerSyncedLayer>> syncedOf(list->Size());
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& l = (*list)[i];
        const std::string at = DescriptionElementPath(listPath, i);
        CheckKeys(l, at,
                  {"name", "weight", "blending", "states", "defaultState", "transitions", "ikPass", "syncedLayer",
                   "timing", "motions", "mask"},
                  "a layer");
        const std::string name = ControllerText(l, "name", at, "the layer's name");
        for (const std::string& other : names)
            if (other == name)
                FailDescription(at + ".name", "duplicate layer " + DescriptionQuoted(name));
        names.push_back(name);
        if (DescriptionMember(l, "syncedLayer") == nullptr)
        {
            for (const char* key : {"timing", "motions"})
                if (DescriptionMember(l, key) != nullptr)
                    FailDescription(at + "." + key, "only a synced layer has it");
            // The rest of the loop concerns synced layers, so a layer with its own states keeps
            // the values set above: no source and motion set 0.
            continue;
        }
        for (const char* key : {"states", "defaultState", "transitions"})
            if (DescriptionMember(l, key) != nullptr)
                FailDescription(at + "." + key, "a synced layer plays the states of its \"syncedLayer\"");
        const std::string source = ControllerText(l, "syncedLayer", at, "the name of an earlier layer");
        int k = 0;
        // The search stops short of i, although names already holds this layer's own name, so a
        // layer cannot be synced to itself or to a later one.
        while (k < int(i) && names[size_t(k)] != source)
            ++k;
        // A layer that is itself synced is refused as a source. Links are thus one step long, and
        // the machine lookup further down needs no loop.
        if (k == int(i) || syncedTo[size_t(k)] >= 0)
            FailDescription(at + ".syncedLayer",
                            "no earlier layer " + DescriptionQuoted(source) + " with states of its own");
        syncedTo[i] = k;
        syncedOf[size_t(k)].push_back({&l, at});
        // Read after the push, so the first synced layer gets set 1. If Upper and Face are both
        // synced to Base in that order, they get the sets 1 and 2, and Base keeps 0.
        motionSet[i] = uint32_t(syncedOf[size_t(k)].size());
    }

    std::vector<LayerConstant*> layers;
    std::vector<StateMachineConstant*> machines;
    // Machines are numbered without the synced layers. For Base, Upper synced to Base, and Props,
    // Base has machine 0 and Props machine 1; the entry for Upper keeps its initial 0 and is not
    // read.
    std::vector<uint32_t> machineOf(list->Size(), 0);
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        if (syncedTo[i] < 0)
        {
            // The number is the size before the push, which is the place the new machine takes.
            machineOf[i] = uint32_t(machines.size());
            machines.push_back(ControllerStateMachine(build, (*list)[i], DescriptionElementPath(listPath, i), names[i],
                                                      i, syncedOf[i]));
        }
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& l = (*list)[i];
        const std::string at = DescriptionElementPath(listPath, i);
        const std::string& name = names[i];
        // A synced layer uses its source's machine, and its motion set then selects its own
        // motions on those states.
        const uint32_t machine = syncedTo[i] < 0 ? machineOf[i] : machineOf[size_t(syncedTo[i])];
        LayerConstant* layer = CreateLayerConstant(machine, motionSet[i], build.allocator);
        if (layer == nullptr)
            FailDescription("$", "out of memory for the animator controller");
        layer->m_SyncedLayerAffectsTiming = ControllerFlag(l, "timing", at, false);
        layer->m_Binding = build.Name(name);
        // The first layer always plays at full weight.
        layer->m_DefaultWeight = i == 0 ? 1.0f : ControllerNumber(l, "weight", at, 0.0f);
        // Both ends are allowed. A later layer that gives no weight gets 0, not 1.
        if (!(layer->m_DefaultWeight >= 0.0f && layer->m_DefaultWeight <= 1.0f))
            FailDescription(at + ".weight", "a weight lies between 0 and 1");
        const std::string blending = DescriptionMember(l, "blending") != nullptr
                                         ? ControllerText(l, "blending", at, "\"override\" or \"additive\"")
                                         : std::string("override");
        if (blending != "override" && blending != "additive")
            FailDescription(at + ".blending", "expects \"override\" or \"additive\"");
        layer->m_LayerBlendingMode = blending == "additive" ? 1 : 0;
        // Defaults to true, unlike the other flags read in this code.
        layer->m_IKPass = ControllerFlag(l, "ikPass", at, true);
        if (const rapidjson::Value* mask = DescriptionMember(l, "mask"))
            layer->m_SkeletonMask = ControllerMask(build, *mask, at + ".mask");
        // Every part of a human pose.
        layer->m_BodyMask.m_Words[0] = 0xFFFFFFFFu;
        layer->m_BodyMask.m_Words[1] = 0xFFFFFFFFu;
        // With the two full words before it, this makes 32 + 32 + 2 = 66 bits set.
        layer->m_BodyMask.m_Words[2] = 3;
        layers.push_back(layer);
    }
    ControllerLink(constant->m_LayerArray, constant->m_LayerCount, build, layers);
    // Keeps the order in which the machines were built, because the layers already hold positions
    // in this list.
    ControllerLink(constant->m_StateMachineArray, constant->m_StateMachineCount, build, machines);

    // Created once all the records are done, so a fault found while reading the description is
    // reported before the controller object exists. The behaviours have been placed by this time.
    AnimatorController& controller = builder.CreateObject<AnimatorController>();
    controller.SetAsset(constant, build.tos, build.clips, build.behaviours, ControllerBehaviourTable(build));
    // A failure inside SetAsset shows only as a missing constant, so it is looked for here before
    // the controller is returned.
    if (controller.GetControllerConstant() == nullptr)
        FailDescription(path, "the controller's constant could not be made");
    return controller;
}
