#pragma once
// One output's file of the procedural output cache: a 20-byte header (magic
// 0xF0000D01, width, height, the kit's pixel format and channel order, mip
// count, packed size P, unpacked size U) and one raw LZ4 block; the file is
// exactly P + 20 bytes. A file loads only when its block unpacks to exactly
// U bytes and U is the byte size of the mip chain its header describes in
// the output's format, so that an upload never reads past the pixels. Any
// thread; one file is written by one thread at a time.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

const uint32_t kProceduralCacheMagic = 0xF0000D01u;
const size_t kProceduralCacheHeaderSize = 20;

// The folder name of a material's outputs: its hash's 16 bytes as unsigned
// decimal numbers, one after the other.
QueltStr ProceduralCacheFolderName(const Hash128& hash);
// "<uid>.cache", the UID unsigned.
QueltStr ProceduralCacheFileName(uint32_t packageUID);

// The byte size of the chain: mipCount levels (0: the full chain), each
// halved, at least 1; 0 for a size or format that is not one.
uint64_t ProceduralCacheChainSize(int width, int height, int mipCount, int textureFormat);

// Writes the buffer's chain in the format; false (with the Part's messages
// for compression and write failures) leaves no file behind.
// makeRoom, when given, is asked for the file's bytes once the block is
// packed; its refusal gives up without a message.
bool WriteProceduralCacheFile(const char* path, const OutputTextureBuffer& buffer, int textureFormat,
                              bool (*makeRoom)(uint64_t bytes) = nullptr);
// The header check: a regular file with the magic whose length is P + 20.
bool CheckProceduralCacheFile(const char* path);
// Loads the file into the buffer, its pixels allocated with the Substance
// label (16-byte aligned); false when the file does not load.
bool LoadProceduralCacheFile(const char* path, int textureFormat, OutputTextureBuffer& buffer);

class ProceduralMaterialData;

namespace ProceduralCache
{
// The folder of the material's outputs in the current asset cache.
QueltStr FolderOf(const ProceduralMaterialData& request, bool create);
// Main thread: the folder lists files and every output's file passes the
// header check.
bool HasCachedData(const ProceduralMaterialData& request);
// Thread: loads the output files of a caching material (loading behaviour 4
// or 5, no input changed since the cache was written) into the outputs by
// texture instance ID (what was there goes), adding each loaded package UID
// to loaded; true when every output with a texture loaded. A file that does
// not load is deleted.
bool LoadOutputs(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs,
                 std::set<uint32_t>& loaded);
// Thread: writes the file of every output of the pass not loaded from the
// cache, at most once per request (flag 0x10000).
void StoreOutputs(ProceduralMaterialData& request, const std::map<int, OutputTextureBuffer>& outputs,
                  const std::set<uint32_t>& loaded);
} // namespace ProceduralCache
