#include "Runtime/Objects/InstanceIDMap.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace
{
class InstanceIDMapReaders : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
};

// Readers on eight threads look up objects the main thread has just made
// while it keeps making more, so the table is rehashed under them several
// times. Each lookup must give the very object published for that ID.
TEST_F(InstanceIDMapReaders, LookupsStayRightWhileTheTableGrows)
{
    constexpr int kObjects = 300000; // grows the table from 131,072 buckets past 1,048,576
    constexpr int kReaders = 8;
    std::vector<Object*> objects(kObjects, nullptr);
    std::vector<int> ids(kObjects, 0);
    std::atomic<int> published{0};
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0}, lookups{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                uint32_t seed = 77u + uint32_t(r);
                long mine = 0;
                while (!done.load(std::memory_order_acquire))
                {
                    const int count = published.load(std::memory_order_acquire);
                    if (count == 0)
                        continue;
                    seed = seed * 1664525u + 1013904223u;
                    const int index = int(seed % uint32_t(count));
                    Object* found = Object::IDToPointer(ids[index]);
                    if (found != objects[index] || found->GetInstanceID() != ids[index])
                        wrong.fetch_add(1, std::memory_order_relaxed);
                    ++mine;
                }
                lookups.fetch_add(mine, std::memory_order_relaxed);
            });
    }
    for (int i = 0; i < kObjects; ++i)
    {
        Object* object = Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        objects[i] = object;
        ids[i] = object->GetInstanceID();
        published.store(i + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    for (Object* object : objects)
        DestroySingleObject(object);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
}

// Readers keep looking up objects that stay alive while the main thread
// makes and destroys many others, so that the table grows and then shrinks
// under them: every lookup gives the live object, and a destroyed one is
// gone.
TEST_F(InstanceIDMapReaders, LookupsStayRightWhileTheTableGrowsAndShrinks)
{
    constexpr int kKept = 1000;
    constexpr int kPassing = 70000; // past half of 131,072 buckets, then below a fifth live
    constexpr int kReaders = 4;
    std::vector<Object*> kept;
    std::vector<int> keptIDs;
    for (int i = 0; i < kKept; ++i)
    {
        kept.push_back(Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        keptIDs.push_back(kept.back()->GetInstanceID());
    }
    const size_t bucketsBefore = Object::GetIDToPointerMapInternal()->bucket_count();
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                uint32_t seed = 1234u + uint32_t(r);
                while (!done.load(std::memory_order_acquire))
                {
                    seed = seed * 1664525u + 1013904223u;
                    const int index = int(seed % uint32_t(kKept));
                    if (Object::IDToPointer(keptIDs[index]) != kept[index])
                        wrong.fetch_add(1, std::memory_order_relaxed);
                }
            });
    }
    std::vector<Object*> passing;
    passing.reserve(kPassing);
    for (int i = 0; i < kPassing; ++i)
        passing.push_back(Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const size_t bucketsGrown = Object::GetIDToPointerMapInternal()->bucket_count();
    const int lastPassingID = passing.back()->GetInstanceID();
    for (Object* object : passing)
        DestroySingleObject(object);
    // The shrink waits for the next insertion.
    Object* after = Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    const size_t bucketsShrunk = Object::GetIDToPointerMapInternal()->bucket_count();
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(bucketsGrown, bucketsBefore);
    EXPECT_LT(bucketsShrunk, bucketsGrown);
    EXPECT_EQ(Object::IDToPointer(lastPassingID), nullptr);
    EXPECT_EQ(Object::IDToPointer(after->GetInstanceID()), after);
    DestroySingleObject(after);
    for (Object* object : kept)
        DestroySingleObject(object);
}

// A thread that already reads (a walk whose visitor looks objects up) reads
// again without waiting, even while a writer on another thread waits for it.
TEST_F(InstanceIDMapReaders, ANestedReadDoesNotWaitForAWaitingWriter)
{
    Object* object = Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    const int id = object->GetInstanceID();
    std::atomic<bool> writerStarted{false}, writerDone{false};
    Object* nested = nullptr;
    std::thread writer;
    {
        InstanceIDMapReadLock walk;
        writer = std::thread(
            [&]
            {
                writerStarted = true;
                InstanceIDMapWriteLock lock; // waits for the walk to end
                writerDone = true;
            });
        while (!writerStarted)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the writer claim its flag
        nested = Object::IDToPointer(id);
        EXPECT_FALSE(writerDone.load());
    } // the walk ends and lets the writer in
    writer.join();
    EXPECT_EQ(nested, object);
    EXPECT_TRUE(writerDone.load());
    DestroySingleObject(object);
}

