/*
 * Writes small structures and checks the blobs in two ways: byte by byte against blobs assembled
 * by hand, and by reading them in place through the same structures. Target -2 stands for 8-byte
 * pointers and target 5 for 4-byte ones. Reading in place is done only for -2, since only there do
 * the blob's offsets match the structures of the running program. Most tests go through one helper
 * that writes a root at offset 0; the last ones drive a writer directly to reach its region stack
 * and raw pointer writes.
 */
#include "Runtime/Serialization/Transfer/BlobWrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
typedef BlobWrite::container Blob;

std::vector<uint8_t> BytesOf(const Blob& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

template <class T> Blob WriteBlob(T& root, BuildTargetPlatform target, bool swap = false, bool reduce = false)
{
    Blob blob(kMemTempAlloc);
    BlobWrite writer(blob, swap ? uint32_t(kSwapEndianess) : 0u, target);
    writer.SetReduceCopy(reduce);
    writer.Transfer(root, "Base");
    // An empty stack shows that each region opened for the root or a pointee was closed again.
    EXPECT_TRUE(writer.GetRegions().empty());
    return blob;
}

// Bytes of a blob assembled by hand at given offsets, in either byte order.
struct ExpectedBlob
{
    std::vector<uint8_t> bytes;
    bool bigEndian;

    ExpectedBlob(size_t size, bool big) : bytes(size, 0), bigEndian(big) {}
    void Put(size_t at, uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            // Big-endian puts the highest byte first: 0x0102 with width 2 shifts by 8, then 0,
            // giving 01 02; little-endian gives 02 01.
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            bytes[at + size_t(i)] = uint8_t(value >> shift);
        }
    }
};

struct OnePointer
{
    OffsetPtr<int32_t> values;
    uint32_t count = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetPtrArray(values, count, "values");
        transfer.Transfer(count, "count");
    }
};

TEST(BlobWrite, NullPointerWritesZeroAndNothingElse)
{
    for (bool reduce : {false, true})
    {
        OnePointer root;
        Blob blob = WriteBlob(root, -2, false, reduce);
        // 8 bytes of pointer, 4 of count and 4 of trailing padding; with 4-byte pointers just 4 +
        // 4. A null pointer opens no region, so nothing follows the root, and copy reduction
        // returns early on its null marker.
        EXPECT_EQ(BytesOf(blob), std::vector<uint8_t>(16, 0));
        Blob narrow = WriteBlob(root, 5, false, reduce);
        EXPECT_EQ(BytesOf(narrow), std::vector<uint8_t>(8, 0));
    }
}

TEST(BlobWrite, TargetsChooseThePointerWidth)
{
    struct Case
    {
        BuildTargetPlatform target;
        bool wide;
        bool anyPlatform;
    } cases[] = {{-2, true, false}, {19, true, true},  {24, true, true}, {25, true, true},
                 {5, false, true},  {0, false, false}, {1, false, true}, {-1, false, false}};
    for (const Case& c : cases)
    {
        Blob blob(kMemTempAlloc);
        BlobWrite writer(blob, 0, c.target);
        EXPECT_EQ(writer.Use64BitOffsetPtr(), c.wide) << c.target;
        EXPECT_EQ(writer.AllowDataLayoutValidation(), c.wide) << c.target;
        // Asking for -1 means any platform and holds for targets from 1 up, so -2, 0 and -1 itself
        // answer false.
        EXPECT_EQ(writer.IsBuildingTargetPlatform(-1), c.anyPlatform) << c.target;
        // Target -1 is left out because the question would again be read as any platform, which -1
        // does not satisfy.
        if (c.target != -1)
        {
            EXPECT_TRUE(writer.IsBuildingTargetPlatform(c.target));
        }
        EXPECT_EQ(writer.GetBuildingTargetPlatform(), c.target);
        EXPECT_FALSE(writer.ConvertEndianess());
        EXPECT_FALSE(writer.HasOffsetPtrWithDebugPtr());

        int32_t values[2] = {11, 22};
        OnePointer root;
        root.values = values;
        root.count = 2;
        writer.Transfer(root, "Base");
        const size_t width = c.wide ? 8 : 4;
        // The wide root is 8 + 4 rounded up to 16, the narrow one 4 + 4. The two integers add 8
        // bytes in both cases.
        const size_t rootSize = c.wide ? 16 : 8;
        ASSERT_EQ(blob.size(), rootSize + 8) << c.target;
        // Zeroed first because a narrow pointer fills only the low four bytes. The offset is
        // positive, so no sign has to be extended.
        int64_t offset = 0;
        std::memcpy(&offset, blob.data(), width);
        EXPECT_EQ(offset, int64_t(rootSize)) << c.target;
        // The count directly follows the pointer, and its lowest byte comes first.
        EXPECT_EQ(blob[width], 2);
    }
}

