/*
 * Exercises a transfer that walks an object's fields and passes the instance ID of each reference
 * to a mapper, together with the meta flags in force at that point. A recording mapper logs the
 * calls and answers from a table, so one walk shows both what was visited and what was written
 * back. The fixture builds one object whose nine references name nine distinct targets, which lets
 * a mismatch be traced to a single field. The last test covers CollectStrongDependencies, which
 * gathers IDs into a set across several objects.
 */
#include "Runtime/Objects/RemapPPtrTransfer.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/SerializationTestClasses.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

QUELT_REGISTER_CORE_CLASS(ReferenceTestObject, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(OtherTestObject, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ReferenceTestObject)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(OtherTestObject)
QUELT_REGISTER_CORE_CLASS(PerInstanceLayoutObject, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PerInstanceLayoutObject)

namespace
{
// Records every reference it is handed and answers replacements from a table.
class RecordingMapper final : public GenerateIDFunctor
{
public:
    // An ID missing from the table is returned unchanged, so an empty table makes the mapper an
    // identity that just records.
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override
    {
        // Logged before the lookup, so calls holds the incoming IDs whether or not they are
        // replaced.
        calls.push_back(std::make_pair(oldInstanceID, metaFlags));
        auto it = replacements.find(oldInstanceID);
        return it == replacements.end() ? oldInstanceID : it->second;
    }

    // A vector rather than a set: visit order and repeated visits both show up in a comparison.
    std::vector<std::pair<int32_t, uint32_t>> calls;
    std::map<int32_t, int32_t> replacements;
};

class RemapPPtrTransferTest : public ProducedObjectsTest
{
protected:
    // An object whose references name the given IDs in field order.
    ReferenceTestObject* MakeHolderOf(const std::vector<Object*>& t)
    {
        // Reads t[0] to t[8], so t must hold at least nine objects.
        ReferenceTestObject* o = Make();
        o->m_Plain = PPtr<Object>(t[0]->GetInstanceID());
        o->m_Strong = PPtr<Object>(t[1]->GetInstanceID());
        o->m_Immediate = t[2];
        o->m_List.push_back(PPtr<Object>(t[3]->GetInstanceID()));
        o->m_List.push_back(PPtr<Object>(t[4]->GetInstanceID()));
        o->m_Holder.m_Weak = PPtr<Object>(t[5]->GetInstanceID());
        o->m_Holder.m_Marked = PPtr<Object>(t[6]->GetInstanceID());
        // Key 2 is filled before key 1 on purpose of order: the walk goes by key, so t[7] under
        // key 1 is reported before t[8] under key 2.
        o->m_Map[2] = PPtr<Object>(t[8]->GetInstanceID());
        o->m_Map[1] = PPtr<Object>(t[7]->GetInstanceID());
        return o;
    }
    std::vector<Object*> MakeTargets(int count)
    {
        std::vector<Object*> targets;
        for (int i = 0; i < count; ++i)
            targets.push_back(Make<OtherTestObject>());
        return targets;
    }
};

TEST_F(RemapPPtrTransferTest, VisitsEveryReferenceInOrderWithTheFlagsOfItsEnclosingFields)
{
    // Nine separate targets give nine different IDs, so a swapped or skipped field cannot go
    // unnoticed.
    std::vector<Object*> t = MakeTargets(9);
    ReferenceTestObject* o = MakeHolderOf(t);

    RecordingMapper mapper;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&mapper);
    o->VirtualRedirectTransfer(transfer);

    // Flags accumulate from the outside in. Both references inside m_Holder carry 0x40, and
    // m_Marked adds 0x800 to it, giving 0x840; the two list elements share the flags of their
    // list.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {t[0]->GetInstanceID(), 0x0},     {t[1]->GetInstanceID(), 0x40},    {t[2]->GetInstanceID(), 0x40},
        {t[3]->GetInstanceID(), 0x10041}, {t[4]->GetInstanceID(), 0x10041}, {t[5]->GetInstanceID(), 0x40},
        {t[6]->GetInstanceID(), 0x840},   {t[7]->GetInstanceID(), 0x0},     {t[8]->GetInstanceID(), 0x0},
    };
    EXPECT_EQ(mapper.calls, expected);
    // Back at the base value after the walk: each flag pushed for a field was popped again.
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
}

