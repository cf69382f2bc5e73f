/*
 * Packs the random seed and three managers' live state into one signed message for a frame, and
 * unpacks such a payload on the receiving side. Writing goes from the managers through a
 * length-prefixed part each into MakeClusterMessage, which adds header and tag. A receiver calls
 * ParseClusterMessage first and hands just the payload to ReadClusterFrameState, which does not
 * look at the header or tag itself. The writer and reader must agree on the order of the parts,
 * since nothing in the payload names them. The secret that keys the tag comes from
 * ReadClusterSecretFile.
 */
#include "Runtime/VR/Cluster/ClusterFrameState.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Player/SceneManager/ScriptingRand.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClusterFrameStateBytes
{
// One manager's live state as the streamed writer lays it out.
template <class Manager> void WritePart(Manager* manager, std::vector<uint8_t>& out)
{
    // A null manager leaves data empty, so its part is four zero bytes of length and nothing else.
    // The part is still written to keep the later ones in place.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    if (manager != nullptr)
    {
        MemoryCacheWriter backEnd(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        manager->VirtualTransferState(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    // The size is taken after FinishWriting, once the writer has delivered its bytes to data.
    AppendLittle32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Reads one manager's part over exactly its bytes; whether the manager
// took them all and nothing more.
template <class Manager, class ReadFunction>
bool ReadPart(Manager* manager, const uint8_t* bytes, size_t size, ReadFunction read)
{
    // An empty part counts as taken and leaves the manager as it is, which lets a sender without
    // that manager talk to a receiver that has it.
    if (manager == nullptr || size == 0)
        return true;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    const bool taken = read(*manager, reader);
    // Both ends are checked: reading past the part and stopping short of it each mean that the
    // sender's layout differs from this manager's. The position is asked for before FinishReading
    // ends the read.
    const bool whole = taken && !cache.IsOutOfBounds() && cache.GetPosition() == size;
    cache.FinishReading();
    return whole;
}

bool ReadInputState(InputManager& manager, StreamedBinaryRead<false>& reader)
{
    manager.VirtualTransferState(reader);
    return true;
}

bool ReadTimeState(TimeManager& manager, StreamedBinaryRead<false>& reader)
{
    manager.VirtualTransferState(reader);
    return true;
}

bool ReadClusterInputState(ClusterInputManager& manager, StreamedBinaryRead<false>& reader)
{
    // Unlike the other two managers' transfer, this one can refuse what it reads, and the refusal
    // makes ReadPart fail.
    return manager.ReadTransferState(reader);
}

// out must have room for the 32 bytes of an SHA-256 digest, which is kClusterTagBytes.
void Tag(const std::string& secret, const uint8_t* bytes, size_t size, uint8_t* out)
{
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), int(secret.size()), bytes, size, out, &length);
}

constexpr int kPartCount = 3;
// Indexed by part in payload order: input, time, cluster input. ReadClusterFrameState also
// compares its fault pointer with these entries, so they serve as markers as well as text.
const char* const kPartNames[kPartCount] = {"the input manager's state", "the time manager's state",
                                            "the cluster input state"};
} // namespace ClusterFrameStateBytes

ClusterFrameParts GetProcessClusterFrameParts()
{
    ClusterFrameParts parts;
    parts.rand = &GetScriptingRand();
    parts.input = GetInputManagerPtr();
    Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    // The context hands back a plain Object, so its class is checked before the cast; a missing or
    // different object becomes null and its part is skipped.
    parts.time = time != nullptr && time->IsDerivedFrom(TimeManager::GetClassIDStatic())
                     ? static_cast<TimeManager*>(time)
                     : nullptr;
    parts.clusterInput = GetClusterInputManagerPtr();
    return parts;
}

std::vector<uint8_t> MakeClusterMessage(const std::string& secret, uint8_t kind, uint32_t frame, const uint8_t* payload,
                                        size_t length)
{
    using namespace ClusterFrameStateBytes;
    std::vector<uint8_t> message;
    message.reserve(kClusterHeaderBytes + length + kClusterTagBytes);
    // Byte offsets, which ParseClusterMessage reads back by number: magic 0, version 4, kind 5,
    // zeros 6 and 7, frame 8, length 12, payload 16.
    AppendLittle32(message, kClusterMessageMagic);
    message.push_back(kClusterProtocolVersion);
    message.push_back(kind);
    message.push_back(0);
    message.push_back(0);
    AppendLittle32(message, frame);
    AppendLittle32(message, uint32_t(length));
    if (length != 0)
        message.insert(message.end(), payload, payload + length);
    // The tag covers what is in the message so far, so this size is taken before the resize makes
    // room for the tag. With a payload of 20 bytes, 36 bytes are signed and the message has 68.
    const size_t signedBytes = message.size();
    message.resize(signedBytes + kClusterTagBytes);
    Tag(secret, message.data(), signedBytes, message.data() + signedBytes);
    return message;
}

bool ParseClusterMessage(const std::string& secret, const uint8_t* bytes, size_t size, ClusterMessageHeader& out,
                         const char*& fault)
{
    using namespace ClusterFrameStateBytes;
    fault = nullptr;
    // This comes first because the checks below read the header at fixed offsets and subtract
    // header and tag from size, which would wrap for anything under 48 bytes.
    if (bytes == nullptr || size < kClusterHeaderBytes + kClusterTagBytes)
        fault = "shorter than its header and tag";
    else if (GetLittle32(bytes) != kClusterMessageMagic)
        fault = "not a cluster message";
    else if (bytes[4] != kClusterProtocolVersion)
        fault = "another protocol version";
    else if (bytes[5] < kClusterMessageStart || bytes[5] > kClusterMessageHello || bytes[6] != 0 || bytes[7] != 0)
        fault = "an unknown kind";
    else if (GetLittle32(bytes + 12) != size - kClusterHeaderBytes - kClusterTagBytes)
        fault = "its length is not the bytes it came with";
    else
    {
        uint8_t tag[kClusterTagBytes];
        // The tag is computed last, over everything before it, so malformed bytes are refused
        // without the cost of the HMAC.
        Tag(secret, bytes, size - kClusterTagBytes, tag);
        // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not tell
        // how much of a tag was right.
        if (CRYPTO_memcmp(tag, bytes + size - kClusterTagBytes, kClusterTagBytes) != 0)
            fault = "it does not carry the cluster's secret";
    }
    if (fault != nullptr)
        return false;
    // out is filled only after the tag has matched. The frame number is passed on without being
    // judged here; that is left to the caller.
    out.kind = bytes[5];
    out.frame = GetLittle32(bytes + 8);
    out.length = GetLittle32(bytes + 12);
    return true;
}

bool ReadClusterSecretFile(const char* path, std::string& out)
{
    const char* fault = nullptr;
    // O_NOFOLLOW makes open fail on a link as the last path component, and O_NONBLOCK keeps it
    // from waiting on a FIFO, which the regular-file check then refuses.
    const int file = path != nullptr ? open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat info = {};
    // fstat asks about the opened descriptor, not the path, so the checks hold for the same file
    // that is read below even if the path is replaced meanwhile.
    if (file < 0 || fstat(file, &info) != 0)
        fault = "can not be opened (or is a link)";
    else if (!S_ISREG(info.st_mode))
        fault = "is not a regular file";
    else if (info.st_uid != geteuid())
        fault = "belongs to another user";
    else if ((info.st_mode & 077) != 0)
        fault = "may be read or written by others: its mode must be 0600";
    else if (info.st_size < off_t(kClusterMinSecretBytes) || info.st_size > 4096)
        fault = "must hold 16 to 4096 bytes";
    std::string secret;
    if (fault == nullptr)
    {
        secret.resize(size_t(info.st_size));
        if (read(file, secret.data(), secret.size()) != ssize_t(secret.size()))
            fault = "can not be read";
        // All trailing line ends go, not just one, so a secret can not itself end in such a byte.
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
            secret.pop_back();
        // The length is checked again because the strip may shorten it: a file of 16 bytes that
        // ends in a newline leaves 15 and is refused.
        if (fault == nullptr && secret.size() < kClusterMinSecretBytes)
            fault = "must hold 16 to 4096 bytes";
    }
    if (file >= 0)
        close(file);
    if (fault != nullptr)
    {
        ErrorString(Format("Cluster : the secret file %.256s %s.", path != nullptr ? path : "", fault).c_str());
        return false;
    }
    // Reached only without a fault, so out keeps its old content on failure.
    out.swap(secret);
    return true;
}

bool WriteClusterFrameState(const ClusterFrameParts& parts, const std::string& secret, uint32_t frame,
                            std::vector<uint8_t>& message)
{
    using namespace ClusterFrameStateBytes;
    std::vector<uint8_t> payload;
    // The slaves take the word and seed from it as the master does here.
    const uint32_t seed = parts.rand != nullptr ? parts.rand->GetSeed() : 0;
    // Setting the seed to the value just read makes the generator rebuild its state from that one
    // word, so master and slaves go on from the same state.
    if (parts.rand != nullptr)
        parts.rand->SetSeed(seed);
    AppendLittle32(payload, seed);
    WritePart(parts.input, payload);
    WritePart(parts.time, payload);
    WritePart(parts.clusterInput, payload);
    // 65527 - 16 - 32 leaves 65479 bytes for the payload.
    const size_t room = kClusterMaxMessageBytes - kClusterHeaderBytes - kClusterTagBytes;
    if (payload.size() > room)
    {
        ErrorString(Format("Cluster frame state of %zu bytes exceeds the largest message (%zu bytes); not sent.",
                           payload.size(), room)
                        .c_str());
        return false;
    }
    message = MakeClusterMessage(secret, kClusterMessageState, frame, payload.data(), payload.size());
    return true;
}

bool ReadClusterFrameState(const ClusterFrameParts& parts, const uint8_t* payload, size_t size)
{
    using namespace ClusterFrameStateBytes;
    // The parts' lengths come from the network: each must lie inside the
    // payload, and together they must fill it, before anything is applied.
    const uint8_t* part[kPartCount] = {};
    size_t partSize[kPartCount] = {};
    const char* fault = nullptr;
    size_t at = 4;
    if (payload == nullptr || size < 4)
        fault = "it ends before the random seed";
    // at never passes size, so size - at can not wrap. Three empty parts give the shortest payload
    // that passes, 16 bytes: at goes from 4 past the seed to 8, 12 and 16.
    for (int i = 0; fault == nullptr && i < kPartCount; ++i)
    {
        if (size - at < 4)
        {
            fault = "it ends before a part's length";
            break;
        }
        const uint32_t length = GetLittle32(payload + at);
        at += 4;
        // Compared with the bytes left instead of adding length to at, so a huge length can not
        // overflow the sum.
        if (length > size - at)
        {
            fault = kPartNames[i];
            break;
        }
        part[i] = payload + at;
        partSize[i] = length;
        at += length;
    }
    if (fault == nullptr && at != size)
        fault = "bytes follow its last part";
    if (fault != nullptr)
    {
        // A fault that points into kPartNames is just a part's name and needs the rest of the
        // sentence; the other faults are complete.
        ErrorString(Format("Cluster frame state refused: %s%s.", fault,
                           fault == kPartNames[0] || fault == kPartNames[1] || fault == kPartNames[2]
                               ? " is longer than the bytes left"
                               : "")
                        .c_str());
        return false;
    }
    // In order, stopping at the first part its manager does not take whole;
    // the seed comes last, so a refused state leaves it.
    int refused = -1;
    // The else-if chain stops at the first failure, so later managers are not touched, and refused
    // is the index of the part's name.
    if (!ReadPart(parts.input, part[0], partSize[0], &ReadInputState))
        refused = 0;
    else if (!ReadPart(parts.time, part[1], partSize[1], &ReadTimeState))
        refused = 1;
    else if (!ReadPart(parts.clusterInput, part[2], partSize[2], &ReadClusterInputState))
        refused = 2;
    if (refused != -1)
    {
        ErrorString(Format("Cluster frame state refused: %s does not fill its part.", kPartNames[refused]).c_str());
        return false;
    }
    if (parts.rand != nullptr)
        parts.rand->SetSeed(GetLittle32(payload));
    return true;
}
