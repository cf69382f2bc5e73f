#pragma once
// Shader assets as the builder writes them: the team's own built-in shader
// texts, and shaders whose compiled sub-program records travel in the
// stored blob, packed with liblz4's block compressor. Main thread; the
// engine must be started.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <vector>

class GameBuilder;
class Object;
class ScriptMapper;
class Shader;

// The text of a built-in shader the team wrote, by its resource file name;
// null for one it has not written.
const char* TeamMadeShaderText(const char* fileName);

// The unpacked blob of these records: the count, then each record's offset
// and size, then the records.
std::vector<uint8_t> PackSubProgramRecords(const std::vector<std::vector<uint8_t>>& records);

// A new shader of the text, named as the text declares, whose stored blob
// holds the records; the player parses it when it loads.
Shader& CreateShaderAsset(GameBuilder& builder, const QueltStr& text,
                          const std::vector<std::vector<uint8_t>>& records = {});

// Names every shader among the objects in the name map.
void AddShadersToNameMap(ScriptMapper& mapper, const std::vector<Object*>& objects);
