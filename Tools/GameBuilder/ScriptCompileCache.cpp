/*
 * Turns the inputs of a compile into a SHA-256 key and keeps the result as one file named by that
 * key. Both key functions feed the same length-prefixed hasher and give an empty key on failure,
 * which load and store refuse. An entry holds a magic, two sizes, the assembly, the warnings and a
 * digest of all that precedes it. Storing fills a temporary file and renames it over the entry;
 * loading hands nothing out until sizes and digest agree. Keys for built-in sources also mix in
 * the program's build ID, read once from its mapped note segments.
 */
#include "Tools/GameBuilder/ScriptCompileCache.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A change to the entry's layout needs another magic, so that entries of the old layout fail the
// comparison on load and count as misses.
constexpr char kEntryMagic[4] = {'Q', 'S', 'C', '1'};
constexpr size_t kEntryDigestSize = 32;
// 4 + 2 * 8 = 20 bytes, so with the 32 bytes of digest the smallest entry, with both parts empty,
// has 52.
constexpr size_t kEntryHeaderSize = sizeof(kEntryMagic) + 2 * sizeof(uint64_t);

class CacheSha256
{
public:
    CacheSha256() : context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        // A failed allocation or initialisation leaves valid false; the later calls then do
        // nothing and Finish reports it, so callers check once, at the end.
        valid = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    }
    void Bytes(const void* bytes, size_t size) { valid = valid && EVP_DigestUpdate(context.get(), bytes, size) == 1; }
    // Each field with its length first, so that no two lists of fields
    // give the same stream.
    void Field(std::string_view text)
    {
        // "ab", "c" streams as 2 ab 1 c, while "a", "bc" streams as 1 a 2 bc.
        Number(text.size());
        Bytes(text.data(), text.size());
    }
    void Number(uint64_t value)
    {
        // The byte order is fixed, lowest first, so the digest does not depend on the machine's
        // own.
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(value >> (8 * i));
        Bytes(bytes, sizeof(bytes));
    }
    // Ends the context: call it once, after the last field.
    bool Finish(uint8_t digest[kEntryDigestSize])
    {
        unsigned size = 0;
        return valid && EVP_DigestFinal_ex(context.get(), digest, &size) == 1 && size == kEntryDigestSize;
    }
    bool valid = false;

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context;
};

bool ReadCacheFile(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // An empty file sets the fail bit of text, not of in, so it comes back as an empty string and
    // the caller's size check turns it away.
    text << in.rdbuf();
    if (in.bad())
        return false;
    *bytes = std::move(text).str();
    return true;
}