struct PointerThenWide
{
    OffsetPtr<int32_t> values;
    int64_t wide = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The count is a local that only tells the writer how many elements to store; it does not
        // appear in the blob.
        uint32_t one = values.IsNull() ? 0 : 1;
        transfer.TransferOffsetPtrArray(values, one, "values");
        transfer.Transfer(wide, "wide");
    }
};

TEST(BlobWrite, NarrowPointerThenEightByteValueAtTheNextMultipleOfEight)
{
    int32_t pointee = 0x01020304;
    PointerThenWide root;
    root.values = &pointee;
    root.wide = 0x1122334455667788;
    Blob blob = WriteBlob(root, 5);
    // A 16-byte root and a 4-byte pointee. Bytes 4 to 7 are the gap before the 8-byte value and
    // must stay zero.
    ExpectedBlob expected(20, false);
    expected.Put(0, 16, 4); // to the pointee after the 16-byte root
    expected.Put(8, 0x1122334455667788, 8);
    expected.Put(16, 0x01020304, 4);
    EXPECT_EQ(BytesOf(blob), expected.bytes);
}

struct TwoArrays
{
    uint32_t countA = 0;
    OffsetPtr<int32_t> a;
    uint32_t countB = 0;
    OffsetPtr<int32_t> b;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(countA, "countA");
        transfer.TransferOffsetPtrArray(a, countA, "a");
        transfer.Transfer(countB, "countB");
        transfer.TransferOffsetPtrArray(b, countB, "b");
    }
};

// A count and a pointer to that many elements.
template <class T> struct CountedArray
{
    uint32_t count = 0;
    OffsetPtr<T> items;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferOffsetPtrArray(items, count, "items");
    }
};
typedef CountedArray<int32_t> Later;

struct EarlierAndLater
{
    uint32_t count = 0;
    OffsetPtr<int32_t> a;
    OffsetPtr<Later> later;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferOffsetPtrArray(a, count, "a");
        transfer.Transfer(later, "later");
    }
};

TEST(BlobWrite, CopyReductionStoresEqualArraysOnce)
{
    int32_t first[3] = {1, 2, 3};
    int32_t second[3] = {1, 2, 3};
    TwoArrays root;
    root.countA = root.countB = 3;
    root.a = first;
    root.b = second;

    Blob plain = WriteBlob(root, -2, false, false);
    // The root is 32 bytes, as each 4-byte count is padded to 8 before its pointer. The arrays
    // follow at 32 and 44.
    EXPECT_EQ(plain.size(), 32u + 12 + 12);
    Blob reduced = WriteBlob(root, -2, false, true);
    ASSERT_EQ(reduced.size(), 32u + 12);
    const TwoArrays& same = *reinterpret_cast<const TwoArrays*>(reduced.data());
    // Both pointers reach offset 32 with different stored values: the one at 8 holds 24, the one
    // at 24 holds 8.
    EXPECT_EQ(same.a.Get(), same.b.Get());

    // Different arrays are both kept.
    second[2] = 4;
    Blob distinct = WriteBlob(root, -2, false, true);
    EXPECT_EQ(distinct.size(), 32u + 12 + 12);
}

