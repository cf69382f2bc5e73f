/*
 * Walks a DXBC container's chunk table to its first SHDR or SHEX chunk and steps through that
 * chunk's instructions, gathering one bit mask per kind of view declared at a texture register.
 * Offsets and lengths found in the bytes are checked against what remains before they are used.
 * The masks build up in a local and reach the caller only after the whole chunk has parsed, so a
 * failure halfway leaves them empty.
 */
#include "Runtime/GfxDevice/D3D12/D3D12ProgramDeclarations.h"

#include <cstring>

namespace
{
// The word may sit at any address, so it is copied out instead of being read through a cast
// pointer.
uint32_t ReadDeclarationWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Opcodes and the resource dimensions of the shader model 4 and 5 token
// format.
constexpr uint32_t kDeclarationOpCustomData = 0x35;
constexpr uint32_t kDeclarationOpResource = 0x58;
constexpr uint32_t kDeclarationOpResourceRaw = 0xA1;
constexpr uint32_t kDeclarationOpResourceStructured = 0xA2;
constexpr uint32_t kDeclarationOperandResource = 7;

// The register of a declaration's operand (type t, one immediate index),
// or -1.
int DeclaredResourceRegister(const uint32_t* words, uint32_t length)
{
    // Opcode token, operand token and register index: anything shorter names no register.
    if (length < 3)
        return -1;
    const uint32_t operand = words[1];
    const uint32_t type = (operand >> 12) & 0xFF;
    const uint32_t dimension = (operand >> 20) & 3;
    const uint32_t representation = (operand >> 22) & 7;
    const bool extended = (operand >> 31) != 0;
    // An extended operand would put another token where the index is expected. 0x00107000 passes:
    // type 7, one dimension, immediate index.
    if (type != kDeclarationOperandResource || dimension != 1 || representation != 0 || extended)
        return -1;
    // The masks have 32 bits, and a shift by 32 or more would be undefined.
    return words[2] < 32 ? int(words[2]) : -1;
}
} // namespace

bool ReadD3D12DeclaredViews(const uint8_t* code, size_t size, D3D12DeclaredViews* out)
{
    *out = D3D12DeclaredViews();
    if (code == nullptr || size < 32 || std::memcmp(code, "DXBC", 4) != 0)
        return false;
    const uint32_t total = ReadDeclarationWord(code + 24), chunks = ReadDeclarationWord(code + 28);
    // Testing total < 32 first keeps the subtraction from wrapping, and dividing keeps 4 * chunks
    // from overflowing. A total of 48 has room for four chunk offsets.
    if (total > size || total < 32 || chunks > (total - 32) / 4)
        return false;
    for (uint32_t c = 0; c < chunks; ++c)
    {
        const uint32_t offset = ReadDeclarationWord(code + 32 + 4 * c);
        // Compared with total - 8 because offset + 8 could wrap for a huge offset.
        if (offset > total - 8)
            return false;
        const uint32_t bytes = ReadDeclarationWord(code + offset + 4);
        if (bytes > total - 8 - offset)
            return false;
        if (std::memcmp(code + offset, "SHDR", 4) != 0 && std::memcmp(code + offset, "SHEX", 4) != 0)
            continue;
        // The version and length words, then the instructions; the length
        // counts words from the chunk's start.
        const uint8_t* chunk = code + offset + 8;
        // The count includes the version and length words themselves, hence at least 2.
        if (bytes < 8 || ReadDeclarationWord(chunk + 4) > bytes / 4 || ReadDeclarationWord(chunk + 4) < 2)
            return false;
        const uint32_t words = ReadDeclarationWord(chunk + 4);
        D3D12DeclaredViews found;
        uint32_t at = 2;
        while (at < words)
        {
            uint32_t instruction[4] = {0, 0, 0, 0};
            const uint32_t token = ReadDeclarationWord(chunk + 4 * at);
            const uint32_t opcode = token & 0x7FF;
            uint32_t length = (token >> 24) & 0x7F;
            // Custom data keeps its length in a full second word, since the token's seven bits end
            // at 127. Without a second word the length becomes 0 and is refused below.
            if (opcode == kDeclarationOpCustomData)
                length = at + 1 < words ? ReadDeclarationWord(chunk + 4 * (at + 1)) : 0;
            // A zero length would leave `at` in place and loop forever.
            if (length == 0 || length > words - at)
                return false;
            // Words the instruction lacks stay zero.
            for (uint32_t i = 0; i < 4 && i < length; ++i)
                instruction[i] = ReadDeclarationWord(chunk + 4 * (at + i));
            // Tried on each instruction, declaration or not; the opcode tests below decide whether
            // the register counts.
            const int reg = DeclaredResourceRegister(instruction, length);
            if (reg >= 0)
            {
                const uint32_t bit = 1u << reg;
                if (opcode == kDeclarationOpResourceRaw || opcode == kDeclarationOpResourceStructured)
                    found.buffers |= bit;
                else if (opcode == kDeclarationOpResource)
                {
                    // 1 buffer, 3 2D, 6 cube, 8 2D array; the others (1D,
                    // 3D, multisampled, cube arrays) are not recorded.
                    switch ((token >> 11) & 0x1F)
                    {
                    case 1:
                    {
                        // The first component's return type: 1 unorm,
                        // 2 snorm, 5 float.
                        const uint32_t type = instruction[3] & 0xF;
                        // The return type is the fourth word. Four float components read 0x5555,
                        // whose low four bits give 5.
                        found.buffers |= bit;
                        if (length >= 4 && (type == 1 || type == 2 || type == 5))
                            found.floatBuffers |= bit;
                        break;
                    }
                    case 3:
                        found.texture2D |= bit;
                        break;
                    case 6:
                        found.cubes |= bit;
                        break;
                    case 8:
                        found.texture2DArray |= bit;
                        break;
                    default:
                        break;
                    }
                }
            }
            at += length;
        }
        *out = found;
        // Shader chunks after the first are not looked at.
        return true;
    }
    return false;
}
