/*
 * Checks that a CGProgram counts as a TextAsset by class id, and that its name and script text
 * survive being written out and read into a second object.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"

namespace
{
class CGProgramTest : public ProducedObjectsTestBase
{
};
} // namespace

TEST_F(CGProgramTest, LoadsAsTheTextAssetItIs)
{
    CGProgram* program = Make<CGProgram>();
    // Ends the test here on null, because the following lines use the pointer.
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(Object::IsDerivedFromClassID(ClassID(CGProgram), ClassID(TextAsset)));
    program->SetName("include");
    program->AssignText("float4 f() { return 1; }");
    CGProgram* copy = Make<CGProgram>();
    ReadObjectBytes(WriteObjectBytes(*program), *copy);
    EXPECT_STREQ(copy->GetName(), "include");
    EXPECT_EQ(copy->GetScript(), program->GetScript());
}