TEST(BlobWrite, ReducedPointerAimsBackAtTheEarlierCopy)
{
    int32_t first[3] = {1, 2, 3};
    int32_t second[3] = {1, 2, 3};
    Later later;
    later.count = 3;
    later.items = second;
    EarlierAndLater root;
    root.count = 3;
    root.a = first;
    root.later = &later;

    // Root 24 bytes, the first array at 24, the later structure at 40 with
    // its pointer at 48; its array would start at 56.
    Blob plain = WriteBlob(root, -2, false, false);
    EXPECT_EQ(plain.size(), 68u);
    Blob reduced = WriteBlob(root, -2, false, true);
    // Only the last array is dropped. The later structure has the same count as the root, but its
    // pointer holds -24 where the root's holds 16, so the two differ and the structure is kept.
    ASSERT_EQ(reduced.size(), 56u);
    int64_t offset = 0;
    std::memcpy(&offset, reduced.data() + 48, 8);
    EXPECT_EQ(offset, 24 - 48);

    // Read in place from a copy elsewhere: both pointers reach one array.
    alignas(16) uint8_t copy[64];
    std::memcpy(copy, reduced.data(), reduced.size());
    const EarlierAndLater& back = *reinterpret_cast<const EarlierAndLater*>(copy);
    // The copy needs no patching: the stored distances are relative to the pointers, and those
    // moved along with the array.
    EXPECT_EQ(back.a.Get(), back.later->items.Get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.later->items[size_t(i)], i + 1);

    // Big-endian, 4-byte pointers: root 12, array at 12, later at 24 with
    // its pointer at 28.
    Blob narrow = WriteBlob(root, 5, true, true);
    ASSERT_EQ(narrow.size(), 32u);
    EXPECT_EQ(BytesOf(narrow)[28], 0xFF);
    // 12 - 28 is -16, or 0xFFFFFFF0; in big-endian order FF comes first and F0 last.
    EXPECT_EQ(BytesOf(narrow)[31], uint8_t(12 - 28));
}

// {pointer to int[2] {0, 0}; int x = 7}: equal-looking bytes lie in the
// root's unwritten tail (x and, with 4-byte pointers, the pointee itself);
// the pointer must not be aimed there.
struct ZerosThenSeven
{
    OffsetPtr<int32_t> zeros;
    int32_t x = 7;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Two zeros take 8 bytes, as many as the wide root has after its pointer: 4 for x and 4 of
        // padding.
        uint32_t two = 2;
        transfer.TransferOffsetPtrArray(zeros, two, "zeros");
        transfer.Transfer(x, "x");
    }
};

TEST(BlobWrite, CopyReductionNeverAimsAtBytesNotYetWritten)
{
    int32_t zeros[2] = {0, 0};
    ZerosThenSeven root;
    root.zeros = zeros;
    for (BuildTargetPlatform target : {-2, 5})
    {
        // The wide root is 8 + 4 rounded up to 16, the narrow one 4 + 4. The pointee must still
        // follow it as 8 bytes of its own.
        const size_t rootSize = target == -2 ? 16 : 8;
        const size_t width = target == -2 ? 8 : 4;
        Blob blob = WriteBlob(root, target, false, true);
        ASSERT_EQ(blob.size(), rootSize + 8) << target;
        ExpectedBlob expected(rootSize + 8, false);
        // The pointer lies at 0 and the pointee right after the root, so the distance equals the
        // root's size.
        expected.Put(0, rootSize, int(width));
        expected.Put(width, 7, 4);
        EXPECT_EQ(BytesOf(blob), expected.bytes) << target;
    }
    alignas(16) uint8_t copy[32];
    Blob blob = WriteBlob(root, -2, false, true);
    std::memcpy(copy, blob.data(), blob.size());
    const ZerosThenSeven& back = *reinterpret_cast<const ZerosThenSeven*>(copy);
    // Had the pointer been aimed at the tail, writing x afterwards would have put 7 into the first
    // element.
    EXPECT_EQ(back.x, 7);
    EXPECT_EQ(back.zeros[0], 0);
    EXPECT_EQ(back.zeros[1], 0);
}

