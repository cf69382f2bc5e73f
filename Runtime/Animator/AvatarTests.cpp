/*
 * Checks the avatar object from outside: stored bytes are assembled by hand or with a writer, read
 * back in either byte order or through the tolerant reader, and the resulting constant is compared
 * as blob bytes. The fixture holds the objects made through it and destroys them in reverse order,
 * so the test bodies keep plain references. Source constants live in an allocator of the test
 * itself, which lets a test tell a copy from a shared block. The bad-input tests show that a false
 * size is survivable, while a truncated stream or a bad index leaves no constant and logs an
 * error.
 */
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace animator;

namespace
{
using namespace TransferTesting;
using namespace AnimatorTesting;

// An object that uses avatars, counting the messages it gets.
class AvatarUserForTests : public EditorExtension
{
    // SetUp repeats the number 304 for the class registration and for the message handler; the
    // three must stay equal, or the objects are made or messaged under another class.
    QUELT_DECLARE_OBJECT_CLASS(AvatarUserForTests, EditorExtension, ClassIDType(304), "AvatarUserForTests")
public:
    AvatarUserForTests(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), users(this) {}
    ~AvatarUserForTests() override { users.Clear(); }
    UserList users;
    int messages = 0;
};

void OnDidModifyAvatar(Object* receiver, int, MessageData&)
{
    ++static_cast<AvatarUserForTests*>(receiver)->messages;
}

class AvatarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The class callback outlives a test and is registered once per process; the steps below
        // run again for each test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(304), &AvatarUserForTests::RegisterClass, nullptr, nullptr,
                                            nullptr);
        }
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        Quelt::RegisterMessageHandler(304, kDidModifyAvatar, OnDidModifyAvatar, 0);
        Quelt::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // Reverse order destroys users before the avatar they were added to when the avatar was
        // made first, as in the SetAsset test.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    // The object is produced under T's own class ID, which makes the downcast valid; the fixture
    // keeps the pointer, so a test must not destroy the object itself.
    template <class T> T& Make()
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }
    Avatar& MakeAvatar(const char* name = "Rig")
    {
        Avatar& avatar = Make<Avatar>();
        avatar.SetName(name);
        return avatar;
    }
    // Goes through the virtual transfer, so the name and the path table are read along with the
    // constant.
    template <bool kSwap> void Read(Avatar& avatar, dynamic_array<uint8_t>& bytes)
    {
        ReadWith<kSwap>(bytes, [&](StreamedBinaryRead<kSwap>& reader) { avatar.VirtualRedirectTransfer(reader); });
    }
    // A stored avatar assembled from its fields, in either byte order.
    template <bool kSwap>
    dynamic_array<uint8_t> StoredAvatar(const char* name, uint32_t size, AvatarConstant& constant,
                                        const Avatar::TOSMap& tos)
    {
        // The field order must match the avatar's own transfer. The size is written as given, not
        // measured, so a test can store a figure that has nothing to do with the constant.
        return WriteWith<kSwap>(
            [&](StreamedBinaryWrite<kSwap>& writer)
            {
                QueltStr text(name);
                writer.Transfer(text, "m_Name");
                writer.Transfer(size, "m_AvatarSize");
                writer.Transfer(constant, "m_Avatar");
                Avatar::TOSMap copy = tos;
                writer.Transfer(copy, "m_TOS");
            });
    }

    std::vector<Object*> m_Objects;
};

TEST_F(AvatarTest, ANeverInitialisedAvatarWritesSizeZeroADefaultConstantAndNoPaths)
{
    Avatar& avatar = MakeAvatar("");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(avatar, bytes, 0);

    const Human human;
    StreamBytes e;
    e.U32(0);                 // m_Name
    e.U32(0);                 // m_AvatarSize
    // Null pointers are written as default records, so an absent skeleton still takes three empty
    // arrays, each stored as a zero count.
    e.U32(0).U32(0).U32(0);   // avatar skeleton
    e.U32(0).U32(0);          // avatar skeleton pose, default pose
    e.U32(0);                 // node name identifiers
    e.Identity();             // human: root
    e.U32(0).U32(0).U32(0);   // its skeleton
    e.U32(0);                 // its pose
    e.U32(15).Repeat(15, -1); // left hand
    e.U32(15).Repeat(15, -1); // right hand
    e.U32(0).U32(0);          // handles, colliders
    e.U32(24).Repeat(24, -1); // bone indices
    e.U32(24);
    for (float mass : human.m_HumanBoneMass)
        e.F32(mass);
    e.U32(24).Repeat(24, -1); // collider indices
    e.F32(1).F32(0.5f).F32(0.5f).F32(0.5f).F32(0.5f).F32(0.05f).F32(0.05f).F32(0);
    e.Byte(0).Byte(0).Byte(0).Align();
    e.U32(0).U32(0); // the node mappings
    e.I32(-1);       // root-motion bone
    e.Identity();
    e.U32(0).U32(0).U32(0); // root-motion skeleton
    e.U32(0);               // its pose
    e.U32(0);               // its mapping
    e.U32(0);               // m_TOS
    EXPECT_EQ(ToVector(bytes), e.Get());
    ASSERT_NE(avatar.GetAvatarConstant(), nullptr);
}

