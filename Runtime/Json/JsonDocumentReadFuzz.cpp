// Feeds arbitrary bytes to the JSON reader as a text: parses it in place and,
// when it parses, reads every primitive (plain and under the hex flag), text,
// arrays and nested records into a native record. The record is then written
// back compact and indented; both texts must parse and read back into the
// same record, or the target aborts.
//
// A new value type takes part by adding a member to FuzzRecord, its transfer
// to FuzzRecord::Transfer and its comparison to FuzzRecord::operator==, with
// seeds holding the member's name in Tests/Corpus/JsonDocumentReadFuzz.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
bool gLastInputOpened = false;

// Writing a float that is not finite gives null, which reads back as 0. The
// reader parses numbers at normal precision: a double may come back a few
// units in the last place away (a float, being exact in a double, does not).
template <class T> bool SameAfterWriting(T written, T read)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!std::isfinite(written))
            return read == T(0);
        if (written == read)
            return true;
        if constexpr (std::is_same_v<T, double>)
            return std::fabs(written) < 1e-290 || std::fabs(written - read) <= std::fabs(written) * 1e-14;
        return false;
    }
    else
        return written == read;
}

template <class T> bool SameElementsAfterWriting(const std::vector<T>& written, const std::vector<T>& read)
{
    if (written.size() != read.size())
        return false;
    for (size_t i = 0; i < written.size(); ++i)
    {
        if (!SameAfterWriting(written[i], read[i]))
            return false;
    }
    return true;
}

struct FuzzPrimitives
{
    bool b = false;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    QueltStr s;

    static const char* GetTypeString() { return "FuzzPrimitives"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(i8, "i8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(i16, "i16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(i64, "i64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(s, "s");
    }
    bool operator==(const FuzzPrimitives& o) const
    {
        return b == o.b && i8 == o.i8 && u8 == o.u8 && i16 == o.i16 && u16 == o.u16 && i32 == o.i32 &&
               u32 == o.u32 && i64 == o.i64 && u64 == o.u64 && SameAfterWriting(f, o.f) &&
               SameAfterWriting(d, o.d) && s == o.s;
    }
};

struct FuzzRecord
{
    FuzzPrimitives plain;
    FuzzPrimitives hex; // read and written under the hex flag
    FuzzPrimitives skipped;
    std::vector<int32_t> ints;
    std::vector<uint16_t> shorts;
    std::vector<int64_t> longs;
    std::vector<uint64_t> hexLongs;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<QueltStr> texts;
    std::vector<FuzzPrimitives> records;
    int version = 0;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(plain, "plain");
        transfer.Transfer(hex, "hex", kJsonHex64Flag);
        transfer.Transfer(skipped, "skipped", kJsonSkipMemberFlag);
        transfer.Transfer(ints, "ints");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(longs, "longs");
        transfer.Transfer(hexLongs, "hexLongs", kJsonHex64Flag);
        transfer.Transfer(floats, "floats");
        transfer.Transfer(doubles, "doubles");
        transfer.Transfer(texts, "texts");
        transfer.Transfer(records, "records");
        // The root's own primitives too, so that a flat text reaches them.
        plain.Transfer(transfer);
    }
    bool operator==(const FuzzRecord& o) const
    {
        return plain == o.plain && hex == o.hex && skipped == o.skipped && ints == o.ints && shorts == o.shorts &&
               longs == o.longs && hexLongs == o.hexLongs && SameElementsAfterWriting(floats, o.floats) &&
               SameElementsAfterWriting(doubles, o.doubles) && texts == o.texts && records == o.records;
    }
};

// Parses a zero-terminated copy of the bytes; null when it does not parse.
JsonDocumentRead* ParseCopy(const char* data, size_t size, std::vector<char>& text)
{
    text.assign(data, data + size);
    text.push_back('\0');
    QueltStr error;
    size_t offset = 0;
    JsonDocumentRead* reader = JsonDocumentRead::ParseJson(text.data(), true, error, &offset);
    if (reader == nullptr && (error.empty() || offset > size))
        abort();
    return reader;
}

void ReadRecord(JsonDocumentRead& reader, FuzzRecord& record)
{
    record.Transfer(reader);
    record.version = reader.GetVersion();
}

// The written text parses and reads back into the same record.
void CheckRoundTrip(const FuzzRecord& record, bool prettyPrint)
{
    FuzzRecord source = record;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    source.Transfer(writer);
    QueltStr written;
    writer.OutputToString(written, prettyPrint);
    std::vector<char> text;
    JsonDocumentRead* reader = ParseCopy(written.data(), written.size(), text);
    if (reader == nullptr)
        abort();
    FuzzRecord again;
    ReadRecord(*reader, again);
    JsonDocumentRead::Destroy(reader);
    if (!(source == again))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeMainThreadMemory();
    return 0;
}

// For the regression runner: whether the last input parsed as a document.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text;
    JsonDocumentRead* reader = ParseCopy(reinterpret_cast<const char*>(data), size, text);
    gLastInputOpened = reader != nullptr;
    if (reader == nullptr)
        return 0;
    FuzzRecord record;
    ReadRecord(*reader, record);
    JsonDocumentRead::Destroy(reader);
    // The writer's text is strict JSON whatever was read.
    CheckRoundTrip(record, false);
    CheckRoundTrip(record, true);
    return 0;
}
