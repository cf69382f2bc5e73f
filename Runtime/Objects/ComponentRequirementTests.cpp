#include "Runtime/Objects/ComponentRequirement.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

// The rule table is tied to the engine's class IDs, so these stand-ins take
// the IDs of engine classes that nothing in the object model registers.
namespace
{
bool gFailProduce[512];

// Gives up before anything is allocated when the flag of T's class ID is set, so a failed creation
// leaves no half-made object to free. Otherwise it produces the object in the normal way.
template <class T> Object* FailingProduce(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if (gFailProduce[T::GetClassIDStatic()])
        return nullptr;
    return ProduceObjectOfClass<T>(label, mode);
}

// RegisterFailing passes FailingProduce as the producer, which is what makes the flags work. It
// registers the base first when the registry has no entry for it, because the class names its base
// by ID and static registrars give no order to rely on.
#define STAND_IN(Name, Base, id, abstractFlag)                                                                         \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        QUELT_OBJECT_CLASS_DECLARATION(Name, Base, ClassIDType(id), #Name, abstractFlag, false)                        \
        Name(MemLabelIdentifier label, ObjectCreationMode mode) : Base(label, mode) {}                                 \
        static void RegisterFailing()                                                                                  \
        {                                                                                                              \
            if (Object::ClassIDToRTTI(Base::GetClassIDStatic()) == nullptr)                                            \
                Base::RegisterClass();                                                                                 \
            Object::RegisterClass(GetClassIDStatic(), Base::GetClassIDStatic(), #Name, int(sizeof(Name)),              \
                                  &FailingProduce<Name>, abstractFlag, false);                                         \
        }                                                                                                              \
    };                                                                                                                 \
    static CoreClassCallbackRegistrar gRegistrar##Name(ClassIDType(id), &Name::RegisterFailing, nullptr, nullptr,      \
                                                       nullptr)

STAND_IN(Rigidbody, Quelt::Component, 54, false);
STAND_IN(Joint, Quelt::Component, 57, true);
STAND_IN(HingeJoint, Joint, 59, false);
STAND_IN(Camera, Quelt::Component, 20, false);
STAND_IN(Collider, Quelt::Component, 56, true);
STAND_IN(BoxCollider, Collider, 65, false);
STAND_IN(Rigidbody2D, Quelt::Component, 50, false);
STAND_IN(Joint2D, Quelt::Component, 230, false);
// Abstract and the base of both audio classes; the refusals test also requests 180 itself to get
// the message for abstract classes.
STAND_IN(AudioBehaviour, Quelt::Component, 180, true);
STAND_IN(AudioSource, AudioBehaviour, 82, false);
STAND_IN(AudioListener, AudioBehaviour, 81, false);
STAND_IN(AudioLowPassFilter, Quelt::Component, 169, false);
STAND_IN(Effector2D, Quelt::Component, 248, true);
STAND_IN(AreaEffector2D, Effector2D, 249, false);
STAND_IN(PointEffector2D, Effector2D, 250, false);

// Owns one game object named Box at a time. SetUp and TearDown are also called from inside a test,
// so they must work as a repeatable pair.
class ComponentRequirementTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
    }
    void SetUp() override { m_GO = &CreateGameObject("Box"); }
    void TearDown() override
    {
        // The framework runs TearDown after a failed assertion too, so a flag can't leak into the
        // next test.
        for (bool& fail : gFailProduce)
            fail = false;
        // Working from the last index down removes the Transform, at index 0, after the components
        // added to it. Each one is unlinked before it is destroyed, so the game object holds no
        // pointer to a freed component.
        while (m_GO->GetComponentCount() > 0)
        {
            Quelt::Component* c = m_GO->GetComponentPtrAtIndex(m_GO->GetComponentCount() - 1);
            Quelt::GameObject::RemoveComponentFromGameObjectInternal(*c);
            DestroySingleObject(c);
        }
        DestroySingleObject(m_GO);
    }
    // A hinge joint added to a new object gives "Transform,Rigidbody,HingeJoint"; without
    // components the string is empty.
    std::string ClassesInOrder() const
    {
        std::string out;
        for (int i = 0; i < m_GO->GetComponentCount(); ++i)
            out += std::string(i ? "," : "") + m_GO->GetComponentPtrAtIndex(i)->GetClassName();
        return out;
    }
    // The null script class marks an engine class. This goes through the full path with rule
    // checks, unlike CreateAndAttachComponent.
    Quelt::Component* Add(int classID, QueltStr* error = nullptr)
    {
        return AddComponentWithRequirements(*m_GO, classID, nullptr, error);
    }
    Quelt::GameObject* m_GO = nullptr;
};

TEST_F(ComponentRequirementTest, CreatedGameObjectIsActiveWithATransform)
{
    EXPECT_STREQ(m_GO->GetName(), "Box");
    EXPECT_TRUE(m_GO->IsActive());
    EXPECT_EQ(ClassesInOrder(), "Transform");
    Quelt::GameObject& unnamed = CreateGameObject(nullptr);
    EXPECT_STREQ(unnamed.GetName(), "New Game Object");
    // TearDown knows only m_GO, so this second object has to be taken apart by hand.
    Quelt::Component* t = unnamed.GetComponentPtrAtIndex(0);
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(*t);
    DestroySingleObject(t);
    DestroySingleObject(&unnamed);
}