TEST_F(AvatarTest, AStoredAvatarReadsBackInBothByteOrders)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    // Taken from the source before any read; relocatable blocks hold no absolute addresses, so
    // equal content compares equal wherever it lies.
    const std::vector<uint8_t> expected = BlobBytes(*constant);
    Avatar::TOSMap tos;
    Avatar::AddPathToTOS(tos, "Hips");
    Avatar::AddPathToTOS(tos, "Hips/Spine");
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        dynamic_array<uint8_t> bytes =
            swapped ? StoredAvatar<true>("Rig", 900, *constant, tos) : StoredAvatar<false>("Rig", 900, *constant, tos);
        Avatar& avatar = MakeAvatar("");
        if (swapped)
            Read<true>(avatar, bytes);
        else
            Read<false>(avatar, bytes);
        ASSERT_NE(avatar.GetAvatarConstant(), nullptr);
        EXPECT_STREQ(avatar.GetName(), "Rig");
        EXPECT_EQ(avatar.GetAvatarSize(), 900u);
        EXPECT_EQ(BlobBytes(*avatar.GetAvatarConstant()), expected);
        EXPECT_EQ(avatar.GetTOS(), tos);
        EXPECT_EQ(avatar.GetNodeCount(), 3u);

        // And written again, the same stored form.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToBuffer(avatar, again, 0);
        // The expected form is the native one in both passes: the bytes written do not depend on
        // the order that was read.
        EXPECT_EQ(ToVector(again), ToVector(StoredAvatar<false>("Rig", 900, *constant, tos)));
    }
}

TEST_F(AvatarTest, TheTolerantReaderReadsAnAvatarOverItsOwnTypeTree)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    Avatar& original = MakeAvatar("Rig");
    Avatar::TOSMap tos;
    Avatar::AddPathToTOS(tos, "Hips");
    original.SetAsset(constant, tos);
    // The tree is built from the avatar itself, so stored and current fields agree and the
    // tolerant reader has nothing to convert.
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(original, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "Avatar");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(original, bytes, 0);

    Avatar& read = MakeAvatar("");
    SafeBinaryRead reader;
    MemoryCacheReader backEnd(bytes);
    CachedReader& cache = reader.Init(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
    cache.StartReading(backEnd, 0, bytes.size());
    read.VirtualRedirectTransfer(reader);
    cache.FinishReading();
    ASSERT_NE(read.GetAvatarConstant(), nullptr);
    EXPECT_EQ(BlobBytes(*read.GetAvatarConstant()), BlobBytes(*original.GetAvatarConstant()));
    EXPECT_EQ(read.GetTOS(), tos);
}

TEST_F(AvatarTest, DuplicatePathIdentifiersKeepTheFirst)
{
    AvatarConstant constant;
    AnimationBlobAllocator allocator;
    dynamic_array<uint8_t> head = WriteWith<false>(
        [&](StreamedBinaryWrite<false>& writer)
        {
            writer.SetUserData(&allocator);
            QueltStr name("Rig");
            writer.Transfer(name, "m_Name");
            uint32_t size = 0;
            writer.Transfer(size, "m_AvatarSize");
            writer.Transfer(constant, "m_Avatar");
        });
    // Two entries under the ID 7: "first" then "second".
    StreamBytes tos;
    // A map can not hold one key twice, so the table is laid out by hand: count 2, then key 7 with
    // length 5 for the first text, and after padding key 7 with length 6 for the second.
    tos.U32(2).U32(7).U32(5);
    for (char c : std::string("first"))
        tos.Byte(uint8_t(c));
    tos.Align().U32(7).U32(6);
    for (char c : std::string("second"))
        tos.Byte(uint8_t(c));
    tos.Align();
    // The path table is the avatar's last field, so appending it to the head completes the stored
    // object.
    for (uint8_t b : tos.Get())
        head.push_back(b);
    Avatar& avatar = MakeAvatar("");
    Read<false>(avatar, head);
    ASSERT_EQ(avatar.GetTOS().size(), 1u);
    EXPECT_EQ(avatar.GetTOS().at(7), "first");
}

