/*
 * Exercises the input manager from three sides: its stored form, its behaviour over frames, and
 * its live-state frame. The storage tests assemble bytes by hand, or through small structs with an
 * older layout, and read them into the fixture's manager. The behaviour tests set keys, joystick
 * values or mouse movement, run UpdateAxes and then query by name; ClearFrameState ends a frame
 * and so comes after the update. The fixture's manager is not in the context slot, so a test that
 * needs the slot fills and restores it itself.
 */
#include "Runtime/Platform/Windows/Input/InputManager.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A stored form assembled by hand in either byte order.
struct Record : StoredBytes
{
    explicit Record(bool bigEndian = false) : StoredBytes(bigEndian) {}
};

// One axis in its stored shape. The keys are names here, while InputAxis holds them as codes, so
// reading a record also tests the translation from name to code.
struct AxisRecord
{
    std::string name, descriptive, descriptiveNegative, negative, positive, altNegative, altPositive;
    float gravity, dead, sensitivity;
    bool snap, invert;
    int32_t type, axis, joyNum;

    // Record bytes carry no field names, so this order is the layout itself. It has to match the
    // field list in the type tree test, negative keys before positive ones.
    void Put(Record& r) const
    {
        r.Str(name);
        r.Str(descriptive);
        r.Str(descriptiveNegative);
        r.Str(negative);
        r.Str(positive);
        r.Str(altNegative);
        r.Str(altPositive);
        r.F32(gravity);
        r.F32(dead);
        r.F32(sensitivity);
        r.Byte(snap);
        r.Byte(invert);
        // The two flags take one byte apiece; the padding brings the integers that follow back to
        // a multiple of four.
        r.Align();
        r.U32(uint32_t(type));
        r.U32(uint32_t(axis));
        r.U32(uint32_t(joyNum));
    }
};

// Two axes whose keys cover the empty slot, a named key and a joystick one.
const AxisRecord kStoredAxes[] = {
    {"Jump", "Up", "", "", "space", "", "joystick button 3", 1000.0f, 0.001f, 1000.0f, false, true, 0, 2, 4},
    {"Steer", "", "Left", "a", "d", "joystick 3 button 7", "", 3.0f, 0.25f, 2.5f, true, false, 2, 27, 11},
};

// The whole stored manager: the number of axes, then the axes one after another. Nothing stands
// before or after the list.
Record StoredManager(bool bigEndian)
{
    Record r(bigEndian);
    r.U32(2);
    for (const AxisRecord& axis : kStoredAxes)
        axis.Put(r);
    return r;
}

// The pass text tells which reader was at work when a check fails. The size check is fatal because
// the lines below index the list, but it ends this function alone; the calling test goes on.
void ExpectStoredAxes(const InputManager& manager, const std::string& pass)
{
    const std::vector<InputAxis>& axes = manager.GetAxes();
    ASSERT_EQ(axes.size(), 2u) << pass;
    EXPECT_EQ(axes[0].GetName(), "Jump") << pass;
    // The hash is not in the record, so it has to be derived from the name while reading.
    EXPECT_EQ(axes[0].GetNameHash(), int32_t(ComputeStringHash32("Jump"))) << pass;
    EXPECT_EQ(axes[0].descriptiveName, "Up") << pass;
    EXPECT_EQ(axes[0].positiveButton, 32) << pass;
    // An empty key name stands for no key, which is code 0.
    EXPECT_EQ(axes[0].negativeButton, 0) << pass;
    // The any-joystick buttons run on from button 0, so button 3 is 330 + 3 = 333.
    EXPECT_EQ(axes[0].altPositiveButton, 333) << pass;
    EXPECT_EQ(axes[0].gravity, 1000.0f) << pass;
    EXPECT_EQ(axes[0].dead, 0.001f) << pass;
    EXPECT_TRUE(axes[0].invert) << pass;
    EXPECT_FALSE(axes[0].snap) << pass;
    EXPECT_EQ(axes[0].axis, 2) << pass;
    EXPECT_EQ(axes[0].joyNum, 4) << pass;
    EXPECT_EQ(axes[1].GetName(), "Steer") << pass;
    EXPECT_EQ(axes[1].descriptiveNegativeName, "Left") << pass;
    EXPECT_EQ(axes[1].negativeButton, 97) << pass;
    EXPECT_EQ(axes[1].positiveButton, 100) << pass;
    // Joystick 1 button 0 is code 350 and a joystick takes 20 codes, so joystick 3 button 7 is 350
    // + 2 * 20 + 7 = 397.
    EXPECT_EQ(axes[1].altNegativeButton, 397) << pass;
    EXPECT_EQ(axes[1].altPositiveButton, 0) << pass;
    EXPECT_EQ(axes[1].sensitivity, 2.5f) << pass;
    EXPECT_TRUE(axes[1].snap) << pass;
    EXPECT_EQ(axes[1].type, 2) << pass;
    EXPECT_EQ(axes[1].axis, 27) << pass;
    EXPECT_EQ(axes[1].joyNum, 11) << pass;
}

// An axis of an older layout: no "altNegativeButton" field.
struct StoredOldAxis
{
    std::string name;
    std::string positive;
    std::string negative;
    std::string altPositive;
    float gravity = 3.0f, dead = 0.001f, sensitivity = 3.0f;
    bool snap = false, invert = false;
    int32_t type = 0, axis = 0, joyNum = 0;

    // The type and field names are those of the running InputAxis, because the tolerant reader
    // pairs stored fields with current ones by name.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // One below the version 3 that the running axis declares, as the type tree test shows.
        transfer.SetVersion(2);
        // Both descriptive names are stored empty from this one string.
        std::string empty;
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(empty, "descriptiveName");
        transfer.Transfer(empty, "descriptiveNegativeName");
        transfer.Transfer(negative, "negativeButton");
        transfer.Transfer(positive, "positiveButton");
        // Follows positiveButton directly. The gap where altNegativeButton would be is what lets a
        // test see how a field absent from the data is treated.
        transfer.Transfer(altPositive, "altPositiveButton");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
};

// The version is a template argument so that the same list can be stored on both sides of the
// check in InputManager::Transfer, which adds the Submit and Cancel axes for version 1 and leaves
// version 2 alone.
template <int kVersion> struct StoredManagerLayout
{
    std::vector<StoredOldAxis> axes;
    static const char* GetTypeString() { return "InputManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(axes, "m_Axes", kSettingFieldFlag);
    }
};

