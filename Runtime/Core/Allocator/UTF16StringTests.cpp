/*
 * Checks UTF16String against fake managed strings, then the growth, borrowing and element
 * destruction of dynamic_array. The fixture installs the callback table before each string test
 * and removes it afterwards. The create callback leaves its text in gCreated, where a test can see
 * what GetMonoString passed on.
 */
#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A managed string as the runtime lays it out: length, then the characters.
struct FakeManagedString
{
    int32_t length;
    char16_t chars[16];
};
std::u16string gCreated;

const ScriptingStringFunctions kFakeFunctions = {
    [](MonoString* s) { return reinterpret_cast<FakeManagedString*>(s)->length; },
    [](MonoString* s) -> const char16_t* { return reinterpret_cast<FakeManagedString*>(s)->chars; },
    [](const char16_t* text) -> MonoString*
    {
        // Copies up to the first zero character, so the text must be terminated.
        gCreated = text;
        // Static, so the returned pointer outlives the call.
        static FakeManagedString result;
        return reinterpret_cast<MonoString*>(&result);
    },
};

class UTF16StringTest : public ::testing::Test
{
protected:
    void SetUp() override { SetScriptingStringFunctions(&kFakeFunctions); }
    void TearDown() override { SetScriptingStringFunctions(nullptr); }
};

TEST_F(UTF16StringTest, FromUTF8)
{
    UTF16String empty("");
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_FALSE(empty.OwnsBuffer());
    EXPECT_EQ(empty.GetMonoString(), nullptr);

    UTF16String two("\xC3\xA9"); // one two-byte character
    EXPECT_EQ(two.GetLength(), 1);
    // The two bytes decode as (0x03 << 6) | 0x29 = 0xE9.
    EXPECT_EQ(two.GetText()[0], u'\u00E9');
    EXPECT_TRUE(two.OwnsBuffer());

    UTF16String copy(two);
    EXPECT_NE(copy.GetText(), two.GetText());
    EXPECT_EQ(copy.GetText()[0], u'\u00E9');
    copy = empty;
    EXPECT_EQ(copy.GetLength(), 0);
}

TEST_F(UTF16StringTest, BorrowsAndMakesManagedStrings)
{
    FakeManagedString managed{3, u"abc"};
    UTF16String text("owned first");
    text.BorrowMonoString(reinterpret_cast<MonoString*>(&managed));
    EXPECT_EQ(text.GetText(), managed.chars) << "borrowed, not copied";
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_FALSE(text.OwnsBuffer());
    EXPECT_NE(text.GetMonoString(), nullptr);
    EXPECT_EQ(gCreated, u"abc");
    text.BorrowMonoString(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
}

TEST(DynamicArrayTest, GrowsByDoublingFromOneAndCopiesOutOfBorrowedMemory)
{
    dynamic_array<int> a;
    EXPECT_EQ(a.get_memory_label(), kMemDynamicArray);
    // The first push goes from capacity 0 to 1; after that a full block doubles, so the fourth
    // element fits in 4 and the fifth needs 8.
    size_t expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i)
    {
        a.push_back(i);
        EXPECT_EQ(a.capacity(), expected[i]);
    }
    a.push_back(a[0]); // an element of the array itself, across a reallocation
    EXPECT_EQ(a.back(), 0);

    int external[3] = {7, 8, 9};
    dynamic_array<int> borrowed(external, 3, kMemDefault);
    EXPECT_FALSE(borrowed.owns_data());
    // The borrowed capacity is 3, so this push allocates 6, copies 7, 8 and 9 across and then adds
    // 10.
    borrowed.push_back(10);
    EXPECT_TRUE(borrowed.owns_data());
    EXPECT_NE(borrowed.data(), external);
    EXPECT_EQ(borrowed.size(), 4u);
    EXPECT_EQ(borrowed[2], 9);
    EXPECT_EQ(external[2], 9);
}

TEST(DynamicArray, PopBackDestroysOnlyTheLastElement)
{
    static int destroyed[3];
    struct Tracked
    {
        int id;
        ~Tracked() { ++destroyed[id]; }
    };
    {
        dynamic_array<Tracked> a;
        for (int i = 0; i < 3; ++i)
            a.push_back(Tracked{i});
        // Temporaries and moves during growth ran the destructor too; zeroing the counts leaves
        // pop_back alone to be measured.
        destroyed[0] = destroyed[1] = destroyed[2] = 0;
        a.pop_back();
        EXPECT_EQ(a.size(), 2u);
        EXPECT_EQ(destroyed[2], 1);
        EXPECT_EQ(destroyed[0] + destroyed[1], 0);
    }
    // Leaving the scope destroys the two remaining elements; the popped one stays at one, not two.
    EXPECT_EQ(destroyed[0], 1);
    EXPECT_EQ(destroyed[1], 1);
    EXPECT_EQ(destroyed[2], 1);
}
} // namespace
