#pragma once
// Linked programs kept as driver binaries between runs, one file per set of
// stage texts. The folder is private to the user (0700, ours, not a link),
// and so is the way to it: every folder from the root down is the user's
// or root's and closed to others unless sticky. It is opened once and every
// file goes through that descriptor, never a link; a folder moved or
// replaced after the check switches the cache off with one warning;
// each file names the driver that made it and carries a digest of its
// binary, all checked before the driver sees a byte, so a foreign, stale or
// damaged file is a miss and is rewritten by the next build. Files are
// written beside their place and renamed in. Device thread.

#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstdint>
#include <string>
#include <vector>

struct GLSLStagesGLES;
class ChannelAssigns;
class GLFunctionsGLES;

// Builds the folder under the temporary cache path ("" leaves the cache
// without a folder: every load misses, nothing is stored) and creates it.
// A folder of another user, a link, or a folder others may write on the
// way is refused with one warning: the cache is then off.
void PrepareProgramBinaryCacheGLES(const std::string& temporaryCachePath);
// The temporary cache path the player installs; caps detection prepares the
// folder under it when the driver hands out binaries. "" (the default) keeps
// the cache without a folder.
void SetProgramBinaryCacheBaseGLES(const std::string& temporaryCachePath);
const std::string& GetProgramBinaryCacheBaseGLES();
// The folder with its trailing "/", empty when there is none.
const std::string& GetProgramBinaryCacheFolderGLES();

// The 32 lowercase hex digits of the stage texts' MD5, taken before repair.
std::string ProgramBinaryKeyGLES(const GLSLStagesGLES& stages);

// The driver a file must come from.
struct ProgramBinaryDriverGLES
{
    std::string vendor, renderer, version;
};
ProgramBinaryDriverGLES CurrentProgramBinaryDriverGLES(GLFunctionsGLES& gl);

// The file's bytes for a binary, and the binary of a file's bytes: false
// when the bytes are short, of another version or driver, or damaged.
std::vector<uint8_t> EncodeProgramBinaryGLES(const ProgramBinaryDriverGLES& driver, uint32_t format,
                                             const uint8_t* binary, size_t size);
bool DecodeProgramBinaryGLES(const std::vector<uint8_t>& file, const ProgramBinaryDriverGLES& driver, uint32_t& format,
                             std::vector<uint8_t>& binary);

// The checked binary stored under the key; false on any miss (no file, not
// a regular file, too large, refused by DecodeProgramBinaryGLES).
bool ReadProgramBinaryFileGLES(const std::string& key, const ProgramBinaryDriverGLES& driver, uint32_t& format,
                               std::vector<uint8_t>& binary);
// Gives a linked program's binary to the driver-checked file of the key.
bool WriteProgramBinaryFileGLES(const std::string& key, const ProgramBinaryDriverGLES& driver, uint32_t format,
                                const uint8_t* binary, size_t size);

// Loads the key's binary into a new program with the vertex inputs of the
// text bound; on success program holds it, linked. False leaves 0.
bool LoadProgramBinaryGLES(GLFunctionsGLES& gl, const std::string& key, const std::string& text,
                           ChannelAssigns& channels, GLuint& program);
// Stores a program linked from source under the key.
void StoreProgramBinaryGLES(GLFunctionsGLES& gl, GLuint program, const std::string& key);