// Gives a test a fresh manager with the default axes. Whatever is put in m_Created is destroyed
// after the test, so a test can add further objects without cleaning up itself.
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // Builds the key-name map, which Press, Release and the tests' own name look-ups need.
        InputManager::InitializeClass();
        m_Input = NewManager();
        // A fatal failure here keeps the test body from running with a null manager; TearDown
        // still runs and finds an empty list.
        ASSERT_NE(m_Input, nullptr);
    }
    void TearDown() override
    {
        // m_Input came from NewManager and is in this list as well, so it needs no destruction of
        // its own.
        for (Object* object : m_Created)
            DestroySingleObject(object);
    }

    InputManager* NewManager()
    {
        InputManager* manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        if (manager != nullptr)
            m_Created.push_back(manager);
        return manager;
    }

    void Press(const char* key) { m_Input->SetKeyState(StringToKeyCode(key), true); }
    void Release(const char* key) { m_Input->SetKeyState(StringToKeyCode(key), false); }
    // Frames of dt each: the axis update, then the end of the frame.
    void Frames(int count, float dt)
    {
        // After the last frame the per-frame sets are empty: held keys can still be queried,
        // presses and releases cannot. Tests about those call the two steps themselves.
        for (int i = 0; i < count; ++i)
        {
            // The update has to come first. A key pressed and released within the frame exists
            // only in the per-frame sets, and clearing them before the update would lose it.
            m_Input->UpdateAxes(dt);
            m_Input->ClearFrameState();
        }
    }

    // The tree describes the bytes, not the object, so data of another layout can be read as long
    // as its own tree comes with it.
    void ReadWithTolerantReader(const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *m_Input).corrupted);
    }
    // Tree and bytes both come from the struct's own Transfer, so they cannot disagree with one
    // another.
    template <class Stored> void ReadStored(Stored& stored)
    {
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadWithTolerantReader(tree, bytes);
    }

    std::vector<uint8_t> WriteState(InputManager& manager) { return WriteStateBytes(manager); }
    void ReadState(const std::vector<uint8_t>& bytes, InputManager& manager) { ReadStateBytes(bytes, manager); }

    InputManager* m_Input = nullptr;
    std::vector<Object*> m_Created;
};

// An axis of the manager by name and type.
const InputAxis& AxisOf(const InputManager& manager, const char* name, int type)
{
    // The name alone is not enough: "Horizontal" and "Vertical" exist both as key axes (type 0)
    // and as joystick axes (type 2).
    for (const InputAxis& axis : manager.GetAxes())
        if (axis.GetName() == name && axis.type == type)
            return axis;
    // The function returns a reference, so the fallback must outlive the call. The added failure
    // does not stop the test, and the caller goes on with this empty axis.
    static const InputAxis kNone;
    ADD_FAILURE() << "no axis " << name;
    return kNone;
}
} // namespace

TEST_F(InputManagerTest, StartsWithTheEighteenDefaultAxes)
{
    struct Row
    {
        const char* name;
        int type;
        const char *positive, *negative, *altPositive, *altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int axis;
    };
    // The order of the rows counts, since they are compared by index. Other tests rely on it too,
    // taking axes 0 and 9 as the key and joystick "Horizontal".
    const Row kRows[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
    };
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    // Fatal, because the loop runs over the manager's axes and uses the same index in the table.
    ASSERT_EQ(axes.size(), std::size(kRows));
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const Row& row = kRows[i];
        const InputAxis& a = axes[i];
        EXPECT_EQ(a.GetName(), row.name) << i;
        EXPECT_EQ(a.GetNameHash(), int32_t(ComputeStringHash32(row.name))) << i;
        EXPECT_EQ(a.type, row.type) << i;
        // Codes are compared by name, so a mismatch prints a readable key. An unset key, code 0,
        // gives the empty string.
        EXPECT_STREQ(KeyCodeToString(a.positiveButton), row.positive) << i;
        EXPECT_STREQ(KeyCodeToString(a.negativeButton), row.negative) << i;
        EXPECT_STREQ(KeyCodeToString(a.altPositiveButton), row.altPositive) << i;
        EXPECT_STREQ(KeyCodeToString(a.altNegativeButton), row.altNegative) << i;
        EXPECT_EQ(a.gravity, row.gravity) << i;
        EXPECT_EQ(a.dead, row.dead) << i;
        EXPECT_EQ(a.sensitivity, row.sensitivity) << i;
        EXPECT_EQ(a.snap, row.snap) << i;
        EXPECT_EQ(a.invert, row.invert) << i;
        EXPECT_EQ(a.axis, row.axis) << i;
        EXPECT_EQ(a.joyNum, 0) << i;
        EXPECT_TRUE(a.descriptiveName.empty() && a.descriptiveNegativeName.empty()) << i;
    }
    EXPECT_EQ(m_Input->GetKeyHeld().size(), 570u);
    // 570 bits in blocks of 32 need 18 blocks, which is 576 bits with 6 unused at the top.
    EXPECT_EQ(m_Input->GetKeyHeld().num_blocks(), 18u);
    EXPECT_EQ(m_Input->GetKeyHeld().GetMemoryLabel(), kMemDefault);
    EXPECT_TRUE(m_Input->GetEatKeyPressOnTextFieldFocus());
    EXPECT_TRUE(m_Input->GetSimulateMouseWithTouches());

    // Reset puts them back over whatever was there.
    m_Input->GetAxes().assign(1, InputAxis("Mine"));
    m_Input->GetCompositionString() = "ka";
    m_Input->Reset();
    EXPECT_EQ(m_Input->GetAxes().size(), 18u);
    // Reset also drops text being composed. ResetInputAxes keeps it, as the test of frame clearing
    // shows.
    EXPECT_TRUE(m_Input->GetCompositionString().empty());
}