TEST_F(RemapPPtrTransferTest, ReadingSwitchDecidesWhetherAnswersAreWrittenBack)
{
    std::vector<Object*> t = MakeTargets(9);
    std::vector<Object*> clones = MakeTargets(9);
    for (bool reads : {false, true})
    {
        SCOPED_TRACE(reads ? "reading" : "not reading");
        // Built anew in each round, because the reading round overwrites the references.
        ReferenceTestObject* o = MakeHolderOf(t);
        RecordingMapper mapper;
        // The table is the same in both rounds, so the switch passed to the transfer is the sole
        // cause of a different outcome.
        for (int i = 0; i < 9; ++i)
            mapper.replacements[t[i]->GetInstanceID()] = clones[i]->GetInstanceID();
        RemapPPtrTransfer transfer(kIsCloningObject, reads);
        transfer.SetGenerateIDFunctor(&mapper);
        EXPECT_EQ(transfer.IsReadingPPtr(), reads);
        o->VirtualRedirectTransfer(transfer);

        // When not reading, the mapper's answers are dropped and the fields still name t; when
        // reading, entry i of clones replaces entry i of t.
        const std::vector<Object*>& want = reads ? clones : t;
        EXPECT_EQ(o->m_Plain.GetInstanceID(), want[0]->GetInstanceID());
        EXPECT_EQ(o->m_Strong.GetInstanceID(), want[1]->GetInstanceID());
        EXPECT_EQ(o->m_Immediate.Get(), want[2]);
        EXPECT_EQ(o->m_List[1].GetInstanceID(), want[4]->GetInstanceID());
        EXPECT_EQ(o->m_Holder.m_Marked.GetInstanceID(), want[6]->GetInstanceID());
        EXPECT_EQ(o->m_Map[1].GetInstanceID(), want[7]->GetInstanceID());
    }
}

TEST_F(RemapPPtrTransferTest, ImmediateReferenceToAnIdWithoutObjectBecomesNull)
{
    std::vector<Object*> t = MakeTargets(9);
    ReferenceTestObject* o = MakeHolderOf(t);
    RecordingMapper mapper;
    // No object has this ID, so the rewritten immediate reference has nothing to resolve to.
    mapper.replacements[t[2]->GetInstanceID()] = -123456;
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&mapper);
    o->VirtualRedirectTransfer(transfer);
    EXPECT_EQ(o->m_Immediate.Get(), nullptr);
}

TEST(RemapPPtrTransferFlags, MetaFlagStackKeepsItsBaseEntry)
{
    // Pushing combines with the current top: 0x40 then 0x800 gives 0x840. Adding changes the top
    // entry itself, so 0x841 disappears with one pop and 0x40 is back.
    RemapPPtrTransfer transfer(0, false);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x800);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x840u);
    transfer.AddMetaFlag(0x1);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x841u);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x40u);

    // A copy carries the stack with it.
    RemapPPtrTransfer copy(transfer);
    EXPECT_EQ(copy.GetCurrentMetaFlags(), 0x40u);

    // One pushed entry is left, so the later pops meet the base entry, which has to stay for the
    // next push to combine with.
    for (int i = 0; i < 5; ++i)
        transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
    transfer.PushMetaFlag(0x10);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x10u);
    // The copy still holds its own 0x40 after the pops and the push on the original, so the two
    // stacks are independent.
    copy.PopMetaFlag();
    EXPECT_EQ(copy.GetCurrentMetaFlags(), 0u);
}

TEST(RemapPPtrTransferFlags, WithoutMapperReferencesKeepTheirIds)
{
    ReferenceHolder holder;
    holder.m_Weak = PPtr<Object>(-40);
    // Reading is switched on, yet with no functor set there is no answer to write and -40 stays.
    RemapPPtrTransfer transfer(0, true);
    transfer.Transfer(holder, "m_Holder");
    EXPECT_EQ(holder.m_Weak.GetInstanceID(), -40);
}

TEST_F(RemapPPtrTransferTest, StrongDependenciesFollowOnlyStrongReferencesAndEndOnCycles)
{
    // The chain is a to b by m_Strong, b to c by m_List, and c to inList and markedInHolder;
    // weakOnly hangs on m_Plain alone and must stay out.
    ReferenceTestObject* a = Make();
    ReferenceTestObject* b = Make();
    ReferenceTestObject* c = Make();
    OtherTestObject* weakOnly = Make<OtherTestObject>();
    OtherTestObject* inList = Make<OtherTestObject>();
    OtherTestObject* markedInHolder = Make<OtherTestObject>();

    a->m_Strong = PPtr<Object>(b->GetInstanceID());
    b->m_Immediate = a; // back to A: a cycle
    b->m_List.push_back(PPtr<Object>(c->GetInstanceID()));
    a->m_Plain = PPtr<Object>(weakOnly->GetInstanceID());
    c->m_List.push_back(PPtr<Object>(inList->GetInstanceID()));
    c->m_Holder.m_Marked = PPtr<Object>(markedInHolder->GetInstanceID());
    // Nothing behind this one: a strong reference to no object is skipped.
    c->m_Strong = PPtr<Object>(-777777);

    std::set<int32_t> ids;
    CollectStrongDependencies(*a, ids);
    // The starting object is part of the result. The cycle back to it ends there because its ID is
    // already in the set.
    const std::set<int32_t> expected = {a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID(),
                                        inList->GetInstanceID(), markedInHolder->GetInstanceID()};
    EXPECT_EQ(ids, expected);
    // Nothing was changed.
    EXPECT_EQ(c->m_Strong.GetInstanceID(), -777777);

    // An object already in the set is not visited again.
    std::set<int32_t> seeded = {a->GetInstanceID()};
    // With a present from the start the walk does not even reach b, so the size stays 1.
    CollectStrongDependencies(*a, seeded);
    EXPECT_EQ(seeded.size(), 1u);
}
} // namespace
