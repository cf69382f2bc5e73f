/*
 * Builds byte images from the inside out: Node nests texts and tables into a version resource, and
 * PortableExecutable wraps such a resource in a minimal 64-bit image. Lengths are written after
 * the content they cover, once it is known. The wrapper does not look into the resource, so a test
 * may also hand it damaged bytes.
 */
#pragma once
// Version resources and the PE files that hold them, laid out from the
// format's tables, for the readers' tests. Tests only.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace version_resource_for_tests
{
using Bytes = std::vector<uint8_t>;

// Pads relative to the start of b. A node's inner alignment therefore holds in the finished
// resource only if its parent places it at a multiple of four.
inline void Pad4(Bytes& b)
{
    while (b.size() % 4 != 0)
        b.push_back(0);
}
// Overwrites in place, so the buffer must already reach past the field. The bytes go in host
// order, which has to be little-endian to match the format.
inline void Put16(Bytes& b, size_t at, uint16_t v)
{
    std::memcpy(b.data() + at, &v, 2);
}
inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
inline void Append16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}

// One node of a version resource, laid out by the format's rules: lengths,
// key, padding, value, padded children.
inline Bytes Node(const std::u16string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
                  const std::vector<Bytes>& children = {})
{
    // Room for total length, value length and type, filled in at the end. "Translation" takes 6 +
    // 24 = 30 bytes, is padded to 32, and with its 4-byte value ends at 36.
    Bytes b(6, 0);
    for (char16_t c : key)
        Append16(b, c);
    Append16(b, 0);
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children)
    {
        Pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // Covers the children but not the padding a parent adds afterwards. It is a 16-bit field, so
    // the whole tree must stay below 64 KB.
    Put16(b, 0, uint16_t(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

inline Bytes Text(const std::u16string& name, const std::u16string& text)
{
    Bytes value;
    for (char16_t c : text)
        Append16(value, c);
    Append16(value, 0);
    // Text values are counted in UTF-16 units with the terminator, binary ones in bytes: "Quelt
    // Games" counts 12, the fixed block 52.
    return Node(name, 1, value, uint16_t(text.size() + 1));
}

inline Bytes VersionResource(const std::u16string& stringTable, const std::u16string& description,
                             const uint16_t fileVersion[4] = nullptr)
{
    static const uint16_t kDefaultVersion[4] = {10, 0, 10586, 0};
    const uint16_t* v = fileVersion != nullptr ? fileVersion : kDefaultVersion;
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    // Two parts share each word, the first in the upper half: 10.0.10586.0 gives 0x000A0000 and
    // 0x295A0000.
    Put32(fixed, 8, (uint32_t(v[0]) << 16) | v[1]);
    Put32(fixed, 12, (uint32_t(v[2]) << 16) | v[3]);
    Put32(fixed, 16, (5u << 16) | 3); // product 5.3
    Put32(fixed, 20, (1u << 16) | 2); // .1.2
    // Does not follow stringTable, so a caller can make the two disagree.
    Bytes translation;
    Append16(translation, 0x0409);
    Append16(translation, 0x04b0);
    const Bytes strings = Node(u"StringFileInfo", 1, {}, 0,
                               {Node(stringTable, 1, {}, 0,
                                     {Text(u"CompanyName", u"Quelt Games"), Text(u"FileDescription", description),
                                      Text(u"ProductName", u"Player \U0001F600")})});
    const Bytes vars = Node(u"VarFileInfo", 1, {}, 0, {Node(u"Translation", 0, translation, 4)});
    return Node(u"VS_VERSION_INFO", 0, fixed, 52, {strings, vars});
}

// A PE32+ file with one resource section holding the version resource,
// assembled from the format's tables.
inline Bytes PortableExecutable(const Bytes& resource, uint32_t claimedSize = 0)
{
    // The headers end at 0x170 and fit in these 0x200 bytes; the section follows directly.
    Bytes file(0x200, 0);
    file[0] = 'M', file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    file[0x40] = 'P', file[0x41] = 'E';
    const size_t coff = 0x44;
    Put16(file, coff, 0x8664);
    Put16(file, coff + 2, 1);
    Put16(file, coff + 16, 240);
    const size_t optional = coff + 20;
    Put16(file, optional, 0x20b);
    Put32(file, optional + 108, 16);
    const uint32_t resourceRva = 0x1000;
    Bytes section(0x58, 0);
    // Type 16 -> name 1 -> language 0x409 -> data entry.
    const uint32_t entries[][3] = {{0x00, 16, 0x80000018u}, {0x18, 1, 0x80000030u}, {0x30, 0x409, 0x48}};
    // Three directories of 24 bytes reach 0x48, and a 16-byte data entry reaches 0x58. The high
    // bit marks an offset to another directory; the last offset lacks it and names the data entry.
    for (const auto& e : entries)
    {
        Put16(section, e[0] + 14, 1);
        Put32(section, e[0] + 16, e[1]);
        Put32(section, e[0] + 20, e[2]);
    }
    // This is an address in the loaded image, unlike the offsets above: 0x1058, found at 0x258 in
    // the file.
    Put32(section, 0x48, resourceRva + 0x58);
    // A nonzero claimedSize lets the entry promise more bytes than the section holds.
    Put32(section, 0x4C, claimedSize != 0 ? claimedSize : uint32_t(resource.size()));
    section.insert(section.end(), resource.begin(), resource.end());
    // The directories start at 112 in this header kind, 8 bytes each, and resources are the third.
    Put32(file, optional + 112 + 16, resourceRva);
    Put32(file, optional + 112 + 20, uint32_t(section.size()));
    const size_t table = optional + 240;
    std::memcpy(file.data() + table, ".rsrc", 5);
    Put32(file, table + 8, uint32_t(section.size()));
    Put32(file, table + 12, resourceRva);
    Put32(file, table + 16, uint32_t(section.size()));
    Put32(file, table + 20, 0x200);
    file.insert(file.end(), section.begin(), section.end());
    return file;
}
} // namespace version_resource_for_tests