// The writing direction: axes built field by field must give exactly the bytes assembled by hand.
// Comparing with a hand-made record catches a swapped field order that a mere round trip would
// miss.
TEST_F(InputManagerTest, StoredBytesFollowTheFieldTable)
{
    m_Input->GetAxes().clear();
    for (const AxisRecord& stored : kStoredAxes)
    {
        InputAxis axis(stored.name.c_str());
        axis.descriptiveName = stored.descriptive.c_str();
        axis.descriptiveNegativeName = stored.descriptiveNegative.c_str();
        axis.negativeButton = StringToKeyCode(stored.negative.c_str());
        axis.positiveButton = StringToKeyCode(stored.positive.c_str());
        axis.altNegativeButton = StringToKeyCode(stored.altNegative.c_str());
        axis.altPositiveButton = StringToKeyCode(stored.altPositive.c_str());
        axis.gravity = stored.gravity;
        axis.dead = stored.dead;
        axis.sensitivity = stored.sensitivity;
        axis.snap = stored.snap;
        axis.invert = stored.invert;
        axis.type = stored.type;
        axis.axis = stored.axis;
        axis.joyNum = stored.joyNum;
        m_Input->GetAxes().push_back(axis);
    }
    EXPECT_EQ(WriteObjectBytes(*m_Input), StoredManager(false).data);
    // A writer for the other byte order is not provided, so asking for one yields no bytes.
    // Big-endian data can be read, as the next test does, but not written.
    EXPECT_TRUE(WriteObjectBytes<true>(*m_Input).empty()) << "no byte-swapping writer";
}

TEST_F(InputManagerTest, HandMadeRecordsReadThroughEveryReader)
{
    const Record little = StoredManager(false);
    const Record big = StoredManager(true);

    // Back to 18 axes before a read, so a reader that took nothing would fail the size check of 2
    // instead of passing on the result of the read before.
    m_Input->Reset();
    ReadObjectBytes(little.data, *m_Input);
    ExpectStoredAxes(*m_Input, "little-endian");

    m_Input->Reset();
    ReadObjectBytes<true>(big.data, *m_Input);
    ExpectStoredAxes(*m_Input, "big-endian");

    // The tolerant reader with the running layout's tree, and a round trip
    // through the writer.
    TypeTree tree(kMemTypeTree);
    // The tree holds the layout and not the values, so it can be built from the manager whatever
    // axes it has and then used for the hand-made bytes.
    BuildObjectTypeTree(*m_Input, tree, 0);
    m_Input->Reset();
    ReadWithTolerantReader(tree, little.data);
    ExpectStoredAxes(*m_Input, "tolerant");
    // The writer must give back the very bytes that were read, so nothing was lost or rounded on
    // the way.
    EXPECT_EQ(WriteObjectBytes(*m_Input), little.data);
}

TEST_F(InputManagerTest, TypeTreeNamesTheFieldsWithTheirFlags)
{
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*m_Input, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "InputManager");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    const TypeTreeIterator axes = root.FirstChild();
    ASSERT_TRUE(axes);
    EXPECT_STREQ(axes.Name(), "m_Axes");
    EXPECT_STREQ(axes.Type(), "vector");
    // Masked, because the node may carry other flags beside this one.
    EXPECT_EQ(axes.GetNode().m_MetaFlag & 0x800, 0x800);
    EXPECT_FALSE(axes.Next()) << "the axes are the only stored member";

    // The list node holds an array node; the first child of that is passed over and the next one
    // describes a single element.
    const TypeTreeIterator element = axes.FirstChild().FirstChild().Next();
    EXPECT_STREQ(element.Name(), "data");
    EXPECT_STREQ(element.Type(), "InputAxis");
    EXPECT_EQ(element.GetNode().m_Version, 3);
    // The fields inherit the list's 0x800; the names and types are the table's.
    std::vector<std::string> fields;
    for (TypeTreeIterator child = element.FirstChild(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    const std::vector<std::string> kFields = {"m_Name:string",
                                              "descriptiveName:string",
                                              "descriptiveNegativeName:string",
                                              "negativeButton:string",
                                              "positiveButton:string",
                                              "altNegativeButton:string",
                                              "altPositiveButton:string",
                                              "gravity:float",
                                              "dead:float",
                                              "sensitivity:float",
                                              "snap:bool",
                                              "invert:bool",
                                              "type:int",
                                              "axis:int",
                                              "joyNum:int"};
    // Compared as one list, so a missing, extra or reordered field fails. This is the order in
    // which AxisRecord::Put writes.
    EXPECT_EQ(fields, kFields);
}

TEST_F(InputManagerTest, VersionOneGainsSubmitAndCancelAndMissingKeysStay)
{
    // Version 1 data with two axes is read over the 18 defaults. The list shrinks to the stored
    // two, then gains three, which makes 5.
    StoredManagerLayout<1> stored;
    stored.axes.resize(2);
    stored.axes[0].name = "Horizontal";
    stored.axes[0].positive = "right";
    stored.axes[0].negative = "left";
    stored.axes[0].altPositive = "d";
    // A capitalised name is not a key name.
    stored.axes[1].name = "Fire1";
    stored.axes[1].positive = "Left Ctrl";
    ReadStored(stored);

    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_EQ(axes[0].positiveButton, StringToKeyCode("right"));
    EXPECT_EQ(axes[0].altPositiveButton, StringToKeyCode("d"));
    // The stored axis 0 was read into the default "Horizontal" already standing there. With no
    // stored value for this key, its "a" remains.
    EXPECT_EQ(axes[0].altNegativeButton, StringToKeyCode("a")) << "not stored: the key stays as it was";
    EXPECT_EQ(axes[1].GetName(), "Fire1");
    // The unknown name gives code 0 and not the "left ctrl" that the default axis at this place
    // had before, because this field was stored.
    EXPECT_EQ(axes[1].positiveButton, 0);
    EXPECT_EQ(axes[2].GetName(), "Submit");
    EXPECT_STREQ(KeyCodeToString(axes[2].positiveButton), "return");
    EXPECT_STREQ(KeyCodeToString(axes[3].positiveButton), "enter");
    EXPECT_EQ(axes[4].GetName(), "Cancel");

    // Saving the unknown key writes the empty name.
    m_Input->GetAxes().resize(2);
    // The resize dropped the three added axes and this drops "Horizontal", so "Fire1" is the one
    // axis left to write.
    m_Input->GetAxes().erase(m_Input->GetAxes().begin());
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Input);
    Record expected;
    expected.U32(1);
    expected.Str("Fire1");
    expected.Str("");
    expected.Str("");
    expected.Str(""); // negative
    expected.Str(""); // positive: "Left Ctrl" is gone
    ASSERT_GE(bytes.size(), expected.data.size());
    // The expected record ends after the positive key, so just that many leading bytes are
    // compared. The size check before it keeps the end iterator inside the written bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(expected.data.size())), expected.data);

    // Version 2 data gains nothing.
    StoredManagerLayout<2> current;
    current.axes.resize(1);
    current.axes[0].name = "Only";
    ReadStored(current);
    ASSERT_EQ(m_Input->GetAxes().size(), 1u);
    EXPECT_EQ(m_Input->GetAxes()[0].GetName(), "Only");
}

