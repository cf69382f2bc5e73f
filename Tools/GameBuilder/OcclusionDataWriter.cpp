/*
 * Checks the JSON value by value while copying it into an OcclusionData::Description, and has
 * OcclusionData::Write turn that into bytes. The helpers each test one kind of value and report a
 * fault with its JSON path through FailDescription, which throws, so the code after a check can
 * rely on it. The cell count is taken first because portals refer to cells, and objects are read
 * before cells because cells refer to objects.
 */
#include "Tools/GameBuilder/OcclusionDataWriter.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"

#include <cmath>
#include <limits>

namespace
{
// Returns the value it checked, so that a caller can test and use it in one expression.
const rapidjson::Value& Array(const rapidjson::Value& value, const std::string& path, const char* what)
{
    if (!value.IsArray())
        FailDescription(path, std::string("expects an array of ") + what);
    return value;
}

// Takes a pointer because a member that is absent comes as null, which gets its own message.
void Point(const rapidjson::Value* value, const std::string& path, float out[3])
{
    if (value == nullptr)
        FailDescription(path, "is missing (x, y, z)");
    if (!value->IsArray() || value->Size() != 3)
        FailDescription(path, "expects three numbers (x, y, z)");
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        const rapidjson::Value& number = (*value)[i];
        // JSON numbers are read as doubles: 1e39 is finite there but beyond the largest float,
        // about 3.4e38, so it is refused before the conversion.
        if (!number.IsNumber() || !std::isfinite(number.GetDouble()) ||
            std::fabs(number.GetDouble()) > std::numeric_limits<float>::max())
            FailDescription(DescriptionElementPath(path, i), "expects a finite number");
        out[i] = float(number.GetDouble());
    }
}

OcclusionData::Box Box(const rapidjson::Value& json, const std::string& path)
{
    OcclusionData::Box box;
    Point(DescriptionMember(json, "min"), DescriptionMemberPath(path, "min"), box.min);
    Point(DescriptionMember(json, "max"), DescriptionMemberPath(path, "max"), box.max);
    // Equal values pass, so a box may be flat along an axis.
    for (int i = 0; i < 3; ++i)
        if (box.min[i] > box.max[i])
            FailDescription(path, "has a \"min\" above its \"max\"");
    return box;
}

// Negative and fractional numbers fail IsUint. With a count of 3 the values 0 to 2 pass; with a
// count of 0 none does.
uint32_t Index(const rapidjson::Value& value, const std::string& path, size_t count, const char* what)
{
    if (!value.IsUint() || value.GetUint() >= count)
        FailDescription(path, std::string("expects the index of one of the ") + std::to_string(count) + " " + what);
    return value.GetUint();
}

int32_t UserID(const rapidjson::Value& json, const std::string& path)
{
    const rapidjson::Value* id = DescriptionMember(json, "userID");
    if (id == nullptr)
        FailDescription(path, "has no \"userID\"");
    if (!id->IsInt() || id->GetInt() < 0)
        FailDescription(DescriptionMemberPath(path, "userID"), "expects a whole number from 0");
    return id->GetInt();
}
} // namespace

std::vector<uint8_t> OcclusionDataFromJson(const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"objects", "portals", "cells"}, "occlusion data");
    OcclusionData::Description description;
    const rapidjson::Value* cells = DescriptionMember(json, "cells");
    const rapidjson::Value* objects = DescriptionMember(json, "objects");
    const rapidjson::Value* portals = DescriptionMember(json, "portals");
    // Without "cells" the count is 0, so a portal's indices are then refused and the cell loop
    // below does not touch the null pointer.
    const size_t cellCount = cells != nullptr ? Array(*cells, DescriptionMemberPath(path, "cells"), "cells").Size() : 0;
    if (objects != nullptr)
    {
        const std::string objectsPath = DescriptionMemberPath(path, "objects");
        // The array check is in the loop condition, so a value of another type fails before its
        // first element is read.
        for (rapidjson::SizeType i = 0; i < Array(*objects, objectsPath, "objects").Size(); ++i)
        {
            const std::string at = DescriptionElementPath(objectsPath, i);
            CheckKeys((*objects)[i], at, {"userID", "min", "max"}, "an occlusion object");
            OcclusionData::Object object;
            object.userID = UserID((*objects)[i], at);
            object.box = Box((*objects)[i], at);
            description.objects.push_back(object);
        }
    }
    if (portals != nullptr)
    {
        const std::string portalsPath = DescriptionMemberPath(path, "portals");
        for (rapidjson::SizeType i = 0; i < Array(*portals, portalsPath, "portals").Size(); ++i)
        {
            const std::string at = DescriptionElementPath(portalsPath, i);
            const rapidjson::Value& entry = (*portals)[i];
            CheckKeys(entry, at, {"userID", "cells", "min", "max"}, "an occlusion portal");
            const rapidjson::Value* joined = DescriptionMember(entry, "cells");
            const std::string joinedPath = DescriptionMemberPath(at, "cells");
            if (joined == nullptr || !joined->IsArray() || joined->Size() != 2)
                FailDescription(joinedPath, "expects the two cells the portal joins");
            OcclusionData::Portal portal;
            portal.userID = UserID(entry, at);
            portal.cellA = Index((*joined)[0], DescriptionElementPath(joinedPath, 0), cellCount, "cells");
            portal.cellB = Index((*joined)[1], DescriptionElementPath(joinedPath, 1), cellCount, "cells");
            portal.box = Box(entry, at);
            description.portals.push_back(portal);
        }
    }
    const std::string cellsPath = DescriptionMemberPath(path, "cells");
    for (rapidjson::SizeType i = 0; i < cellCount; ++i)
    {
        const std::string at = DescriptionElementPath(cellsPath, i);
        const rapidjson::Value& entry = (*cells)[i];
        CheckKeys(entry, at, {"min", "max", "visible"}, "an occlusion cell");
        OcclusionData::Cell cell;
        cell.box = Box(entry, at);
        // A cell without "visible" is accepted and sees no objects.
        if (const rapidjson::Value* visible = DescriptionMember(entry, "visible"))
        {
            const std::string visiblePath = DescriptionMemberPath(at, "visible");
            // The numbers are positions in "objects", not user IDs: with four objects 4 is
            // refused, even when one of them has the user ID 4.
            for (rapidjson::SizeType k = 0; k < Array(*visible, visiblePath, "object indices").Size(); ++k)
                cell.visibleObjects.push_back(Index((*visible)[k], DescriptionElementPath(visiblePath, k),
                                                    description.objects.size(), "objects"));
        }
        description.cells.push_back(cell);
    }
    return OcclusionData::Write(description);
}
