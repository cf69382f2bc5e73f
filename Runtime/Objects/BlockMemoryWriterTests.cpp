/*
 * Writes numbers through CachedWriter into one BlockMemoryWriter and reads them back from its
 * blocks through CachedReader, twice on the same stream.
 */
#include "Runtime/Objects/BlockMemoryWriter.h"

#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/MemoryBlockCacheReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One stream carries a long record and then a short one; each reads back
// whole through the block reader, and the block count follows the size.
TEST(BlockMemoryWriterTest, ReusedStreamCarriesRecordsOfAnySize)
{
    BlockMemoryWriter stream;
    EXPECT_STREQ(stream.GetPathName(), "MemoryStream");
    EXPECT_EQ(stream.GetCacheSize(), 256u);
    // 1000 numbers take 4000 bytes and 16 blocks, 3 numbers take 12 bytes and 1 block, so the
    // second pass shows that surplus blocks are released.
    for (const uint32_t count : {1000u, 3u})
    {
        CachedWriter writer;
        writer.StartWriting(stream);
        for (uint32_t i = 0; i < count; ++i)
            writer.Write(i * 7u);
        const uint64_t size = writer.GetPosition();
        ASSERT_TRUE(writer.FinishWriting());
        ASSERT_EQ(size, uint64_t(count) * 4u);
        EXPECT_EQ(stream.GetFileLength(), size);
        EXPECT_EQ(stream.GetBlockCount(), size_t(size / 256 + 1));

        // Reads the stream's own blocks without copying them, so the stream must not be written to
        // until the reader has finished.
        MemoryBlockCacheReader blocks(stream.GetBlocks(), int32_t(size), BlockMemoryWriter::kBlockSize);
        CachedReader reader;
        reader.StartReading(blocks, 0, size);
        std::vector<uint32_t> values(count);
        for (uint32_t& value : values)
            reader.Read(value);
        EXPECT_EQ(reader.FinishReading(), size);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(values[i], i * 7u) << i;
    }
}
} // namespace