TEST_F(InputManagerTest, KeyAxisMovesWithSensitivityGravityAndSnap)
{
    // From rest, 0.1 s of "right" at sensitivity 3.
    Press("right");
    Frames(10, 0.01f);
    // Ten steps of 0.01 * 3 = 0.03 give 0.3. The tolerance is for the rounding that adds up over
    // the steps.
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.3f, 1e-5f);
    // The raw value is the side being held and takes no time to build up.
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);

    // Released, it falls by 3 per second to exactly 0 and stops there.
    Release("right");
    // Ten frames take 0.3 back to about 0 and may leave a rounding remainder. The eleventh has to
    // end at exactly 0 and not go past it.
    Frames(11, 0.01f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);

    // The opposite key snaps a positive value to 0 first.
    Press("d");
    Frames(10, 0.01f);
    Release("d");
    Press("left");
    // The value was 0.3 when the key for the other side went down. Snapping uses up this frame's
    // step, so the result is 0 and not -0.03, while the raw value has already changed sides.
    Frames(1, 0.01f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), -1.0f);
    Frames(1, 0.01f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), -0.03f);

    // Both sides held: the value stays, the raw value is 0.
    Press("right");
    // "left" is still down from the step above, so both sides are held now. Gravity does not act
    // either, since the axis is not at rest.
    Frames(3, 0.01f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), -0.03f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);

    // A long hold is clamped to 1.
    Release("left");
    // Two frames are needed: the first snaps the -0.03 to 0, the second adds 1.0 * 3 = 3, which is
    // cut to 1.
    Frames(2, 1.0f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0f);
}

TEST_F(InputManagerTest, PressAndReleaseInOneFrameCountsForThatFrame)
{
    Press("space");
    Release("space");
    EXPECT_FALSE(m_Input->GetKeyHeld().test(32));
    // "Jump" has sensitivity 1000, so a step this short is needed to see a value below the clamp:
    // 1000 * 0.0005 = 0.5.
    m_Input->UpdateAxes(0.0005f);
    EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
    EXPECT_TRUE(m_Input->GetButtonUp("Jump"));
    EXPECT_TRUE(m_Input->GetButton("Jump")) << "pressed this frame counts";
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Jump"), 0.5f) << "moved toward the key for one update";
    m_Input->ClearFrameState();

    // The key is in none of the sets now, so gravity takes 1000 * 0.0002 = 0.2 off the 0.5.
    m_Input->UpdateAxes(0.0002f);
    EXPECT_FALSE(m_Input->GetButton("Jump"));
    EXPECT_FALSE(m_Input->GetButtonDown("Jump"));
    EXPECT_FALSE(m_Input->GetButtonUp("Jump"));
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Jump"), 0.3f) << "then gravity takes it back";

    // A repeated down raises no second press; an up of a key not held none.
    Press("space");
    // Empties the set of presses but leaves "space" held, so the next Press is a repeat and not a
    // new one.
    m_Input->ClearFrameState();
    Press("space");
    EXPECT_FALSE(m_Input->GetKeyDown(32));
    Release("w");
    EXPECT_FALSE(m_Input->GetKeyUp(StringToKeyCode("w")));
}

// The expected values follow (|raw| * sensitivity - dead) / (1 - dead), cut to the range 0 to 1,
// with the sign put back and then inverted if the axis asks for it. For 0.595 that is (0.595 -
// 0.19) / 0.81 = 0.5, and a raw value at or below 0.19 gives 0. Dividing by 1 - dead makes the
// value start from 0 at the edge of the dead zone instead of jumping.
TEST_F(InputManagerTest, JoystickAxesApplyDeadZoneClampAndInvert)
{
    struct Case
    {
        float raw;
        float horizontal; // the "Horizontal" joystick axis, dead zone 0.19
        float vertical;   // the inverted "Vertical" joystick axis
    };
    const Case kCases[] = {
        {0.0f, 0.0f, 0.0f},     {0.1f, 0.0f, 0.0f},  {-0.1f, 0.0f, 0.0f}, {0.19f, 0.0f, -0.0f}, {0.595f, 0.5f, -0.5f},
        {-0.595f, -0.5f, 0.5f}, {1.0f, 1.0f, -1.0f}, {1.2f, 1.0f, -1.0f}, {-7.0f, -1.0f, 1.0f},
    };
    for (const Case& c : kCases)
    {
        // Written to joystick 1, while the default axes have joyNum 0 and read the combined row.
        // The value reaches them because the update fills row 0 from the single joysticks.
        m_Input->SetJoystickAxis(1, 0, c.raw);
        m_Input->SetJoystickAxis(1, 1, c.raw);
        m_Input->UpdateAxes(0.02f);
        EXPECT_FLOAT_EQ(AxisOf(*m_Input, "Horizontal", 2).GetValue(), c.horizontal) << c.raw;
        EXPECT_FLOAT_EQ(AxisOf(*m_Input, "Vertical", 2).GetValue(), c.vertical) << c.raw;
        // The raw query of a joystick axis reports its processed value.
        EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Vertical"), c.vertical) << c.raw;
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Vertical"), c.vertical) << c.raw;
    }

    // One joystick's own axis, with its own sensitivity.
    InputAxis own("Throttle");
    own.MakeJoystickAxis(5);
    // A joyNum other than 0 picks that joystick's own row, here row 3.
    own.joyNum = 3;
    own.sensitivity = 2.0f;
    m_Input->GetAxes().push_back(own);
    m_Input->SetJoystickAxis(3, 5, 0.4f);
    m_Input->UpdateAxes(0.02f);
    // The sensitivity applies before the dead zone: 0.4 * 2 = 0.8, then 0.61 / 0.81, about 0.753.
    // The other order would give a different number.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Throttle"), (0.8f - 0.19f) / (1.0f - 0.19f));
    m_Input->SetJoystickAxis(3, 5, 0.6f);
    m_Input->UpdateAxes(0.02f);
    EXPECT_EQ(m_Input->GetAxis("Throttle"), 1.0f) << "scaled beyond 1: exactly 1";
}

