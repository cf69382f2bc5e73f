#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const uint8_t kMagic[4] = {'Q', 'P', 'B', 'C'};
const uint32_t kVersion = 1;
// No driver hands out binaries near this; a larger file is not ours.
const size_t kMaxFileSize = 64u << 20;
const size_t kMaxDriverString = 4096;

std::string& Base()
{
    static std::string base;
    return base;
}

std::string& Folder()
{
    static std::string folder;
    return folder;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    PutU32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

void Digest(const uint8_t* data, size_t size, uint8_t digest[16])
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, size);
    MD5Final(digest, &context);
}

struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool U32(uint32_t& v)
    {
        if (bytes.size() - at < 4)
            return false;
        v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
            uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool Matches(const std::string& expected)
    {
        uint32_t size = 0;
        if (!U32(size) || size > kMaxDriverString || bytes.size() - at < size || size != expected.size())
            return false;
        const bool same = std::memcmp(bytes.data() + at, expected.data(), size) == 0;
        at += size;
        return same;
    }
};

// A folder we may trust: a real directory (not a link), ours, and closed to
// others. One left open by us is closed again; another user's is refused.
bool FolderIsPrivate(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool MakeFolders(const std::string& path)
{
    // Parents are made as usual; only the cache folder itself must be ours.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), slash + 1 == path.size() ? 0700 : 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string FilePath(const std::string& key)
{
    // Keys are our own hex digests; anything else could leave the folder.
    if (Folder().empty() || key.size() != 32 || key.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::string();
    return Folder() + key;
}
} // namespace

void PrepareProgramBinaryCacheGLES(const std::string& temporaryCachePath)
{
    Folder().clear();
    if (temporaryCachePath.empty())
        return;
    std::string folder = temporaryCachePath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/QueltShaderCache/";
    MakeFolders(folder);
    if (FolderIsPrivate(folder.substr(0, folder.size() - 1)))
        Folder() = folder;
    else
        printf_console("Shader cache folder '%s' is not private to this user; program binaries are not cached.\n",
                       folder.c_str());
}

void SetProgramBinaryCacheBaseGLES(const std::string& temporaryCachePath)
{
    Base() = temporaryCachePath;
}

const std::string& GetProgramBinaryCacheBaseGLES()
{
    return Base();
}

const std::string& GetProgramBinaryCacheFolderGLES()
{
    return Folder();
}

std::string ProgramBinaryKeyGLES(const GLSLStagesGLES& stages)
{
    MD5Context context;
    MD5Init(&context);
    for (const std::string* text : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
        MD5Update(&context, text->data(), text->size());
    uint8_t digest[16];
    MD5Final(digest, &context);
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (uint8_t b : digest)
    {
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

ProgramBinaryDriverGLES CurrentProgramBinaryDriverGLES(GLFunctionsGLES& gl)
{
    ProgramBinaryDriverGLES driver;
    std::string* fields[3] = {&driver.vendor, &driver.renderer, &driver.version};
    for (int i = 0; i < 3; ++i)
        if (const char* s = gl.GetString(i))
            *fields[i] = s;
    return driver;
}

std::vector<uint8_t> EncodeProgramBinaryGLES(const ProgramBinaryDriverGLES& driver, uint32_t format,
                                             const uint8_t* binary, size_t size)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kVersion);
    PutString(out, driver.vendor);
    PutString(out, driver.renderer);
    PutString(out, driver.version);
    PutU32(out, format);
    PutU32(out, uint32_t(size));
    uint8_t digest[16];
    Digest(binary, size, digest);
    out.insert(out.end(), digest, digest + 16);
    out.insert(out.end(), binary, binary + size);
    return out;
}

bool DecodeProgramBinaryGLES(const std::vector<uint8_t>& file, const ProgramBinaryDriverGLES& driver,
                             uint32_t& format, std::vector<uint8_t>& binary)
{
    Reader r{file};
    uint32_t version = 0, size = 0;
    if (file.size() < 4 || std::memcmp(file.data(), kMagic, 4) != 0)
        return false;
    r.at = 4;
    if (!r.U32(version) || version != kVersion || !r.Matches(driver.vendor) || !r.Matches(driver.renderer) ||
        !r.Matches(driver.version) || !r.U32(format) || !r.U32(size))
        return false;
    if (file.size() - r.at < 16 || file.size() - r.at - 16 != size || size == 0)
        return false;
    const uint8_t* stored = file.data() + r.at;
    const uint8_t* bytes = stored + 16;
    uint8_t digest[16];
    Digest(bytes, size, digest);
    if (std::memcmp(digest, stored, 16) != 0)
        return false;
    binary.assign(bytes, bytes + size);
    return true;
}

bool ReadProgramBinaryFileGLES(const std::string& key, const ProgramBinaryDriverGLES& driver, uint32_t& format,
                               std::vector<uint8_t>& binary)
{
    const std::string path = FilePath(key);
    if (path.empty())
        return false;
    // No link is followed and a FIFO never blocks the open; only a regular
    // file of a believable size is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::vector<uint8_t> file;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && size_t(st.st_size) <= kMaxFileSize;
    if (ok)
    {
        file.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < file.size())
        {
            const ssize_t n = read(fd, file.data() + got, file.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ok = got == file.size();
    }
    close(fd);
    return ok && DecodeProgramBinaryGLES(file, driver, format, binary);
}

bool WriteProgramBinaryFileGLES(const std::string& key, const ProgramBinaryDriverGLES& driver, uint32_t format,
                                const uint8_t* binary, size_t size)
{
    const std::string path = FilePath(key);
    if (path.empty() || size == 0 || size > kMaxFileSize)
        return false;
    const std::vector<uint8_t> file = EncodeProgramBinaryGLES(driver, format, binary, size);
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t put = 0;
    while (put < file.size())
    {
        const ssize_t n = write(fd, file.data() + put, file.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put += size_t(n);
    }
    const bool written = close(fd) == 0 && put == file.size();
    // rename replaces a link or FIFO at the path itself, never its target.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool LoadProgramBinaryGLES(GLFunctionsGLES& gl, const std::string& key, const std::string& text,
                           ChannelAssigns& channels, GLuint& program)
{
    program = 0;
    if (!gl.glProgramBinary)
        return false;
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    if (!ReadProgramBinaryFileGLES(key, CurrentProgramBinaryDriverGLES(gl), format, binary))
        return false;
    program = gl.glCreateProgram();
    if (!BindVertexInputsGLES(gl, program, text, channels))
    {
        gl.DeleteProgram(program);
        program = 0;
        return false;
    }
    gl.glProgramBinary(program, GLenum(format), binary.data(), GLsizei(binary.size()));
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    gl.DeleteProgram(program);
    program = 0;
    return false;
}

void StoreProgramBinaryGLES(GLFunctionsGLES& gl, GLuint program, const std::string& key)
{
    if (!gl.glGetProgramBinary || FilePath(key).empty())
        return;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || size_t(length) > kMaxFileSize)
        return;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0 || written > length)
        return;
    WriteProgramBinaryFileGLES(key, CurrentProgramBinaryDriverGLES(gl), format, binary.data(), size_t(written));
}