TEST_F(AvatarTest, TheClassRegistersTheRenamesOfTheStoredConstants)
{
    // The class initialisation of the player's start-up, which the object
    // model's test set-up leaves out.
    Avatar::InitializeClass();
    const AllowNameConversions& renames = GetAllowNameConversions();
    EXPECT_TRUE(renames.Accepts("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton"));
    EXPECT_TRUE(renames.Accepts("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose"));
    EXPECT_TRUE(renames.Accepts("ControllerConstant", "m_LayerCount", "m_HumanLayerCount"));
    EXPECT_TRUE(renames.Accepts("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"));
}

TEST_F(AvatarTest, PathsAreKeyedByTheirCRC32)
{
    Avatar::TOSMap tos;
    // The CRC32 of no bytes is 0, so the empty path gets the key 0.
    EXPECT_EQ(Avatar::AddPathToTOS(tos, ""), 0u);
    EXPECT_EQ(tos.at(0), "");
    const uint32_t id = Avatar::AddPathToTOS(tos, "Hips/Spine");
    EXPECT_EQ(id, ComputeStringCRC32("Hips/Spine"));
    // Adding a path twice returns the same key and adds no entry. The two entries are the empty
    // path and "Hips/Spine"; the parent "Hips" is not added on its own.
    EXPECT_EQ(Avatar::AddPathToTOS(tos, "Hips/Spine"), id);
    EXPECT_EQ(tos.size(), 2u);
}

TEST_F(AvatarTest, SetAssetCopiesTheConstantAndTellsEachUserOnce)
{
    Avatar& avatar = MakeAvatar();
    AvatarUserForTests& first = Make<AvatarUserForTests>();
    AvatarUserForTests& second = Make<AvatarUserForTests>();
    avatar.GetUserList().AddUser(first.users);
    avatar.GetUserList().AddUser(second.users);

    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source, false);
    Avatar::TOSMap tos;
    Avatar::AddPathToTOS(tos, "Root");
    avatar.SetAsset(constant, tos);
    EXPECT_EQ(first.messages, 1);
    EXPECT_EQ(second.messages, 1);
    ASSERT_NE(avatar.GetAvatarConstant(), nullptr);
    EXPECT_NE(avatar.GetAvatarConstant(), constant);
    EXPECT_EQ(BlobBytes(*avatar.GetAvatarConstant()), BlobBytes(*constant));
    EXPECT_EQ(avatar.GetAvatarSize(), BlobBytes(*constant).size());
    EXPECT_TRUE(avatar.GetAvatarConstant()->m_Human.IsNull()) << "a generic avatar stays without a human";
    EXPECT_EQ(avatar.GetTOS(), tos);
    // With the source blocks gone, a pointer left into them could make the reads below fail or
    // differ.
    source.FreeAllBlocks();

    // Its own constant and table: kept, not lost with the old blocks.
    const std::vector<uint8_t> kept = BlobBytes(*avatar.GetAvatarConstant());
    // Both arguments lie in the avatar's own storage, which SetAsset replaces; it has to copy them
    // before it frees anything.
    avatar.SetAsset(avatar.GetAvatarConstant(), avatar.GetTOS());
    EXPECT_EQ(BlobBytes(*avatar.GetAvatarConstant()), kept);
    EXPECT_EQ(avatar.GetTOS().size(), 1u);
    EXPECT_EQ(first.messages, 2);

    avatar.AwakeFromLoad(kAwakeDefault);
    // Two SetAsset calls and this awake make three messages.
    EXPECT_EQ(second.messages, 3);
}