TEST_F(InputManagerTest, MouseAxesScaleTheirDeltaWithoutTime)
{
    InputAxis scrollX("Scroll X");
    // An axis number of a mouse axis is not an index into the mouse delta: 2 takes component 3,
    // the vertical scroll, and 3 takes component 2, the horizontal one.
    scrollX.MakeMouseAxis(3);
    m_Input->GetAxes().push_back(scrollX);
    m_Input->SetMouseDelta(2.0f, -4.0f, 1.0f, 3.0f);
    // A time step of 0 still gives full values, because the delta is already a movement per frame.
    // With the default sensitivity 0.1, the 2.0 becomes 0.2.
    m_Input->UpdateAxes(0.0f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 0.2f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -0.4f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.3f) << "axis 2 is the vertical wheel";
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Scroll X"), 0.1f);
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Mouse X"), 0.2f) << "the scaled delta";

    m_Input->ClearFrameState();
    // The value follows the delta directly: with the delta cleared at the end of the frame, the
    // next update gives 0 at once, without a gradual fall.
    m_Input->UpdateAxes(0.02f);
    EXPECT_EQ(m_Input->GetAxis("Mouse X"), 0.0f);
}

// Inversion acts on what the queries report, not on the value being moved. Held for 5 * 0.02 s at
// sensitivity 3 the axis stands at 0.3 inside and reports -0.3.
TEST_F(InputManagerTest, InvertedKeyAxisReportsTheNegatedSide)
{
    InputAxis pitch("Pitch");
    pitch.MakeKeyAxis(StringToKeyCode("i"), StringToKeyCode("k"), 0, 0);
    pitch.invert = true;
    m_Input->GetAxes().push_back(pitch);
    Press("i");
    Frames(5, 0.02f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Pitch"), -0.3f);
    EXPECT_EQ(m_Input->GetAxisRaw("Pitch"), -1.0f);
    Release("i");
    // Gravity takes 0.05 * 3 = 0.15 from the inner 0.3, so -0.15 is reported. Had the sign been
    // stored, the fall would work from the wrong side.
    Frames(1, 0.05f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Pitch"), -0.15f) << "gravity works on the stored side";
}

TEST_F(InputManagerTest, AtTimeScaleZeroHeldKeysNeitherMoveNorFallBack)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(time, nullptr);
    // Listed for TearDown, which destroys the time manager after the slot has been given back
    // below.
    m_Created.push_back(time);
    SetManagerInContext(ManagerContext::kTimeManager, time);

    time->ResetTime(true);
    ASSERT_EQ(time->GetDeltaTime(), 0.02f);
    Press("right");
    m_Input->UpdateAxes();
    // The overload without an argument takes 0.02 from the manager in the slot: 0.02 * 3 = 0.06.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.06f) << "the time manager's delta";

    time->SetTimeScale(0.0f);
    time->Update(); // the frame after a reset keeps time
    time->Update(); // the nominal step, scaled to nothing
    ASSERT_EQ(time->GetDeltaTime(), 0.0f);
    m_Input->UpdateAxes();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.06f);
    // With the key up gravity would pull the value back, but its step is 3 * 0 = 0 as well, so the
    // axis stays where it was.
    Release("right");
    m_Input->UpdateAxes();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.06f);

    SetManagerInContext(ManagerContext::kTimeManager, previous);
}

TEST_F(InputManagerTest, GetAxisTakesTheStrongestAndTheEarlierOfEqualOnes)
{
    struct Case
    {
        float keyboard, joystick, expected;
    };
    // Strength is the magnitude, and the sign comes along: -0.8 beats 0.5. At equal magnitude the
    // axis earlier in the list wins, so 0.8 against -0.8 gives the keyboard's value both ways
    // round.
    const Case kCases[] = {
        {0.5f, -0.8f, -0.8f}, {0.8f, -0.8f, 0.8f}, {-0.8f, 0.8f, -0.8f}, {0.0f, 0.0f, 0.0f}, {0.0f, -0.1f, -0.1f}};
    for (const Case& c : kCases)
    {
        m_Input->GetAxes()[0].SetValue(c.keyboard);
        // Axis 9 is the joystick "Horizontal". The values are set by hand and no update runs,
        // since an update would compute them anew.
        m_Input->GetAxes()[9].SetValue(c.joystick);
        EXPECT_EQ(m_Input->GetAxis("Horizontal"), c.expected) << c.keyboard << " " << c.joystick;
    }
    EXPECT_EQ(m_Input->GetAxis("Unknown"), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("horizontal"), 0.0f) << "names match case-sensitively";
    EXPECT_FALSE(m_Input->GetButton("Unknown"));
}

