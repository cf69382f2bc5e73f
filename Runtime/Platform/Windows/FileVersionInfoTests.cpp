#include "Runtime/Platform/Windows/FileVersionInfo.h"

#include "Runtime/Platform/Windows/VersionResourceForTests.h"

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
using namespace version_resource_for_tests;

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