// A nested structure: a structure field, a pointer to an array, a pointer
// to a structure and an 8-byte value, in both widths and byte orders.
struct Leaf
{
    // Two bytes of padding follow, so the float lies at 4 and the structure takes 8 bytes with
    // alignment 4.
    int16_t a = 0;
    float b = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct Node
{
    uint8_t tag = 0;
    OffsetPtr<uint16_t> values;
    uint32_t count = 0;
    Leaf leaf;
    OffsetPtr<Leaf> child;
    double d = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "tag");
        // The count is taken from the structure in memory, so the array can be written before the
        // count's own field.
        transfer.TransferOffsetPtrArray(values, count, "values");
        transfer.Transfer(count, "count");
        transfer.Transfer(leaf, "leaf");
        transfer.Transfer(child, "child");
        transfer.Transfer(d, "d");
    }
};

// Gives the bytes of the value rather than its number, so that Put can lay them out in either
// order. The literal's type picks the overload: 1.5f gives 4 bytes, -3.25 gives 8.
uint64_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t Bits(double f)
{
    uint64_t u;
    std::memcpy(&u, &f, 8);
    return u;
}

TEST(BlobWrite, NestedStructureGoldenBytes)
{
    uint16_t values[3] = {0x0102, 0x0304, 0x0506};
    Leaf child;
    child.a = -2;
    child.b = 0.75f;
    Node root;
    root.tag = 0xAB;
    root.values = values;
    root.count = 3;
    root.leaf.a = 0x1234;
    root.leaf.b = 1.5f;
    root.child = &child;
    root.d = -3.25;

    struct Layout
    {
        BuildTargetPlatform target;
        int width;
        // The blob's size, then the offsets of the fields in the root, then those of the two
        // pointees. The array ends at 54 or 38, and the child moves up to the next multiple of its
        // alignment, 56 or 40.
        size_t size, values, count, leaf, child, d, valuesAt, childAt;
    } layouts[] = {
        // 8-byte pointers: the C layout of Node (48 bytes), the array at 48,
        // the child at 56.
        {-2, 8, 64, 8, 16, 20, 32, 40, 48, 56},
        // 4-byte pointers: 32 bytes, the array at 32, the child at 40.
        {5, 4, 48, 4, 8, 12, 20, 24, 32, 40},
    };
    for (const Layout& l : layouts)
    {
        for (bool big : {false, true})
        {
            ExpectedBlob e(l.size, big);
            e.Put(0, 0xAB, 1);
            // Distance from the pointer to its target: 48 - 8 = 40 with wide pointers, 32 - 4 = 28
            // with narrow ones.
            e.Put(l.values, l.valuesAt - l.values, l.width);
            e.Put(l.count, 3, 4);
            e.Put(l.leaf, 0x1234, 2);
            e.Put(l.leaf + 4, Bits(1.5f), 4);
            e.Put(l.child, l.childAt - l.child, l.width);
            e.Put(l.d, Bits(-3.25), 8);
            for (int i = 0; i < 3; ++i)
                e.Put(l.valuesAt + 2 * size_t(i), values[i], 2);
            // -2 as 16 bits is 0xFFFE; the two bytes after it are padding and stay zero.
            e.Put(l.childAt, uint16_t(-2), 2);
            e.Put(l.childAt + 4, Bits(0.75f), 4);
            Blob blob = WriteBlob(root, l.target, big);
            EXPECT_EQ(BytesOf(blob), e.bytes) << "target " << l.target << (big ? " big-endian" : " little-endian");
        }
    }

    // The player's blob is the structure itself.
    Blob blob = WriteBlob(root, -2);
    // Aligned to 16 because the structure read in place holds 8-byte members.
    alignas(16) uint8_t copy[80];
    std::memcpy(copy, blob.data(), blob.size());
    const Node& back = *reinterpret_cast<const Node*>(copy);
    EXPECT_EQ(back.tag, 0xAB);
    EXPECT_EQ(back.count, 3u);
    EXPECT_EQ(back.values[2], 0x0506);
    EXPECT_EQ(back.leaf.b, 1.5f);
    EXPECT_EQ(back.child->a, -2);
    EXPECT_EQ(back.child->b, 0.75f);
    EXPECT_EQ(back.d, -3.25);
}