// Names of every length up to past 32 bytes, so that each way of comparing
// them (short, one word, two words, two words and the middle) meets names
// that differ from a query in a single byte anywhere, by one byte more or
// less, or only after a rename.
TEST_F(InputManagerTest, AxisNamesMatchOnlyTheirOwnBytesAtEveryLength)
{
    m_Input->GetAxes().clear();
    std::vector<std::string> names;
    for (size_t length = 1; length <= 35; ++length)
    {
        std::string name;
        for (size_t i = 0; i < length; ++i)
            name += char('a' + (i * 7 + length) % 26);
        // The letters depend on the length modulo 26, so names 26 apart begin alike: the one of
        // length 1 is the first letter of the one of length 27. Such pairs differ by length alone.
        names.push_back(name);
        InputAxis axis(name.c_str());
        // The value is the name's length, so the number a query returns tells which axis answered;
        // 0 means that none did.
        axis.SetValue(float(length));
        m_Input->GetAxes().push_back(axis);
    }
    for (const std::string& name : names)
    {
        const float value = float(name.size());
        EXPECT_EQ(m_Input->GetAxis(name.c_str()), value) << name;
        EXPECT_EQ(m_Input->GetAxis((name + "x").c_str()), 0.0f) << name << " and one more byte";
        // For the name of length 1 this is the empty string, which must find nothing either.
        EXPECT_EQ(m_Input->GetAxis(name.substr(0, name.size() - 1).c_str()), 0.0f) << name << " but its last byte";
        for (size_t at = 0; at < name.size(); ++at)
        {
            std::string other = name;
            // Flips the case of a lower-case letter, the smallest change that still leaves a
            // letter: one bit in one byte.
            other[at] = char(other[at] ^ 0x20);
            EXPECT_EQ(m_Input->GetAxis(other.c_str()), 0.0f) << other << ", byte " << at;
            // A byte with its top bit set is negative where char is signed, so this catches a
            // comparison that extends the sign into neighbouring bytes.
            other[at] = char(0xC3);
            EXPECT_EQ(m_Input->GetAxis(other.c_str()), 0.0f) << "a high byte at " << at;
        }
    }
    EXPECT_EQ(m_Input->GetAxis(""), 0.0f);

    // Index 20 holds the name of length 21, hence the 21.0 expected after the rename.
    InputAxis& renamed = m_Input->GetAxes()[20];
    const std::string before = renamed.GetName().c_str();
    // Whatever a query compares has to be renewed with the name. The old name must stop matching
    // and the new one find the same axis, its value kept.
    renamed.SetName("Renamed Axis");
    EXPECT_EQ(m_Input->GetAxis(before.c_str()), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Renamed Axis"), 21.0f);
}

TEST_F(InputManagerTest, ButtonsCombineEveryAxisOfTheirName)
{
    // "Fire1" is "left ctrl" or "mouse 0", or joystick button 0 on another axis.
    m_Input->SetKeyState(kAnyJoystickButtonKeyCode, true);
    // The first "Fire1" axis has neither of its keys down. The answer comes from the later axis of
    // that name, so one match among them is enough.
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    EXPECT_TRUE(m_Input->GetButtonDown("Submit")) << "the first Submit's alternative";
    // Ends the frame with the button still down, so from here on it is held but no longer newly
    // pressed.
    m_Input->ClearFrameState();
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    EXPECT_FALSE(m_Input->GetButtonDown("Fire1"));

    // Down and up count key axes only; held counts any type.
    InputAxis mouseWithKey("Look");
    mouseWithKey.MakeMouseAxis(0);
    mouseWithKey.positiveButton = StringToKeyCode("l");
    m_Input->GetAxes().push_back(mouseWithKey);
    Press("l");
    EXPECT_TRUE(m_Input->GetButton("Look"));
    EXPECT_FALSE(m_Input->GetButtonDown("Look"));
    Release("l");
    EXPECT_FALSE(m_Input->GetButtonUp("Look"));
    // The press and the release did arrive, so the false answers above are due to the axis type
    // and not to lost input.
    EXPECT_TRUE(m_Input->GetAnyKeyThisFrame());
}

TEST_F(InputManagerTest, JoystickRowZeroCombinesEveryJoystick)
{
    struct Case
    {
        float first, second, expected;
    };
    // The combined value is the strongest by magnitude with its sign, and the lower joystick wins
    // a tie: 0.5 and -0.5 give 0.5.
    const Case kCases[] = {{0.5f, -0.7f, -0.7f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {-0.2f, 0.1f, -0.2f}};
    for (const Case& c : kCases)
    {
        m_Input->SetJoystickAxis(1, 0, c.first);
        m_Input->SetJoystickAxis(2, 0, c.second);
        // Row 0 is filled by the update and not by SetJoystickAxis, so reading it earlier would
        // give the combination of the previous case.
        m_Input->UpdateAxes(0.02f);
        EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), c.expected) << c.first << " " << c.second;
    }
    // Outside the table: writes ignored, reads 0.
    m_Input->SetJoystickAxis(12, 0, 1.0f);
    // The valid rows are 0 to 11 and the valid axes 0 to 27, so these calls stand just outside
    // both ends.
    m_Input->SetJoystickAxis(-1, 0, 1.0f);
    m_Input->SetJoystickAxis(1, 28, 1.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(12, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 28), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(1, -1), 0.0f);
}

TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    int code = -1;
    EXPECT_FALSE(m_Input->GetFirstKeyDownThisFrame(code));
    Press("joystick button 0");
    // This code covers the button on any joystick. Skipping it lets a caller, for instance one
    // that assigns keys, learn the particular joystick from the next code.
    EXPECT_FALSE(m_Input->GetFirstKeyDownThisFrame(code));
    Press("joystick 1 button 0");
    ASSERT_TRUE(m_Input->GetFirstKeyDownThisFrame(code));
    EXPECT_EQ(code, 350);
    Press("joystick 11 button 19");
    Press("z");
    ASSERT_TRUE(m_Input->GetFirstKeyDownThisFrame(code));
    // The lowest code wins and not the first press: "z" is 122 and lies below the 350 that was
    // pressed before it.
    EXPECT_EQ(code, 122);
    m_Input->ClearFrameState();
    EXPECT_FALSE(m_Input->GetFirstKeyDownThisFrame(code)) << "held keys are not pressed this frame";
    EXPECT_TRUE(m_Input->GetAnyKey());
    EXPECT_FALSE(m_Input->GetAnyKeyThisFrame());
}

TEST_F(InputManagerTest, FrameClearAndResetClearWhatTheyOwn)
{
    Press("a");
    // "b" was not held, so this leaves no trace in any set.
    Release("b");
    m_Input->SetMouseDelta(1, 2, 3, 4);
    m_Input->SetMousePosition(10, 20);
    m_Input->SetJoystickAxis(4, 4, 0.5f);
    m_Input->GetInputString() = "x";
    m_Input->GetCompositionString() = "ka";
    m_Input->GetAxes()[0].SetValue(0.5f);
    m_Input->GetAxes()[0].SetRawValue(1.0f);

    m_Input->ClearFrameState();
    EXPECT_TRUE(m_Input->GetKey(97)) << "held keys stay";
    EXPECT_FALSE(m_Input->GetKeyDown(97));
    EXPECT_EQ(m_Input->GetMouseDelta(3), 0.0f);
    EXPECT_TRUE(m_Input->GetInputString().empty());
    // Joystick values last until they are written again, unlike the mouse delta, which belongs to
    // one frame.
    EXPECT_EQ(m_Input->GetJoystickAxis(4, 4), 0.5f);

    // Both calls must clear the same things, so the same checks run for each. The state is set up
    // anew per pass because the first one has cleared it.
    for (int pass = 0; pass < 2; ++pass)
    {
        Press("a");
        m_Input->SetMouseDelta(1, 2, 3, 4);
        m_Input->SetJoystickAxis(4, 4, 0.5f);
        m_Input->GetAxes()[0].SetValue(0.5f);
        if (pass == 0)
            m_Input->ResetInputAxes();
        else
            m_Input->CheckConsistency();
        EXPECT_FALSE(m_Input->GetAnyKey()) << pass;
        EXPECT_EQ(m_Input->GetMouseDelta(0), 0.0f) << pass;
        EXPECT_EQ(m_Input->GetJoystickAxis(4, 4), 0.0f) << pass;
        EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f) << pass;
        EXPECT_EQ(m_Input->GetAxes()[0].GetValueRaw(), 0.0f) << pass;
        // The pointer's position and the text being composed survive both calls. They describe
        // where things stand and not an input that could be left hanging.
        EXPECT_EQ(m_Input->GetMousePosition(1), 20.0f) << pass;
        EXPECT_EQ(m_Input->GetCompositionString(), "ka") << pass;
    }
}