// The IDs that name nothing (the map's two reserved keys, the extremes, a
// destroyed object's) read null, and a live one its object: on a thread's
// first lookup, on its later ones, from no map at all, and on a thread that
// looks up while a writer holds the map (it waits, then reads the map as
// the writer left it).
TEST_F(InstanceIDMapReaders, LookupsAnswerEveryKindOfIDOnEveryWayIn)
{
    Object* live = Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    Object* gone = Object::Produce(TestBaseObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    const int goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    const struct
    {
        int id;
        Object* expected;
    } cases[] = {{InstanceIdToObjectPtrHashMap::kEmptyKey, nullptr},
                 {InstanceIdToObjectPtrHashMap::kDeletedKey, nullptr},
                 {std::numeric_limits<int>::min(), nullptr},
                 {std::numeric_limits<int>::max(), nullptr},
                 {0, nullptr},
                 {goneID, nullptr},
                 {live->GetInstanceID(), live}};
    auto checkAll = [&](const char* where)
    {
        for (const auto& c : cases)
            EXPECT_EQ(Object::IDToPointer(c.id), c.expected) << where << ", ID " << c.id;
    };
    checkAll("main thread");
    // Twice on new threads: each reserved key first, then the live ID first,
    // so each kind of ID is once a thread's first lookup.
    std::thread([&] { checkAll("new thread"); }).join();
    std::thread(
        [&]
        {
            EXPECT_EQ(Object::IDToPointer(live->GetInstanceID()), live);
            checkAll("new thread, live first");
        })
        .join();
    InstanceIdToObjectPtrHashMap* noMap = nullptr;
    EXPECT_EQ(InstanceIDMapAccess::Find(noMap, live->GetInstanceID()), nullptr);

    const int liveID = live->GetInstanceID();
    std::atomic<int> step{0};
    std::atomic<Object*> readUnderWriter{nullptr};
    std::thread reader(
        [&]
        {
            EXPECT_EQ(Object::IDToPointer(liveID), live); // its slot is taken before the write
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            readUnderWriter = Object::IDToPointer(liveID);
            step = 3;
        });
    while (step.load() != 1)
        std::this_thread::yield();
    {
        InstanceIDMapWriteLock lock;
        step = 2;
        // The reader's lookup waits for the write: give it time to.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(step.load(), 2);
    }
    reader.join();
    EXPECT_EQ(readUnderWriter.load(), live);
    DestroySingleObject(live);
    EXPECT_EQ(Object::IDToPointer(liveID), nullptr);
}

// Tables of every size the map passes through, from the smallest to those
// large enough for huge pages and back, keep every entry: each of those
// tables is allocated, filled, rehashed into and freed.
TEST(InstanceIDMapTables, EntriesSurviveGrowingOntoLargeTablesAndShrinkingBack)
{
    constexpr int kEntries = 600000; // past 2,097,152 buckets of 16 bytes
    InstanceIdToObjectPtrHashMap map(32);
    auto objectOf = [](int id) { return reinterpret_cast<Object*>(uintptr_t(id) * 16); };
    for (int id = 1; id <= kEntries; ++id)
        map.insert(std::make_pair(id, objectOf(id)));
    ASSERT_GE(map.bucket_count() * sizeof(InstanceIdToObjectPtrHashMap::value_type), size_t(4) << 20);
    int wrong = 0;
    for (int id = 1; id <= kEntries; ++id)
    {
        auto it = map.find(id);
        wrong += it == map.end() || it->second != objectOf(id);
    }
    EXPECT_EQ(wrong, 0);
    // Almost all go; the next insertion shrinks the table to a small one.
    for (int id = 1; id <= kEntries - 100; ++id)
        map.erase(id);
    map.insert(std::make_pair(kEntries + 1, objectOf(kEntries + 1)));
    EXPECT_LT(map.bucket_count(), size_t(1) << 16);
    for (int id = kEntries - 99; id <= kEntries + 1; ++id)
    {
        auto it = map.find(id);
        wrong += it == map.end() || it->second != objectOf(id);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(map.size(), size_t(101));
}
} // namespace