TEST(BlobWrite, AnArrayOfStructuresAndABlobAfterExistingBytes)
{
    Leaf leaves[2];
    leaves[0].a = 1;
    leaves[1].a = 2;
    leaves[1].b = 2.5f;
    CountedArray<Leaf> holder;
    holder.count = 2;
    holder.items = leaves;

    // Three bytes already in the array: the root starts at 8.
    Blob blob(kMemTempAlloc);
    blob.resize_initialized(3, 0xEE);
    BlobWrite writer(blob, 0, -2);
    writer.Transfer(holder, "Base");
    // The gap up to 8, a 16-byte root, then two leaves of 8 bytes each at 24.
    ASSERT_EQ(blob.size(), 8u + 16 + 16);
    EXPECT_EQ(blob[0], 0xEE);
    // Byte 3 lies in the alignment gap, which is filled with zeros, while the bytes before it keep
    // their values.
    EXPECT_EQ(blob[3], 0);
    const CountedArray<Leaf>& back = *reinterpret_cast<const CountedArray<Leaf>*>(blob.data() + 8);
    EXPECT_EQ(back.items[1].a, 2);
    EXPECT_EQ(back.items[1].b, 2.5f);
}

TEST(BlobWrite, CopiedWriterHasItsOwnStackOverTheSameBlob)
{
    Blob blob(kMemTempAlloc);
    BlobWrite writer(blob, 0, -2);
    // Opens a region by hand, without a value to write from; the source is only recorded in the
    // region.
    writer.Push(16, nullptr, 8);
    EXPECT_EQ(writer.GetActiveOffset(), 0u);
    {
        BlobWrite copy(writer);
        ASSERT_EQ(copy.GetRegions().size(), 1u);
        copy.Push(8, nullptr, 8);
        EXPECT_EQ(copy.GetRegions().size(), 2u);
        // The copy's region begins at the blob's end, after the 16 bytes pushed through the
        // original.
        EXPECT_EQ(copy.GetActiveOffset(), 16u);
        uint32_t value = 0xCAFEF00D;
        // Push has cleared the flag that starts a new region, so the value goes into the open one
        // and moves its position from 0 to 4.
        copy.TransferBasicData(value);
        EXPECT_EQ(copy.GetActiveOffset(), 20u);
        EXPECT_EQ(copy.GetActiveBlobPtr(), blob.data() + 20);
    }
    // The original's stack is as it was; the copy's writes are in the blob.
    ASSERT_EQ(writer.GetRegions().size(), 1u);
    EXPECT_EQ(writer.GetActiveOffset(), 0u);
    // 16 bytes from the original's region and 8 from the copy's; both grew the same blob.
    EXPECT_EQ(blob.size(), 24u);
    uint32_t written;
    std::memcpy(&written, blob.data() + 16, 4);
    EXPECT_EQ(written, 0xCAFEF00Du);
}

TEST(BlobWrite, WritePtrValueAtLocationKeepsTheLowBitsOfNarrowPointers)
{
    Blob blob(kMemTempAlloc);
    blob.resize_initialized(8, 0);
    BlobWrite narrow(blob, kSwapEndianess, 5);
    // Writes by blob offset and needs no open region, only bytes that already exist there. Four
    // are written, so the last four stay zero.
    narrow.WritePtrValueAtLocation(0, -8);
    EXPECT_EQ(BytesOf(blob), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0, 0}));
    BlobWrite wide(blob, 0, -2);
    // Bits on both sides of the 4-byte boundary show that all eight bytes are written, replacing
    // the earlier FF bytes.
    wide.WritePtrValueAtLocation(0, int64_t(0x0000000100000002));
    EXPECT_EQ(BytesOf(blob), (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
}
} // namespace