// Streamed: the framework's assemblies are megabytes, read for every build.
bool HashFileBytes(CacheSha256& hash, const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat info;
    bool read = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    // The size goes ahead of the contents, as in Field, so that the bytes of one reference cannot
    // run into the next.
    hash.Number(read ? uint64_t(info.st_size) : 0);
    uint64_t total = 0;
    char buffer[1 << 16];
    while (read)
    {
        const ssize_t count = ::read(file, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and keeps read true; a negative count is an error and makes
        // the whole key fail.
        if (count <= 0)
        {
            read = count == 0;
            break;
        }
        hash.Bytes(buffer, size_t(count));
        total += uint64_t(count);
    }
    close(file);
    // A file that changed size while it was read is no stable input.
    return read && total == uint64_t(info.st_size);
}

// Stands for a file by its path, size and modification time to the nanosecond, without reading it.
// stat follows links, so it is the target's size and time that count.
bool StampCacheFile(CacheSha256& hash, const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    hash.Field(path);
    hash.Number(uint64_t(info.st_size));
    hash.Number(uint64_t(info.st_mtim.tv_sec));
    hash.Number(uint64_t(info.st_mtim.tv_nsec));
    return true;
}

// A wrapper script ("exec /usr/bin/mono .../mcs.exe") names the files that do
// the work: each absolute path in it that is a file counts as the compiler.
bool StampCompiler(CacheSha256& hash, const std::string& path)
{
    if (!StampCacheFile(hash, path))
        return false;
    // A wrapper is a few lines; a binary is not read past its start.
    std::string text(1 << 16, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.compare(0, 2, "#!") != 0)
        return true;
    for (size_t at = 0; (at = text.find('/', at)) != std::string::npos;)
    {
        // A path starts at the text's start or after a blank, a quote or '='. In "../lib/x" the
        // first slash follows a dot, so the relative path is passed over.
        if (at > 0 && !std::strchr(" \t\n\"'=", text[at - 1]))
        {
            ++at;
            continue;
        }
        // For a path that ends the text, end is npos: substr stops at the text's end, and the next
        // find from npos ends the loop.
        const size_t end = text.find_first_of(" \t\n\"';", at);
        const std::string named = text.substr(at, end - at);
        struct stat info;
        if (stat(named.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            StampCacheFile(hash, named);
        at = end;
    }
    return true;
}

std::string HexDigits(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// Lowest byte first: 300 is stored as 2c 01 and six zero bytes. GetEntryNumber must mirror it.
void PutEntryNumber(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

uint64_t GetEntryNumber(const char* bytes)
{
    uint64_t value = 0;
    // The cast to uint8_t comes first because a signed char of 0xff would widen to all ones and
    // overwrite the higher bytes.
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    return value;
}

bool DigestOfEntry(std::string_view bytes, uint8_t digest[kEntryDigestSize])
{
    CacheSha256 hash;
    hash.Bytes(bytes.data(), bytes.size());
    return hash.Finish(digest);
}

std::string CacheEntryPath(const std::string& cacheFolder, const std::string& key)
{
    return cacheFolder + "/" + key;
}
} // namespace

std::string ScriptCompileKey(const ScriptCompileInputs& inputs)
{
    CacheSha256 hash;
    // The tag names the layout of the hashed stream and keeps these keys apart from the built-in
    // ones. Change it when the fields or their order change.
    hash.Field("script compile 1");
    hash.Field(inputs.assemblyName);
    const size_t sources = inputs.sources ? inputs.sources->size() : 0;
    // Counts go before the lists, so that an item cannot pass from the end of one list to the
    // start of the next unnoticed. Null sources hash as an empty list.
    hash.Number(sources);
    for (size_t i = 0; i < sources; ++i)
    {
        hash.Field((*inputs.sources)[i].path);
        hash.Field((*inputs.sources)[i].text);
    }
    hash.Number(inputs.referencePaths.size());
    for (const std::string& path : inputs.referencePaths)
    {
        // Only the file name is hashed, so the same assembly in another game's folder gives the
        // same key. Without a slash, npos + 1 wraps to 0 and the whole path is the name.
        hash.Field(path.substr(path.find_last_of('/') + 1));
        if (!HashFileBytes(hash, path))
            return {};
    }
    if (!StampCompiler(hash, inputs.compilerPath))
        return {};
    hash.Number(inputs.arguments.size());
    for (const std::string& argument : inputs.arguments)
        hash.Field(argument);
    uint8_t digest[kEntryDigestSize];
    if (!hash.Finish(digest))
        return {};
    return HexDigits(digest, sizeof(digest));
}

std::string BuiltInCompileKey(std::string_view kind, const std::vector<std::string_view>& fields)
{
    const std::string& build = RunningProgramBuildId();
    if (build.empty())
        return {};
    CacheSha256 hash;
    hash.Field("built-in compile 1");
    hash.Field(build);
    hash.Field(kind);
    hash.Number(fields.size());
    for (std::string_view field : fields)
        hash.Field(field);
    uint8_t digest[kEntryDigestSize];
    if (!hash.Finish(digest))
        return {};
    return HexDigits(digest, sizeof(digest));
}

namespace
{
// The GNU build-ID note among the main program's note segments.
int FindBuildIdNote(dl_phdr_info* info, size_t, void* data)
{
    std::string& id = *static_cast<std::string*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && id.empty(); ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        // dlpi_addr is the offset the program was loaded at, so adding it to the segment's own
        // address gives the mapped one.
        const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = at + segment.p_memsz;
        // Each name and description is padded to 4 bytes, as GNU tools lay
        // them out, even in a segment aligned to 8 for the property note
        // (whose fields fill 8-byte units anyway).
        auto padded = [](size_t size) { return (size + 3) & ~size_t(3); };
        while (at + sizeof(ElfW(Nhdr)) <= end)
        {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof(note));
            const char* name = at + sizeof(note);
            const char* desc = name + padded(note.n_namesz);
            const char* next = desc + padded(note.n_descsz);
            // Checked before the name or description is read: a note that claims to reach past the
            // segment ends the scan of that segment.
            if (next > end)
                break;
            // The name's size of 4 counts the terminating zero of "GNU", which the comparison
            // covers too.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note.n_descsz > 0)
            {
                id = HexDigits(reinterpret_cast<const uint8_t*>(desc), note.n_descsz);
                break;
            }
            at = next;
        }
    }
    // The first object is the program itself; the libraries do not count.
    return 1;
}
} // namespace

const std::string& RunningProgramBuildId()
{
    // The language runs this initialiser once even when threads race to it, and the returned
    // reference stays valid.
    static const std::string id = []
    {
        std::string found;
        dl_iterate_phdr(FindBuildIdNote, &found);
        return found;
    }();
    return id;
}

bool LoadCachedScriptCompile(const std::string& cacheFolder, const std::string& key, CachedScriptCompile* entry)
{
    std::string bytes;
    if (key.empty() || !ReadCacheFile(CacheEntryPath(cacheFolder, key), &bytes))
        return false;
    // The size comes first: the magic and both numbers are read from the buffer without further
    // checks.
    if (bytes.size() < kEntryHeaderSize + kEntryDigestSize ||
        std::memcmp(bytes.data(), kEntryMagic, sizeof(kEntryMagic)) != 0)
        return false;
    const uint64_t assemblySize = GetEntryNumber(bytes.data() + sizeof(kEntryMagic));
    const uint64_t warningsSize = GetEntryNumber(bytes.data() + sizeof(kEntryMagic) + 8);
    const uint64_t body = bytes.size() - kEntryHeaderSize - kEntryDigestSize;
    // Compared by subtraction, since the sum of two damaged sizes could wrap round and match. With
    // a body of 10 and an assembly of 4, only warnings of 6 pass.
    if (assemblySize > body || warningsSize != body - assemblySize)
        return false;
    uint8_t digest[kEntryDigestSize];
    const size_t checked = bytes.size() - kEntryDigestSize;
    if (!DigestOfEntry(std::string_view(bytes).substr(0, checked), digest) ||
        std::memcmp(digest, bytes.data() + checked, kEntryDigestSize) != 0)
        return false;
    // The caller's entry is written only now, so a miss leaves it as it was.
    entry->assembly = bytes.substr(kEntryHeaderSize, assemblySize);
    entry->warnings = bytes.substr(kEntryHeaderSize + assemblySize, warningsSize);
    return true;
}

void StoreCachedScriptCompile(const std::string& cacheFolder, const std::string& key, std::string_view assembly,
                              std::string_view warnings)
{
    if (key.empty())
        return;
    std::string bytes(kEntryMagic, sizeof(kEntryMagic));
    PutEntryNumber(bytes, assembly.size());
    PutEntryNumber(bytes, warnings.size());
    bytes.append(assembly);
    bytes.append(warnings);
    uint8_t digest[kEntryDigestSize];
    if (!DigestOfEntry(bytes, digest))
        return;
    bytes.append(reinterpret_cast<const char*>(digest), kEntryDigestSize);

    // Several test processes may fill the same folder and entry at once.
    std::error_code failure;
    std::filesystem::create_directories(cacheFolder, failure);
    if (failure)
        return;
    // The temporary file lies in the cache folder itself because a rename is atomic only within
    // one file system. mkstemp replaces the X's in place, giving each writer a name of its own.
    std::string temporary = CacheEntryPath(cacheFolder, "." + key + "-XXXXXX");
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return;
    bool written = true;
    // write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    for (size_t at = 0; written && at < bytes.size();)
    {
        const ssize_t count = write(file, bytes.data() + at, bytes.size() - at);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        at += written ? size_t(count) : 0;
    }
    // close stands first so that it runs even after a failed write; its own error also counts, as
    // some file systems report a lost write only there.
    written = close(file) == 0 && written;
    // rename replaces an entry already there, which is how a damaged one gets repaired. A reader
    // that has the old file open keeps reading the old bytes.
    if (!written || std::rename(temporary.c_str(), CacheEntryPath(cacheFolder, key).c_str()) != 0)
        unlink(temporary.c_str());
}
