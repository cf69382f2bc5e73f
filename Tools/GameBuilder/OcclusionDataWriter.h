#pragma once
// A scene description's baked occlusion data ("settings.occlusionData"):
// objects with user IDs and boxes, portals joining two cells, cells with
// the objects they see, written as the occlusion runtime's block. Faults
// throw DescriptionError with the value's JSON path. Any thread.

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> OcclusionDataFromJson(const rapidjson::Value& json, const std::string& path);
