/*
 * Checks the sparse texture code against a fake driver that turns sparse GL calls into lines of
 * text. The fixture makes a real Core 4.5 device, forces the sparse caps flag on and swaps ten
 * entries of the device's function table for the fake's. The tests then go through the device's
 * own calls and compare the recorded text, the map entry and the log. The bind path and the
 * direct-state-access path must give the same text. The real entries have to be back in the table
 * before the device is destroyed.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/SparseTexturesGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <sstream>
#include <string>
#include <vector>

namespace
{
// Mesa has no sparse textures: the sparse calls of the device's table go to
// this driver, which answers the page size and level count it is given and
// writes down every call as a line. The rest of the table stays Mesa's.
struct FakeSparseDriver
{
    // Knobs the tests turn before creating a texture, because the page size and level count are
    // asked for during creation.
    int pageWidth = 128, pageHeight = 128;
    int sparseLevels = 4;
    std::vector<std::string> calls;

    // GL entries are plain function pointers without an object, so the fakes reach their driver
    // through this one pointer. Install sets it, and one driver can be active at a time.
    static FakeSparseDriver*& Current()
    {
        static FakeSparseDriver* current = nullptr;
        return current;
    }
    static void Note(std::ostringstream& line) { Current()->calls.push_back(line.str()); }

    // Queries leave no line in the calls, so an empty list means that no fake parameter, storage,
    // commitment or write call was made, not that nothing was asked.
    static void APIENTRY GetInternalformativ(GLenum, GLenum, GLenum pname, GLsizei, GLint* params)
    {
        *params = pname == GL_VIRTUAL_PAGE_SIZE_X_ARB   ? Current()->pageWidth
                  : pname == GL_VIRTUAL_PAGE_SIZE_Y_ARB ? Current()->pageHeight
                                                        : 0;
    }
    static void APIENTRY GetTexParameteriv(GLenum, GLenum pname, GLint* params)
    {
        *params = pname == GL_NUM_SPARSE_LEVELS_ARB ? Current()->sparseLevels : 0;
    }
    // The direct-state-access fakes forward to their bind-path twins and drop the texture name.
    // That is why one expected string serves both paths.
    static void APIENTRY GetTextureParameteriv(GLuint, GLenum pname, GLint* params)
    {
        GetTexParameteriv(0, pname, params);
    }
    static void APIENTRY TexParameteri(GLenum, GLenum pname, GLint value)
    {
        // The parameter name is written in hex without a prefix and the value in decimal, which is
        // the form kSparseOn has.
        std::ostringstream line;
        line << "param " << std::hex << pname << std::dec << "=" << value;
        Note(line);
    }
    static void APIENTRY TextureParameteri(GLuint, GLenum pname, GLint value) { TexParameteri(0, pname, value); }
    static void APIENTRY TexStorage2D(GLenum, GLsizei levels, GLenum, GLsizei width, GLsizei height)
    {
        std::ostringstream line;
        line << "storage " << levels << " " << width << "x" << height;
        Note(line);
    }
    static void APIENTRY TextureStorage2D(GLuint, GLsizei levels, GLenum format, GLsizei width, GLsizei height)
    {
        TexStorage2D(0, levels, format, width, height);
    }
    static void APIENTRY TexPageCommitment(GLenum, GLint level, GLint x, GLint y, GLint, GLsizei width, GLsizei height,
                                           GLsizei, GLboolean commit)
    {
        // Offsets and sizes are in texels, not tiles: tile (1, 2) of 128 x 128 pages reads
        // "128,256 128x128".
        std::ostringstream line;
        line << (commit ? "commit " : "decommit ") << level << " " << x << "," << y << " " << width << "x" << height;
        Note(line);
    }
    static void APIENTRY TexturePageCommitment(GLuint, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                                               GLsizei height, GLsizei depth, GLboolean commit)
    {
        TexPageCommitment(0, level, x, y, z, width, height, depth, commit);
    }
    // Records where a write goes and never reads the data. No direct-state-access twin is
    // replaced, so the expected "write" lines need the tile code to write through the bound
    // texture on both paths.
    static void APIENTRY TexSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum,
                                       GLenum, const void*)
    {
        std::ostringstream line;
        line << "write " << level << " " << x << "," << y << " " << width << "x" << height;
        Note(line);
    }

    void Install(GLFunctionsGLES& gl)
    {
        Current() = this;
        m_Saved = &gl;
        m_Installing = true;
        Swap(gl);
    }
    // Mesa's entries back, before the device cleans up.
    void Uninstall()
    {
        // Set before Swap, which would otherwise save the fakes as the real entries. The null
        // check makes a second call harmless, and TearDown does call again after a test has
        // already destroyed its device.
        m_Installing = false;
        if (m_Saved != nullptr)
            Swap(*m_Saved);
        m_Saved = nullptr;
    }

private:
    // Mesa may lack an entry (the commitments): the direction is kept apart.
    template <class T> void Exchange(T& entry, T& saved, T fake)
    {
        // All three arguments must give the same T, so a fake whose signature differs from its GL
        // prototype does not compile.
        if (m_Installing)
        {
            saved = entry;
            entry = fake;
        }
        else
            entry = saved;
    }
    // One list serves both directions, so an entry added here is put back by Uninstall too. It
    // also needs a field in Real.
    void Swap(GLFunctionsGLES& gl)
    {
        Exchange(gl.glGetInternalformativ, m_Real.glGetInternalformativ, &GetInternalformativ);
        Exchange(gl.glGetTexParameteriv, m_Real.glGetTexParameteriv, &GetTexParameteriv);
        Exchange(gl.glGetTextureParameteriv, m_Real.glGetTextureParameteriv, &GetTextureParameteriv);
        Exchange(gl.glTexParameteri, m_Real.glTexParameteri, &TexParameteri);
        Exchange(gl.glTextureParameteri, m_Real.glTextureParameteri, &TextureParameteri);
        Exchange(gl.glTexStorage2D, m_Real.glTexStorage2D, &TexStorage2D);
        Exchange(gl.glTextureStorage2D, m_Real.glTextureStorage2D, &TextureStorage2D);
        Exchange(gl.glTexPageCommitment, m_Real.glTexPageCommitment, &TexPageCommitment);
        Exchange(gl.glTexturePageCommitment, m_Real.glTexturePageCommitment, &TexturePageCommitment);
        Exchange(gl.glTexSubImage2D, m_Real.glTexSubImage2D, &TexSubImage2D);
    }
    struct Real
    {
        PFNGLGETINTERNALFORMATIVPROC glGetInternalformativ = nullptr;
        PFNGLGETTEXPARAMETERIVPROC glGetTexParameteriv = nullptr;
        PFNGLGETTEXTUREPARAMETERIVPROC glGetTextureParameteriv = nullptr;
        PFNGLTEXPARAMETERIPROC glTexParameteri = nullptr;
        PFNGLTEXTUREPARAMETERIPROC glTextureParameteri = nullptr;
        PFNGLTEXSTORAGE2DPROC glTexStorage2D = nullptr;
        PFNGLTEXTURESTORAGE2DPROC glTextureStorage2D = nullptr;
        PFNGLTEXPAGECOMMITMENTARBPROC glTexPageCommitment = nullptr;
        PFNGLTEXTUREPAGECOMMITMENTEXTPROC glTexturePageCommitment = nullptr;
        PFNGLTEXSUBIMAGE2DPROC glTexSubImage2D = nullptr;
    } m_Real;
    GLFunctionsGLES* m_Saved = nullptr;
    bool m_Installing = false;
};

// Every call ends in "; ", the last one included, so the expected strings do too. No calls give an
// empty string.
std::string Joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += call + "; ";
    return text;
}

const std::string kSparseOn = "param 91a6=1; ";
} // namespace

class SparseTexturesGLESTest : public DeviceGLESTest
{
protected:
    // A Core 4.5 device whose sparse calls reach the fake driver, on the
    // direct-state-access path or the bind path.
    bool MakeSparseDevice(bool directStateAccess)
    {
        if (MakeDevice(kGfxLevelCore45) == nullptr)
            return false;
        // Overrides the caps to choose the code path, so both paths can run on the same kind of
        // device.
        GetGraphicsCaps().gl.hasDirectStateAccess = directStateAccess;
        GetGraphicsCaps().hasSparseTextures = 1;
        m_Driver.Install(m_Device->GetFunctions());
        return true;
    }
    void DestroySparseDevice()
    {
        // The order matters: the device's clean-up must reach the real driver, not the fake.
        m_Driver.Uninstall();
        DestroyDevice();
    }
    void TearDown() override
    {
        DestroySparseDevice();
        // The driver is a member of the fixture and dies with it, so the static pointer must not
        // outlive the test.
        FakeSparseDriver::Current() = nullptr;
        DeviceGLESTest::TearDown();
    }

    FakeSparseDriver m_Driver;
};

TEST_F(SparseTexturesGLESTest, CreationAsksThePageSizeAndCommitsTheMipTail)
{
    SKIP_WITHOUT_GL();
    const struct
    {
        // The sparse level count is what the driver will answer; the tile size, entry, calls and
        // error are what must come of it.
        int width, height, mips, sparseLevels;
        int tileWidth, tileHeight;
        bool stored;
        std::string calls;
        const char* error;
    } cases[] = {
        // Levels 0-3 are pages; the tail from level 4 (64 x 64) is committed whole.
        {1024, 1024, 11, 4, 128, 128, true, kSparseOn + "storage 11 1024x1024; commit 4 0,0 64x64; ", nullptr},
        // Every level sparse: no tail.
        {256, 128, 2, 2, 128, 128, true, kSparseOn + "storage 2 256x128; ", nullptr},
        {1000, 1000, 1, 1, 1, 1, false, "",
         "Tile size for this format is 128x128; trying to create texture of size 1000x1000"},
    };
    for (bool directStateAccess : {true, false})
    {
        ASSERT_TRUE(MakeSparseDevice(directStateAccess));
        // Both passes use ids 301 to 303, which works because each case deletes its texture and
        // with it the entry.
        TextureID id = 300;
        for (const auto& c : cases)
        {
            ++id;
            m_Driver.calls.clear();
            m_Driver.sparseLevels = c.sparseLevels;
            LogCapture log;
            const TextureTileSize tile =
                m_Device->CreateSparseTexture(id, c.width, c.height, kTexFormatRGBA32, c.mips, 0);
            EXPECT_EQ(tile.width, c.tileWidth) << c.width;
            EXPECT_EQ(tile.height, c.tileHeight) << c.width;
            EXPECT_EQ(FindSparseTextureGLES(id) != nullptr, c.stored) << c.width;
            EXPECT_EQ(Joined(m_Driver.calls), c.calls) << c.width << " dsa " << directStateAccess;
            if (c.error != nullptr)
            {
                EXPECT_TRUE(log.Contains(c.error)) << c.width;
            }
            m_Device->DeleteTexture(id);
            EXPECT_EQ(FindSparseTextureGLES(id), nullptr) << "deleting a texture drops its entry";
        }
        DestroySparseDevice();
    }
}

TEST_F(SparseTexturesGLESTest, NoTextureWithoutTheCapsFlagOrAPageSize)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeSparseDevice(true));
    // With the flag off the answer must be the 1 x 1 tile, although the fake driver would offer
    // 128 x 128 pages.
    GetGraphicsCaps().hasSparseTextures = 0;
    TextureTileSize tile = m_Device->CreateSparseTexture(310, 256, 256, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(tile.width, 1);
    EXPECT_EQ(tile.height, 1);
    EXPECT_EQ(FindSparseTextureGLES(310), nullptr);
    EXPECT_TRUE(m_Driver.calls.empty());

    // A driver without pages for the format answers 0: refused, never a
    // division by it.
    GetGraphicsCaps().hasSparseTextures = 1;
    // Only the width becomes 0; the height keeps its 128, hence "0x128" in the error.
    m_Driver.pageWidth = 0;
    LogCapture log;
    tile = m_Device->CreateSparseTexture(311, 256, 256, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(tile.width, 1);
    EXPECT_EQ(FindSparseTextureGLES(311), nullptr);
    EXPECT_TRUE(log.Contains("Tile size for this format is 0x128"));
    EXPECT_TRUE(m_Driver.calls.empty());
    // The texture itself stays the id's until it is deleted, as any other.
    m_Device->DeleteTexture(311);
}

TEST_F(SparseTexturesGLESTest, TilesCommitOnSparseLevelsAndWriteWhatTheLevelHolds)
{
    SKIP_WITHOUT_GL();
    // One full RGBA32 page, 65536 bytes. Smaller levels pass the same buffer with a smaller byte
    // count.
    const std::vector<uint8_t> tile(128 * 128 * 4, 0x5A);
    const struct
    {
        int x, y, mip;
        bool data;
        size_t bytes;
        std::string calls;
    } cases[] = {
        {1, 2, 0, true, tile.size(), "commit 0 128,256 128x128; write 0 128,256 128x128; "},
        {0, 0, 3, true, tile.size(), "commit 3 0,0 128x128; write 3 0,0 128x128; "},
        // Level 5 lies in the committed tail, and holds only 32 x 32 texels.
        {0, 0, 5, true, 32 * 32 * 4, "write 5 0,0 32x32; "},
        {1, 2, 0, false, 0, "decommit 0 128,256 128x128; "},
        {0, 0, 5, false, 0, ""},
        // Short data: refused before GL reads past it.
        {0, 0, 0, true, tile.size() - 1, ""},
        {0, 0, 5, true, 32 * 32 * 4 - 4, ""},
    };
    for (bool directStateAccess : {true, false})
    {
        ASSERT_TRUE(MakeSparseDevice(directStateAccess));
        m_Driver.sparseLevels = 4;
        const TextureTileSize size = m_Device->CreateSparseTexture(320, 1024, 1024, kTexFormatRGBA32, 11, 0);
        ASSERT_EQ(size.width, 128);
        for (const auto& c : cases)
        {
            m_Driver.calls.clear();
            LogCapture log;
            m_Device->UploadSparseTextureTile(320, c.x, c.y, c.mip, c.data ? tile.data() : nullptr, c.bytes, 0);
            EXPECT_EQ(Joined(m_Driver.calls), c.calls) << c.mip << " " << c.bytes << " dsa " << directStateAccess;
            // An error is due exactly when data was given and nothing was called. The emptied tail
            // tile also makes no call, but it has no data and so must stay silent.
            EXPECT_EQ(log.Contains("Sparse texture tile refused"), c.data && c.calls.empty()) << c.bytes;
        }
        // Ids without an entry are ignored.
        m_Driver.calls.clear();
        // Id 321 never had an entry and 320 loses its own with the deletion. Both uploads carry
        // full data, so the missing entry is the one thing that stops them.
        m_Device->UploadSparseTextureTile(321, 0, 0, 0, tile.data(), tile.size(), 0);
        m_Device->DeleteTexture(320);
        m_Device->UploadSparseTextureTile(320, 0, 0, 0, tile.data(), tile.size(), 0);
        EXPECT_TRUE(m_Driver.calls.empty()) << Joined(m_Driver.calls);
        DestroySparseDevice();
    }
}