// The positive side takes the descriptive name, or the axis name if that is empty. It gains "(+)"
// when there is a negative key, unless both descriptive names are given. The negative side takes
// its own descriptive name, or else the positive side's base name with "(-)", whether or not a
// negative key exists.
TEST_F(InputManagerTest, DescriptiveNamesOfBothSides)
{
    struct Case
    {
        const char *name, *descriptive, *descriptiveNegative;
        bool negativeKey;
        const char *positive, *negative;
    };
    const Case kCases[] = {
        {"Fire1", "", "", false, "Fire1", "Fire1 (-)"},
        {"Horizontal", "", "", true, "Horizontal (+)", "Horizontal (-)"},
        {"H", "Right", "", true, "Right (+)", "Right (-)"},
        {"H", "Right", "Left", true, "Right", "Left"},
        {"H", "Right", "", false, "Right", "Right (-)"},
        {"H", "", "Left", true, "H (+)", "Left"},
    };
    for (const Case& c : kCases)
    {
        InputAxis axis(c.name);
        axis.descriptiveName = c.descriptive;
        axis.descriptiveNegativeName = c.descriptiveNegative;
        // The key goes into the alternative slot and the main one stays empty, which shows that
        // either counts as having a negative side.
        axis.altNegativeButton = c.negativeKey ? StringToKeyCode("left") : 0;
        EXPECT_EQ(axis.GetDescriptiveName(false), c.positive) << c.name << "/" << c.descriptive;
        EXPECT_EQ(axis.GetDescriptiveName(true), c.negative) << c.name << "/" << c.descriptive;
    }
}

TEST_F(InputManagerTest, LiveStateCarriesEverythingButTheAxisValues)
{
    InputManager* source = NewManager();
    ASSERT_NE(source, nullptr);
    source->GetAxes().resize(2);
    source->GetAxes()[1].SetName("Other");
    source->SetKeyState(306, true);
    source->SetKeyState(569, true);
    source->SetKeyState(1, true);
    // Pressed and released in the same frame, code 1 ends up in the sets of presses and releases
    // but not among the held keys, so the three sets differ.
    source->SetKeyState(1, false);
    source->SetJoystickAxis(3, 27, 0.25f);
    source->SetMouseDelta(1, 2, 3, 4);
    source->SetMousePosition(5, 6);
    const std::vector<uint8_t> bytes = WriteState(*source);

    // Axes (Horizontal and Other), 12 rows of 28, three 570-bit sets, six
    // floats and two reserved values.
    // "Horizontal" with its keys takes 88 bytes, "Other" (Vertical's keys) 80.
    const size_t axesBytes = 4 + 88 + 80;
    // For "Horizontal" the strings take 16 + 4 + 4 + 8 + 12 + 8 + 8 = 60 bytes, the floats 12, the
    // padded flags 4 and the integers 12, together 88. A row is its count and 28 floats, a set its
    // bit count, its byte count and 18 blocks of 4 bytes. In all 172 + 1396 + 240 + 24 + 8 = 1840.
    EXPECT_EQ(bytes.size(), axesBytes + 4 + 12 * (4 + 28 * 4) + 3 * (8 + 72) + 24 + 8);

    // Set before the read, so its survival shows that the frame neither carries axis values nor
    // resets them. The shrinking list keeps its first elements.
    m_Input->GetAxes()[0].SetValue(0.7f);
    ReadState(bytes, *m_Input);
    ASSERT_EQ(m_Input->GetAxes().size(), 2u);
    EXPECT_EQ(m_Input->GetAxes()[1].GetName(), "Other");
    EXPECT_EQ(m_Input->GetAxes()[0].GetValue(), 0.7f) << "values are not carried";
    EXPECT_TRUE(m_Input->GetKeyHeld().test(306));
    EXPECT_TRUE(m_Input->GetKeyDownThisFrame().test(569));
    EXPECT_TRUE(m_Input->GetKeyUpThisFrame().test(1));
    EXPECT_FALSE(m_Input->GetKeyHeld().test(1));
    EXPECT_EQ(m_Input->GetJoystickAxis(3, 27), 0.25f);
    EXPECT_EQ(m_Input->GetMouseDelta(3), 4.0f);
    EXPECT_EQ(m_Input->GetMousePosition(1), 6.0f);
    // Writing the state out again must give the same bytes, which also covers the fields not
    // checked one by one above.
    EXPECT_EQ(WriteState(*m_Input), bytes);
}

namespace
{
// A live-state frame with no axes, assembled by hand.
struct StateShape
{
    const char* what;
    // Just the count is written and no axis follows it, so a value other than 0 makes a frame that
    // promises more than it holds.
    int32_t axisCount = 0;
    int32_t rows = 12;
    int32_t columns = 28;
    int32_t bits = 570;
    // 72 is the size that belongs to 570 bits: 18 blocks of 4 bytes.
    uint32_t byteCount = 72;
    size_t cut = 0; // bytes dropped from the end
};

std::vector<uint8_t> StateFrameBytes(const StateShape& shape)
{
    Record r;
    r.U32(uint32_t(shape.axisCount));
    r.U32(uint32_t(shape.rows));
    // A count outside 1 to 63 is written as a number but gets no rows, so an absurd count does not
    // make the test build gigabytes. The columns and the set bytes are limited in the same way.
    for (int32_t i = 0; i < (shape.rows > 0 && shape.rows < 64 ? shape.rows : 0); ++i)
    {
        r.U32(uint32_t(shape.columns));
        for (int32_t c = 0; c < (shape.columns > 0 && shape.columns < 64 ? shape.columns : 0); ++c)
            r.F32(0.5f);
    }
    for (int set = 0; set < 3; ++set)
    {
        r.U32(uint32_t(shape.bits));
        r.U32(shape.byteCount);
        // Every bit is set, including the 6 above bit 569, so the test can see whether the reader
        // clears them.
        for (uint32_t b = 0; b < std::min(shape.byteCount, 128u); ++b)
            r.Byte(0xFF);
    }
    // Four floats of mouse delta and two of mouse position.
    for (int i = 0; i < 6; ++i)
        r.F32(9.0f);
    r.U32(0);
    r.U32(0);
    r.data.resize(r.data.size() - shape.cut);
    return r.data;
}
} // namespace