TEST_F(ComponentRequirementTest, RequirementIsAddedFirstAndTheRequestedComponentReturned)
{
    Quelt::Component* joint = Add(59);
    // The requirement is created before the joint, so returning the first component made would
    // give class 54 here and not 59.
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetClassID(), 59);
    EXPECT_EQ(ClassesInOrder(), "Transform,Rigidbody,HingeJoint");
}

TEST_F(ComponentRequirementTest, RefusalsGiveTheirReasonAndChangeNothing)
{
    struct Case
    {
        int existing;
        int requested;
        const char* message;
    };
    // The cases cover a repeated class, two conflicts, a requirement that two classes could meet,
    // an abstract class, a second Transform and a class that is no component. For 169 nothing is
    // picked on the caller's behalf: the message offers both choices.
    const Case cases[] = {
        {20, 20, "Can't add component 'Camera' to Box because such a component is already added to the game object!"},
        {65, 50,
         "Can't add component 'Rigidbody2D' to Box because it conflicts with the existing 'BoxCollider' "
         "derived component!"},
        {249, 250,
         "Can't add component 'PointEffector2D' to Box because it conflicts with the existing "
         "'AreaEffector2D' derived component!"},
        {-1, 169,
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the "
         "game object 'Box' first."},
        {-1, 180,
         "Cannot add component of type 'AudioBehaviour' because it is abstract. Add component of type that is "
         "derived from 'AudioBehaviour' instead."},
        {-1, 4, "Can't add component 'Transform' to Box because such a component is already added to the game object!"},
        {-1, 1, "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // With -1 the object keeps just its Transform.
        if (c.existing != -1)
        {
            ASSERT_NE(Add(c.existing), nullptr);
        }
        // Taken after the existing component was added, so the comparison covers the refused
        // request alone.
        const std::string before = ClassesInOrder();
        QueltStr error;
        EXPECT_EQ(Add(c.requested, &error), nullptr);
        EXPECT_STREQ(error.c_str(), c.message);
        EXPECT_EQ(ClassesInOrder(), before);
        // Gives the next case a new Box; otherwise the Camera of the first case would still be
        // present in the second. After the last case, the new object is the one the framework's
        // own TearDown destroys.
        TearDown();
        SetUp();
    }
}

// The counterpart of the Camera case above, where the second instance is refused.
TEST_F(ComponentRequirementTest, ClassesAllowingSeveralInstancesMayRepeat)
{
    EXPECT_NE(Add(65), nullptr);
    EXPECT_NE(Add(65), nullptr);
    EXPECT_EQ(ClassesInOrder(), "Transform,BoxCollider,BoxCollider");
}

TEST_F(ComponentRequirementTest, TransformCreatedDirectlyTwiceIsRefused)
{
    QueltStr error;
    // This call skips the rule tables, so the refusal comes from the creation step itself and its
    // text differs from the one for class 4 in the refusals test.
    EXPECT_EQ(CreateAndAttachComponent(*m_GO, 4, nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");
}

// A failed creation must not leave a component without its requirement,
// nor the requirements this request made.
TEST_F(ComponentRequirementTest, FailedCreationStopsAndRemovesWhatTheRequestCreated)
{
    gFailProduce[50] = true; // the requirement fails
    QueltStr error;
    EXPECT_EQ(Add(230, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because the component 'Rigidbody2D' can't be produced.");
    EXPECT_EQ(ClassesInOrder(), "Transform");

    // The Rigidbody2D can be made this time, so the request gets one step further before it fails.
    gFailProduce[50] = false;
    gFailProduce[230] = true; // the requested one fails after its requirement was made
    error = "";
    EXPECT_EQ(Add(230, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because the component 'Joint2D' can't be produced.");
    // The Rigidbody2D had been created by now, so a lone Transform proves that it was removed
    // again and not merely that the request stopped early.
    EXPECT_EQ(ClassesInOrder(), "Transform");
}

TEST_F(ComponentRequirementTest, AddComponentsByNameLogsFailuresAndGoesOn)
{
    LogCapture log;
    // The bad name stands in the middle, so the BoxCollider after it shows that the loop went on.
    // The closing null ends the variable argument list.
    AddComponentsByName(*m_GO, "QueltEngine.Camera", "NoSuchClass", "BoxCollider", nullptr);
    EXPECT_TRUE(log.Contains("Can't add component because class 'NoSuchClass' doesn't exist!"));
    EXPECT_EQ(ClassesInOrder(), "Transform,Camera,BoxCollider");
}

TEST_F(ComponentRequirementTest, TablesAreAscendingAndInherited)
{
    const dynamic_array<int>& hinge = GetRequiredComponentClasses(59);
    ASSERT_EQ(hinge.size(), 1u);
    EXPECT_EQ(hinge[0], 54);
    const dynamic_array<int>& rb = GetConflictingComponentClasses(54);
    EXPECT_EQ(std::vector<int>(rb.begin(), rb.end()), (std::vector<int>{50, 53, 230}));
    EXPECT_TRUE(AllowsMultipleInstances(65));
    // Membership goes by exact ID: 65 may repeat, but its base 56 is not itself in the set.
    EXPECT_FALSE(AllowsMultipleInstances(56));
}
} // namespace
