#include "Runtime/Platform/Windows/FileVersionInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

void Pad4(Bytes& b)
{
    while (b.size() % 4 != 0)
        b.push_back(0);
}
void Put16(Bytes& b, size_t at, uint16_t v)
{
    std::memcpy(b.data() + at, &v, 2);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
void Append16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}

// One node of a version resource, laid out by the format's rules: lengths,
// key, padding, value, padded children.
Bytes Node(const std::u16string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
           const std::vector<Bytes>& children = {})
{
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
    Put16(b, 0, uint16_t(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

Bytes Text(const std::u16string& name, const std::u16string& text)
{
    Bytes value;
    for (char16_t c : text)
        Append16(value, c);
    Append16(value, 0);
    return Node(name, 1, value, uint16_t(text.size() + 1));
}

Bytes VersionResource(const std::u16string& stringTable, const std::u16string& description)
{
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, (10u << 16) | 0);     // file 10.0
    Put32(fixed, 12, (10586u << 16) | 0); // .10586.0
    Put32(fixed, 16, (5u << 16) | 3);     // product 5.3
    Put32(fixed, 20, (1u << 16) | 2);     // .1.2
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
Bytes PortableExecutable(const Bytes& resource, uint32_t claimedSize = 0)
{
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
    for (const auto& e : entries)
    {
        Put16(section, e[0] + 14, 1);
        Put32(section, e[0] + 16, e[1]);
        Put32(section, e[0] + 20, e[2]);
    }
    Put32(section, 0x48, resourceRva + 0x58);
    Put32(section, 0x4C, claimedSize != 0 ? claimedSize : uint32_t(resource.size()));
    section.insert(section.end(), resource.begin(), resource.end());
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

class FileVersionInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qfv-XXXXXX";
        m_Folder = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf " + m_Folder).c_str()); }
    std::u16string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return Wide(path);
    }
    static std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

    std::string m_Folder;
};

TEST_F(FileVersionInfoTest, ReadsVersionsAndStringsOfTheFirstTranslation)
{
    const std::u16string path = Write("game.dll", PortableExecutable(VersionResource(u"040904b0", u"Runtime")));
    FileVersionInfo info(path.c_str());
    ASSERT_TRUE(info.IsValid());
    uint16_t version[4];
    info.GetFileVersion(version);
    EXPECT_EQ(std::vector<uint16_t>(version, version + 4), (std::vector<uint16_t>{10, 0, 10586, 0}));
    info.GetProductVersion(version);
    EXPECT_EQ(std::vector<uint16_t>(version, version + 4), (std::vector<uint16_t>{5, 3, 1, 2}));
    char text[199];
    EXPECT_TRUE(info.GetCompanyName(text, sizeof(text)));
    EXPECT_STREQ(text, "Quelt Games");
    EXPECT_TRUE(info.GetProductName(text, sizeof(text)));
    EXPECT_STREQ(text, "Player \xF0\x9F\x98\x80");
    EXPECT_TRUE(info.GetFileDescription(text, sizeof(text)));
    EXPECT_STREQ(text, "Runtime");
    // A null buffer is refused.
    EXPECT_FALSE(info.GetCompanyName(nullptr, 10));
    EXPECT_EQ(info.GetFileName(), path);
}

TEST_F(FileVersionInfoTest, TextsAreCutToTheBufferLessTwo)
{
    const std::u16string path =
        Write("long.exe", PortableExecutable(VersionResource(u"040904b0", std::u16string(300, u'd'))));
    FileVersionInfo info(path.c_str());
    char text[199];
    std::memset(text, 'x', sizeof(text));
    ASSERT_TRUE(info.GetFileDescription(text, sizeof(text)));
    EXPECT_EQ(std::strlen(text), 197u);
    EXPECT_EQ(text[198], '\0') << "the whole buffer is zeroed first";
}

TEST_F(FileVersionInfoTest, StringsUnderAnotherTranslationStayEmpty)
{
    const std::u16string path = Write("other.dll", PortableExecutable(VersionResource(u"040704b0", u"Laufzeit")));
    FileVersionInfo info(path.c_str());
    ASSERT_TRUE(info.IsValid());
    uint16_t version[4];
    info.GetFileVersion(version);
    EXPECT_EQ(version[2], 10586);
    char text[32];
    EXPECT_TRUE(info.GetFileDescription(text, sizeof(text)));
    EXPECT_STREQ(text, "");
}

TEST_F(FileVersionInfoTest, FilesWithoutAReadableResourceAreInvalid)
{
    const Bytes good = PortableExecutable(VersionResource(u"040904b0", u"Runtime"));
    std::vector<std::u16string> paths = {u"", Wide(m_Folder + "/missing.dll"), Wide(m_Folder)};
    paths.push_back(Write("text.dll", Bytes{'h', 'e', 'l', 'l', 'o'}));
    paths.push_back(Write("huge.dll", PortableExecutable(VersionResource(u"040904b0", u"x"), 0xFFFFFFF0u)));
    // Truncated anywhere: inside the headers, the directories or the
    // resource itself.
    for (size_t size = 0; size < good.size(); size += 7)
        paths.push_back(Write("cut" + std::to_string(size) + ".dll", Bytes(good.begin(), good.begin() + long(size))));
    // A FIFO where a file was expected must not hang.
    const std::string fifo = m_Folder + "/pipe.dll";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(Wide(fifo));
    for (const std::u16string& path : paths)
    {
        FileVersionInfo info(path.c_str());
        EXPECT_FALSE(info.IsValid()) << std::string(path.begin(), path.end());
        uint16_t version[4] = {1, 1, 1, 1};
        info.GetFileVersion(version);
        EXPECT_EQ(version[0] | version[1] | version[2] | version[3], 0);
        char text[8] = "xxxxxxx";
        EXPECT_FALSE(info.GetCompanyName(text, sizeof(text)));
        EXPECT_STREQ(text, "");
    }
    FileVersionInfo none(nullptr);
    EXPECT_FALSE(none.IsValid());

    // A symbolic link to the file reads the file, as the system follows it.
    const std::string target = m_Folder + "/real.dll";
    Write("real.dll", good);
    ASSERT_EQ(symlink(target.c_str(), (m_Folder + "/link.dll").c_str()), 0);
    EXPECT_TRUE(FileVersionInfo(Wide(m_Folder + "/link.dll").c_str()).IsValid());
}
} // namespace