TEST_F(AvatarTest, CheckConsistencyRebuildsTheHumanMappingOnlyWhenItsLengthIsWrong)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    Avatar& avatar = MakeAvatar();
    avatar.SetAsset(constant, Avatar::TOSMap());
    // Right length, odd content: left alone.
    avatar.GetAvatarConstant()->m_HumanSkeletonIndexArray[0] = -1;
    // The mapping still has two entries, as many as the human skeleton has nodes, so the -1 has to
    // survive the call.
    avatar.CheckConsistency();
    EXPECT_EQ(avatar.GetAvatarConstant()->m_HumanSkeletonIndexArray[0], -1);
    // Wrong length: rebuilt from the node identifiers (22 and 33 are avatar
    // nodes 1 and 2).
    avatar.GetAvatarConstant()->m_HumanSkeletonIndexCount = 1;
    avatar.CheckConsistency();
    ASSERT_EQ(avatar.GetAvatarConstant()->m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(avatar.GetAvatarConstant()->m_HumanSkeletonIndexArray[0], 1);
    EXPECT_EQ(avatar.GetAvatarConstant()->m_HumanSkeletonIndexArray[1], 2);

    Avatar& generic = MakeAvatar();
    generic.SetAsset(MakeSampleConstant(source, false), Avatar::TOSMap());
    const std::vector<uint8_t> before = BlobBytes(*generic.GetAvatarConstant());
    generic.CheckConsistency();
    EXPECT_EQ(BlobBytes(*generic.GetAvatarConstant()), before);
}

// --- Bad input --------------------------------------------------------------------

TEST_F(AvatarTest, AnAbsurdStoredSizeReservesNoMoreThanTheStreamHolds)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    // The largest 32-bit value, and 2147483648, which turns negative when taken as a signed 32-bit
    // number.
    for (uint32_t size : {0xFFFFFFFFu, 0x80000000u})
    {
        dynamic_array<uint8_t> bytes = StoredAvatar<false>("Rig", size, *constant, Avatar::TOSMap());
        Avatar& avatar = MakeAvatar("");
        Read<false>(avatar, bytes);
        ASSERT_NE(avatar.GetAvatarConstant(), nullptr);
        EXPECT_EQ(BlobBytes(*avatar.GetAvatarConstant()), BlobBytes(*constant));
        ASSERT_NE(avatar.GetBlobAllocator().GetFirstBlock(), nullptr);
        // A reservation that trusted the field would be gigabytes; the first block may be no
        // larger than the stream itself.
        EXPECT_LE(avatar.GetBlobAllocator().GetFirstBlock()->capacity, bytes.size());
    }
}

TEST_F(AvatarTest, ATruncatedAvatarIsLeftEmptyWithAnError)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    Avatar::TOSMap tos;
    Avatar::AddPathToTOS(tos, "Hips");
    const dynamic_array<uint8_t> whole = StoredAvatar<false>("Rig", 600, *constant, tos);
    // Cuts at 8, 15, 22 and so on, up to at least two bytes short of the end. The first 8 bytes
    // are the name "Rig": a length of 4 bytes, 3 characters and 1 of padding, so the name is
    // complete at each cut.
    for (size_t length = 8; length + 1 < whole.size(); length += 7)
    {
        SCOPED_TRACE(length);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(whole.begin(), whole.begin() + length);
        LogCapture log;
        Avatar& avatar = MakeAvatar("");
        Read<false>(avatar, bytes);
        // Some cuts fall in the 16 bytes of the path table, after a complete constant. Even then
        // constant, size and paths are dropped together, so a half-read avatar is not left behind.
        EXPECT_EQ(avatar.GetAvatarConstant(), nullptr);
        EXPECT_EQ(avatar.GetAvatarSize(), 0u);
        EXPECT_TRUE(avatar.GetTOS().empty());
        EXPECT_TRUE(log.Contains("can not be used")) << length;
    }
}

TEST_F(AvatarTest, AnAvatarWithABadIndexIsLeftEmptyWithAnError)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    // The sample's human skeleton has nodes 0 and 1, so 40 is out of range, while the bytes
    // themselves are well formed: it is the index check that has to reject them, not the reader's
    // bounds.
    constant->m_Human->m_HumanBoneIndex[9] = 40;
    dynamic_array<uint8_t> bytes = StoredAvatar<false>("Rig", 600, *constant, Avatar::TOSMap());
    LogCapture log;
    Avatar& avatar = MakeAvatar("");
    Read<false>(avatar, bytes);
    EXPECT_EQ(avatar.GetAvatarConstant(), nullptr);
    EXPECT_TRUE(log.Contains("The avatar 'Rig' can not be used: human bone 9 is node 40 of 2"));
    // Written again, it stores a default constant.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(avatar, again, 0);
    // The constant was null above, so it is the write that gave the avatar its default one.
    EXPECT_NE(avatar.GetAvatarConstant(), nullptr);
}
} // namespace