TEST_F(InputManagerTest, LiveStateFramesThatAreNotWholeAreRefused)
{
    // The whole frame is taken, with the unused top of each set cleared.
    ReadState(StateFrameBytes(StateShape{"whole"}), *m_Input);
    EXPECT_TRUE(m_Input->GetAxes().empty());
    EXPECT_TRUE(m_Input->GetKeyHeld().test(569));
    // 570 = 17 * 32 + 26, so the last block keeps 26 bits, which is 0x03FFFFFF. Left set, the 6
    // spare bits would count as keys beyond the code space.
    EXPECT_EQ(m_Input->GetKeyHeld().blocks()[17], 0x03FFFFFFu);
    EXPECT_EQ(m_Input->GetJoystickAxis(11, 27), 0.5f);
    EXPECT_EQ(m_Input->GetMousePosition(1), 9.0f);

    // In the first two shapes bits and bytes agree with one another (32 bits in 4 bytes, 600 in
    // 76), so they are refused for their size alone. Fields left out keep the values of a whole
    // frame, so a shape is wrong in just what its text says.
    const StateShape kRefused[] = {
        {"a set under 570 bits", 0, 12, 28, 32, 4},
        {"a set over 570 bits", 0, 12, 28, 600, 76},
        {"bits and bytes disagree", 0, 12, 28, 570, 4},
        {"a byte count beyond the stream", 0, 12, 28, 570, 0x7FFFFFFFu},
        {"too few joystick rows", 0, 1, 28},
        {"too many joystick rows", 0, 13, 28},
        {"short joystick rows", 0, 12, 3},
        {"a row count no stream can hold", 0, 0x7FFFFFFF, 28},
        {"more axes than bytes", 0x00FFFFFF},
        {"a negative axis count", -1},
        {"a truncated frame", 0, 12, 28, 570, 72, 4},
    };
    for (const StateShape& shape : kRefused)
    {
        m_Input->Reset();
        // The whole frame above was accepted and set all keys and joystick values. They are
        // cleared here, or the checks below could not tell old state from a refused frame's.
        m_Input->ResetInputAxes();
        // Marks the state from before the read. The key, the mouse position and the 18 axes all
        // differ from what the frame carries, so taking any part of it would show.
        m_Input->SetKeyState(7, true);
        m_Input->SetMousePosition(1, 1);
        LogCapture log;
        ReadState(StateFrameBytes(shape), *m_Input);
        EXPECT_TRUE(log.Contains("Input state frame refused")) << shape.what;
        // Nothing of the frame was taken, and every set keeps its 570 bits.
        EXPECT_EQ(m_Input->GetAxes().size(), 18u) << shape.what;
        EXPECT_EQ(m_Input->GetMousePosition(0), 1.0f) << shape.what;
        EXPECT_EQ(m_Input->GetJoystickAxis(11, 27), 0.0f) << shape.what;
        EXPECT_TRUE(m_Input->GetKeyHeld().test(7)) << shape.what;
        // The frame sets this bit, so false means its key sets were not taken, not even the part
        // that was read before the error came up.
        EXPECT_FALSE(m_Input->GetKeyHeld().test(569)) << shape.what;
        for (const dynamic_bitset* set :
             {&m_Input->GetKeyHeld(), &m_Input->GetKeyDownThisFrame(), &m_Input->GetKeyUpThisFrame()})
            EXPECT_EQ(set->size(), 570u) << shape.what;
        // Uses the last key code once more, since a set left shorter by a refused frame would have
        // no room for it.
        m_Input->SetKeyState(569, true);
        EXPECT_TRUE(m_Input->GetKey(569)) << shape.what;
    }
}

TEST_F(InputManagerTest, ClassStartUpServesTheLoadOperationsInputReset)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
    SetManagerInContext(ManagerContext::kInputManager, m_Input);
    Press("a");
    LoadOperationHooks::GetResetInputAxes()();
    EXPECT_FALSE(m_Input->GetAnyKey());

    // Tells whether the reset hook is among those still at their default, which is how the test
    // sees start-up and clean-up without comparing functions.
    auto atDefault = []
    {
        dynamic_array<const char*> names(kMemTempAlloc);
        LoadOperationHooks::CollectHooksAtDefault(names);
        for (const char* name : names)
            if (std::string(name) == "ResetInputAxes")
                return true;
        return false;
    };
    EXPECT_FALSE(atDefault());
    InputManager::CleanupClass();
    EXPECT_TRUE(atDefault());
    EXPECT_FALSE(IsKeyNameMapBuilt());
    // Started again for the checks below and for later tests, which expect the hook and the key
    // names to be in place.
    InputManager::InitializeClass();
    EXPECT_FALSE(atDefault());
    EXPECT_TRUE(IsKeyNameMapBuilt());

    // Another manager in the slot is left alone.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    // With the slot empty there is no manager to clear; the hook has to cope with that and simply
    // return.
    LoadOperationHooks::GetResetInputAxes()();
    SetManagerInContext(ManagerContext::kInputManager, previous);
}

TEST_F(InputManagerTest, DamagedRecordsReadNoMoreThanTheirBytes)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    Record huge;
    huge.U32(0x7FFFFFFF);
    huge.U32(0);
    Record truncated = StoredManager(false);
    // Six bytes cut off the last integer and half of the one before it, so the record ends in the
    // middle of a value in its second axis.
    truncated.data.resize(truncated.data.size() - 6);
    Record longName;
    longName.U32(1);
    longName.U32(0x40000000); // a name longer than the record
    const Case kCases[] = {{"a count beyond the record", huge.data},
                           {"a truncated record", truncated.data},
                           {"a name beyond the record", longName.data}};
    for (const Case& c : kCases)
    {
        LogCapture log;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(c.bytes.begin(), c.bytes.end());
        MemoryCacheReader backEnd(data);
        // The reader is set up by hand here because the test needs its cache afterwards, to ask
        // whether reading went past the end.
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, data.size());
        m_Input->VirtualRedirectTransfer(reader);
        cache.FinishReading();
        EXPECT_TRUE(cache.IsOutOfBounds()) << c.what;
        // The list may hold at most the two axes that the truncated record really counts. The
        // count of 0x7FFFFFFF must not be turned into that many elements, nor the defaults be left
        // standing.
        EXPECT_LE(m_Input->GetAxes().size(), 2u) << c.what;
        EXPECT_TRUE(log.Contains("corrupted")) << c.what;
    }
}
