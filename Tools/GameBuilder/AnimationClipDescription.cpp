#include "Tools/GameBuilder/AnimationClipDescription.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>
#include <vector>

namespace
{
// The builder's bounds on one clip.
constexpr size_t kMaxClipCurves = 4096;
constexpr size_t kMaxCurveKeys = 100000;
constexpr size_t kMaxClipEvents = 10000;

const rapidjson::Value& ArrayOf(const rapidjson::Value& value, const std::string& path, size_t most, const char* what)
{
    if (!value.IsArray())
        FailDescription(path, std::string("expects an array of ") + what);
    if (value.Size() > most)
        FailDescription(path, "holds more than " + std::to_string(most) + " " + what);
    return value;
}

float Number(const rapidjson::Value& value, const std::string& path)
{
    if (!value.IsNumber() || !std::isfinite(value.GetDouble()))
        FailDescription(path, "expects a finite number");
    return float(value.GetDouble());
}

std::vector<float> Numbers(const rapidjson::Value& value, const std::string& path, size_t count)
{
    if (!value.IsArray() || value.Size() != count)
        FailDescription(path, "expects " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        out.push_back(Number(value[i], DescriptionElementPath(path, i)));
    return out;
}

// A key's value or slope of n components (1: a bare number); zeros when
// the member is absent and not required.
std::vector<float> Components(const rapidjson::Value& key, const char* name, const std::string& path, size_t n,
                              bool required)
{
    const rapidjson::Value* value = DescriptionMember(key, name);
    const std::string at = path + "." + name;
    if (value == nullptr)
    {
        if (required)
            FailDescription(path, std::string("a key expects \"") + name + "\"");
        return std::vector<float>(n, 0.0f);
    }
    if (n == 1)
        return {Number(*value, at)};
    return Numbers(*value, at, n);
}

template <class T> T FromComponents(const std::vector<float>& c);
template <> float FromComponents<float>(const std::vector<float>& c)
{
    return c[0];
}
template <> Vector3f FromComponents<Vector3f>(const std::vector<float>& c)
{
    return Vector3f(c[0], c[1], c[2]);
}
template <> Quaternionf FromComponents<Quaternionf>(const std::vector<float>& c)
{
    return Quaternionf(c[0], c[1], c[2], c[3]);
}

template <class T>
void ReadKeys(const rapidjson::Value& curve, const std::string& path, size_t n, bool rotation,
              AnimationCurveTpl<T>& out)
{
    const rapidjson::Value* keys = DescriptionMember(curve, "keys");
    if (keys == nullptr)
        FailDescription(path, "a curve expects \"keys\"");
    const std::string keysPath = path + ".keys";
    ArrayOf(*keys, keysPath, kMaxCurveKeys, "keys");
    float last = -INFINITY;
    for (rapidjson::SizeType i = 0; i < keys->Size(); ++i)
    {
        const rapidjson::Value& key = (*keys)[i];
        const std::string at = DescriptionElementPath(keysPath, i);
        if (rotation)
            CheckKeys(key, at, {"time", "value", "euler", "inSlope", "outSlope"}, "a rotation key");
        else
            CheckKeys(key, at, {"time", "value", "inSlope", "outSlope"}, "a key");
        KeyframeTpl<T> k;
        k.time = Components(key, "time", at, 1, true)[0];
        if (!(k.time > last))
            FailDescription(at + ".time", "key times rise from key to key");
        last = k.time;
        if constexpr (std::is_same_v<T, Quaternionf>)
        {
            const rapidjson::Value* euler = DescriptionMember(key, "euler");
            if ((euler != nullptr) == (DescriptionMember(key, "value") != nullptr))
                FailDescription(at, "a rotation key expects either \"value\" (x, y, z, w) or \"euler\" (degrees)");
            if (euler != nullptr)
            {
                const std::vector<float> d = Numbers(*euler, at + ".euler", 3);
                const float toRadians = 3.14159265358979f / 180.0f;
                k.value = EulerToQuaternion(Vector3f(d[0] * toRadians, d[1] * toRadians, d[2] * toRadians));
            }
            else
                k.value = FromComponents<T>(Components(key, "value", at, n, true));
        }
        else
            k.value = FromComponents<T>(Components(key, "value", at, n, true));
        k.inSlope = FromComponents<T>(Components(key, "inSlope", at, n, false));
        k.outSlope = FromComponents<T>(Components(key, "outSlope", at, n, false));
        out.AddKey(k);
    }
}

int32_t WrapModeCode(const rapidjson::Value& value, const std::string& path)
{
    static const std::pair<const char*, int32_t> kModes[] = {
        {"Default", 0}, {"Once", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}};
    const std::string text = NameText(value, path, "wrap mode");
    for (const auto& mode : kModes)
        if (text == mode.first)
            return mode.second;
    FailDescription(path, "unknown wrap mode " + DescriptionQuoted(text) +
                              " (expected: Default, Once, Loop, PingPong, ClampForever)");
}

void ReadCurve(AnimationClip& clip, const rapidjson::Value& curve, const std::string& path)
{
    CheckKeys(curve, path, {"path", "type", "attribute", "classID", "keys"}, "a curve");
    const rapidjson::Value* type = DescriptionMember(curve, "type");
    if (type == nullptr)
        FailDescription(path, "a curve expects \"type\": position, rotation, euler, scale or float");
    const std::string kind = NameText(*type, path + ".type", "curve type");
    const rapidjson::Value* pathValue = DescriptionMember(curve, "path");
    const QueltStr transformPath(pathValue ? NameText(*pathValue, path + ".path", "transform path").c_str() : "");
    if (kind != "float" && (DescriptionMember(curve, "attribute") || DescriptionMember(curve, "classID")))
        FailDescription(path, "only a float curve names an attribute and a class ID");
    if (kind == "rotation")
    {
        QuaternionCurve record;
        record.path = transformPath;
        ReadKeys(curve, path, 4, true, record.curve);
        clip.GetRotationCurves().push_back(record);
    }
    else if (kind == "position" || kind == "euler" || kind == "scale")
    {
        Vector3Curve record;
        record.path = transformPath;
        ReadKeys(curve, path, 3, false, record.curve);
        (kind == "position" ? clip.GetPositionCurves()
                            : kind == "euler" ? clip.GetEulerCurves() : clip.GetScaleCurves())
            .push_back(record);
    }
    else if (kind == "float")
    {
        FloatCurve record;
        record.path = transformPath;
        const rapidjson::Value* attribute = DescriptionMember(curve, "attribute");
        const rapidjson::Value* classID = DescriptionMember(curve, "classID");
        if (attribute == nullptr || classID == nullptr || !classID->IsInt())
            FailDescription(path, "a float curve expects \"attribute\" and an integer \"classID\"");
        record.attribute = NameText(*attribute, path + ".attribute", "attribute").c_str();
        record.classID = classID->GetInt();
        ReadKeys(curve, path, 1, false, record.curve);
        clip.GetFloatCurves().push_back(record);
    }
    else
        FailDescription(path + ".type", "unknown curve type " + DescriptionQuoted(kind) +
                                            " (expected: position, rotation, euler, scale, float)");
}

AnimationEvent ReadEvent(const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"time", "function", "string", "float", "int"}, "an event");
    AnimationEvent event;
    event.time = Components(json, "time", path, 1, true)[0];
    const rapidjson::Value* function = DescriptionMember(json, "function");
    if (function == nullptr)
        FailDescription(path, "an event expects \"function\"");
    event.functionName = NameText(*function, path + ".function", "function name").c_str();
    if (const rapidjson::Value* text = DescriptionMember(json, "string"))
        event.data = NameText(*text, path + ".string", "string parameter").c_str();
    event.floatParameter = Components(json, "float", path, 1, false)[0];
    if (const rapidjson::Value* integer = DescriptionMember(json, "int"))
    {
        if (!integer->IsInt())
            FailDescription(path + ".int", "expects an integer");
        event.intParameter = integer->GetInt();
    }
    return event;
}
} // namespace

