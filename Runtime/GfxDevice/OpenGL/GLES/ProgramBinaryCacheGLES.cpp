/*
 * Keeps linked GL programs on disk, so a later run can hand the driver a finished binary instead
 * of compiling GLSL. PrepareProgramBinaryCacheGLES checks and opens one folder, and its
 * descriptor, held in a function static, is what the reads and writes go through; without it loads
 * miss and stores do nothing. A load reads the file, decodes it against the current driver strings
 * and passes the binary to glProgramBinary; a store encodes the binary, writes a temporary file
 * and renames it onto the key. The static state has no lock, so calls belong on one thread.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const uint8_t kMagic[4] = {'Q', 'P', 'B', 'C'};
// Must change whenever the field order in EncodeProgramBinaryGLES changes, since
// DecodeProgramBinaryGLES turns a file with another number into a miss.
const uint32_t kVersion = 1;
// No driver hands out binaries near this; a larger file is not ours.
const size_t kMaxFileSize = 64u << 20;
const size_t kMaxDriverString = 4096;

std::string& Base()
{
    static std::string base;
    return base;
}

// The checked folder: its path (with the trailing "/"), the descriptor every
// file is opened through, and what it was when checked.
struct CacheFolder : PrivateFolder
{
    std::string path;
};

CacheFolder& Folder()
{
    static CacheFolder folder;
    return folder;
}

// Resets the path together with the descriptor, so GetProgramBinaryCacheFolderGLES reports no
// folder once the cache is off.
void CloseFolder()
{
    CacheFolder& folder = Folder();
    if (folder.fd >= 0)
        close(folder.fd);
    folder = CacheFolder();
}

void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    // The length prefix keeps neighbouring strings apart: "ab","c" and "a","bc" are stored
    // differently.
    AppendLittle32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

void Digest(const uint8_t* data, size_t size, uint8_t digest[16])
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, size);
    MD5Final(digest, &context);
}

// A cursor over the file's bytes, which must outlive it. The rule is at <= bytes.size(), so the
// unsigned subtraction in the length checks cannot wrap; whoever sets at by hand has to keep it.
struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool U32(uint32_t& v)
    {
        if (bytes.size() - at < 4)
            return false;
        v = GetLittle32(bytes.data() + at);
        at += 4;
        return true;
    }
    bool Matches(const std::string& expected)
    {
        uint32_t size = 0;
        // U32 has already moved past the length here, so the size is compared with what remains.
        // The length test against expected also keeps memcmp inside both buffers.
        if (!U32(size) || size > kMaxDriverString || bytes.size() - at < size || size != expected.size())
            return false;
        const bool same = std::memcmp(bytes.data() + at, expected.data(), size) == 0;
        at += size;
        return same;
    }
};

bool IsKey(const std::string& key)
{
    // Keys are our own hex digests; anything else could leave the folder.
    return key.size() == 32 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The folder's descriptor while its path still names the folder that was
// checked; a folder moved or replaced since switches the cache off, with
// one warning.
int UsableFolder()
{
    CacheFolder& folder = Folder();
    if (folder.fd < 0)
        return -1;
    struct stat st;
    // The trailing "/" is cut because lstat on "dir/" would follow a link at dir, while this check
    // must see the link itself.
    const std::string path = folder.path.substr(0, folder.path.size() - 1);
    // Device and inode together identify a folder. The open descriptor keeps that inode in use, so
    // a replacement cannot be given the same number.
    if (lstat(path.c_str(), &st) == 0 && st.st_dev == folder.device && st.st_ino == folder.inode)
        return folder.fd;
    WarningString(("Shader cache folder '" + folder.path +
                   "' was replaced after it was checked; program binaries are not cached.")
                      .c_str());
    // Comes after the warning, which still reads folder.path from the object cleared here. Later
    // calls then stop at the fd test, which keeps it to one warning.
    CloseFolder();
    return -1;
}
} // namespace

void PrepareProgramBinaryCacheGLES(const std::string& temporaryCachePath)
{
    // Closes the earlier descriptor first, so preparing again does not leak it, and an empty or
    // refused path leaves the cache off.
    CloseFolder();
    if (temporaryCachePath.empty())
        return;
    std::string folder = temporaryCachePath;
    // "/tmp/x//" becomes "/tmp/x" and then "/tmp/x/QueltShaderCache/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/QueltShaderCache/";
    CacheFolder opened;
    const std::string refused = OpenPrivateFolder(folder, true, opened);
    if (!refused.empty())
    {
        WarningString(("Shader cache folder '" + folder + "' is not private to this user (" + refused +
                       "); program binaries are not cached.")
                          .c_str());
        return;
    }
    opened.path = folder;
    // From here the static owns the descriptor, and CloseFolder is what closes it.
    Folder() = opened;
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
    return Folder().path;
}

// Hashes the five texts in a fixed order with nothing between them. Changing the order changes the
// keys, so files already stored would no longer be found.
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
        // High nibble first: byte 0x6a gives "6a". The digits must stay lowercase, or IsKey
        // refuses the key.
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

ProgramBinaryDriverGLES CurrentProgramBinaryDriverGLES(GLFunctionsGLES& gl)
{
    ProgramBinaryDriverGLES driver;
    std::string* fields[3] = {&driver.vendor, &driver.renderer, &driver.version};
    // A null driver string leaves its field empty, which is stored as length 0 and matches only
    // another empty one.
    for (int i = 0; i < 3; ++i)
        if (const char* s = gl.GetString(i))
            *fields[i] = s;
    return driver;
}

// Layout: magic, version, three length-prefixed driver strings, format, binary size, 16 digest
// bytes, binary. DecodeProgramBinaryGLES reads the same order, so both change together.
std::vector<uint8_t> EncodeProgramBinaryGLES(const ProgramBinaryDriverGLES& driver, uint32_t format,
                                             const uint8_t* binary, size_t size)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    AppendLittle32(out, kVersion);
    PutString(out, driver.vendor);
    PutString(out, driver.renderer);
    PutString(out, driver.version);
    AppendLittle32(out, format);
    AppendLittle32(out, uint32_t(size));
    uint8_t digest[16];
    Digest(binary, size, digest);
    out.insert(out.end(), digest, digest + 16);
    out.insert(out.end(), binary, binary + size);
    return out;
}

// On false, format may already have been overwritten, while binary is assigned only after the
// digest matches.
bool DecodeProgramBinaryGLES(const std::vector<uint8_t>& file, const ProgramBinaryDriverGLES& driver, uint32_t& format,
                             std::vector<uint8_t>& binary)
{
    Reader r{file};
    uint32_t version = 0, size = 0;
    if (file.size() < 4 || std::memcmp(file.data(), kMagic, 4) != 0)
        return false;
    r.at = 4;
    if (!r.U32(version) || version != kVersion || !r.Matches(driver.vendor) || !r.Matches(driver.renderer) ||
        !r.Matches(driver.version) || !r.U32(format) || !r.U32(size))
        return false;
    // The first test keeps the second subtraction from wrapping. The size must fit exactly: with
    // 25 bytes left, 16 are digest and size has to be 9.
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
    if (!IsKey(key))
        return false;
    const int folder = UsableFolder();
    if (folder < 0)
        return false;
    // No link is followed and a FIFO never blocks the open; only a regular
    // file of a believable size is read.
    const int fd = openat(folder, key.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::vector<uint8_t> file;
    // fstat asks the open descriptor, not the path, so the file checked is the file read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && size_t(st.st_size) <= kMaxFileSize;
    if (ok)
    {
        file.resize(size_t(st.st_size));
        size_t got = 0;
        // read may deliver less than asked or be interrupted. A file that shrank after fstat ends
        // the loop early and counts as a miss.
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
    if (!IsKey(key) || size == 0 || size > kMaxFileSize)
        return false;
    const int folder = UsableFolder();
    if (folder < 0)
        return false;
    const std::vector<uint8_t> file = EncodeProgramBinaryGLES(driver, format, binary, size);
    const std::string temporary = key + ".tmp" + std::to_string(getpid());
    // Clears what an earlier process with the same pid may have left, because O_EXCL fails on an
    // existing name.
    unlinkat(folder, temporary.c_str(), 0);
    const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    // close runs first, so the descriptor is released even after a short write, and an error
    // reported only at close also stops the rename.
    const bool written = close(fd) == 0 && put == file.size();
    // The rename replaces a link or FIFO at the key itself, never its target.
    if (!written || renameat(folder, temporary.c_str(), folder, key.c_str()) != 0)
    {
        unlinkat(folder, temporary.c_str(), 0);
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
    // No source is compiled on this path, so the channels have to be filled from the text here.
    if (!BindVertexInputsGLES(gl, program, text, channels))
    {
        gl.DeleteProgram(program);
        program = 0;
        return false;
    }
    gl.glProgramBinary(program, GLenum(format), binary.data(), GLsizei(binary.size()));
    GLint linked = GL_FALSE;
    // The driver may still refuse a binary whose strings and digest match; that shows only in the
    // link status.
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    gl.DeleteProgram(program);
    program = 0;
    return false;
}

void StoreProgramBinaryGLES(GLFunctionsGLES& gl, GLuint program, const std::string& key)
{
    if (!gl.glGetProgramBinary || !IsKey(key) || Folder().fd < 0)
        return;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || size_t(length) > kMaxFileSize)
        return;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &written, &format, binary.data());
    // The driver may write fewer bytes than it announced, and only those are stored.
    if (written <= 0 || written > length)
        return;
    // The result is dropped on purpose: a failed store only means the program is compiled again.
    WriteProgramBinaryFileGLES(key, CurrentProgramBinaryDriverGLES(gl), format, binary.data(), size_t(written));
}
