/*
 * Checks that the redirect slots made by the macro lead to the class's Transfer template, by
 * comparing exact bytes for both streamed write forms and reading one of them back. The test
 * object is built directly, not through Object::Produce, so its class needs no registration.
 */
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

#include "Runtime/Objects/ObjectBytesForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Not registered: only its redirect slots are exercised.
class TransferRedirectTestObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TransferRedirectTestObject, NamedObject, ClassIDType(461), "TransferRedirectTestObject")

    TransferRedirectTestObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Enabled);
        // The bool takes one byte at offset 8, after the 8 bytes of the name; padding moves
        // m_Count to offset 12.
        transfer.Align();
        TRANSFER(m_Count);
    }

    bool m_Enabled = false;
    int32_t m_Count = 0;
};
} // namespace

QUELT_IMPLEMENT_OBJECT_SERIALIZE(TransferRedirectTestObject)

TEST(ObjectSerializeRedirect, StreamedKindsReachTheClassTemplateBaseFirst)
{
    EnsureObjectModelForTests();
    TransferRedirectTestObject source(kMemBaseObject, kCreateObjectDefault);
    source.SetName("abc");
    source.m_Enabled = true;
    source.m_Count = 1;
    // "m_Name" of the base first, then the class's own fields.
    EXPECT_EQ(WriteObjectBytes<false>(source),
              (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // The true form stores multi-byte values high byte first: the length 3 becomes 0, 0, 0, 3,
    // while characters and the bool stay the same.
    const std::vector<uint8_t> big = WriteObjectBytes<true>(source);
    EXPECT_EQ(big, (std::vector<uint8_t>{0, 0, 0, 3, 'a', 'b', 'c', 0, 1, 0, 0, 0, 0, 0, 0, 1}));

    TransferRedirectTestObject copy(kMemBaseObject, kCreateObjectDefault);
    ReadObjectBytes<true>(big, copy);
    EXPECT_STREQ(copy.GetName(), "abc");
    EXPECT_TRUE(copy.m_Enabled);
    EXPECT_EQ(copy.m_Count, 1);
}