Object& WriteDescriptionAnimationClip(GameBuilder& builder, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"name", "class", "legacy", "compressed", "wrapMode", "frameRate", "curves", "events"},
              "an animation clip");
    AnimationClip& clip = builder.CreateObject<AnimationClip>();
    if (const rapidjson::Value* legacy = DescriptionMember(json, "legacy"))
    {
        if (!legacy->IsBool())
            FailDescription(path + ".legacy", "expects true or false");
        clip.SetLegacy(legacy->GetBool());
    }
    if (const rapidjson::Value* compressed = DescriptionMember(json, "compressed"))
    {
        if (!compressed->IsBool())
            FailDescription(path + ".compressed", "expects true or false");
        clip.SetCompressed(compressed->GetBool());
    }
    if (const rapidjson::Value* mode = DescriptionMember(json, "wrapMode"))
        clip.SetWrapMode(WrapModeCode(*mode, path + ".wrapMode"));
    if (const rapidjson::Value* rate = DescriptionMember(json, "frameRate"))
    {
        const float fps = Number(*rate, path + ".frameRate");
        if (!(fps >= 0.00001f))
            FailDescription(path + ".frameRate", "expects a frame rate above 0");
        clip.SetSampleRate(fps);
    }
    if (const rapidjson::Value* curves = DescriptionMember(json, "curves"))
    {
        ArrayOf(*curves, path + ".curves", kMaxClipCurves, "curves");
        for (rapidjson::SizeType i = 0; i < curves->Size(); ++i)
            ReadCurve(clip, (*curves)[i], DescriptionElementPath(path + ".curves", i));
    }
    if (const rapidjson::Value* events = DescriptionMember(json, "events"))
    {
        ArrayOf(*events, path + ".events", kMaxClipEvents, "events");
        std::vector<AnimationEvent> list;
        for (rapidjson::SizeType i = 0; i < events->Size(); ++i)
            list.push_back(ReadEvent((*events)[i], DescriptionElementPath(path + ".events", i)));
        clip.SetEvents(list.data(), list.size());
    }
    clip.CurvesChanged();
    return clip;
}
