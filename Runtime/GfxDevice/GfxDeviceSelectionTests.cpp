/*
 * Checks device selection by replacing the factory table with a recording factory and comparing
 * the exact sequence of requests that CreateGfxDevice makes. The fixture saves the real factories
 * and hooks, installs fakes for the build settings and processor count, and puts everything back
 * afterwards. Table-driven tests run the fixture's TearDown and SetUp by hand before each row,
 * then set arguments, parse them, choose which renderers work and create a device. The last two
 * tests do without the fixture and look at the name table and the untouched factory table.
 * Renderers, flags and levels appear as plain numbers in the expected rows.
 */
#include "Runtime/GfxDevice/GfxDeviceSelection.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// What one factory call was asked for.
struct FactoryCall
{
    int renderer;
    uint32_t flags;
    // Kept as an int so that expected rows can give the level as a number and a failed comparison
    // can print it.
    int levelGL;
    bool useReference;
    // Lets whole vectors of calls be compared, which checks their number and order along with
    // their contents.
    bool operator==(const FactoryCall& o) const
    {
        return renderer == o.renderer && flags == o.flags && levelGL == o.levelGL && useReference == o.useReference;
    }
};
std::ostream& operator<<(std::ostream& out, const FactoryCall& c)
{
    return out << "{" << c.renderer << ", flags " << c.flags << ", level " << c.levelGL << ", ref " << c.useReference
               << "}";
}
typedef std::vector<FactoryCall> FactoryCalls;

// Filled in call order, failed attempts included; SetUp clears it.
std::vector<FactoryCall> gFactoryCalls;
// Renderers for which the factory returns a device. SetUp leaves it alone, so each test that
// creates a device fills it first.
std::vector<int> gWorkingRenderers;
GfxDevice* RecordingFactory(const GfxDeviceFactoryRequest& request)
{
    // Recorded before success is decided, so that failed candidates show up in the expected
    // sequences too.
    gFactoryCalls.push_back({request.renderer, request.flags, int(request.levelGL), request.useReference});
    const bool works =
        std::find(gWorkingRenderers.begin(), gWorkingRenderers.end(), request.renderer) != gWorkingRenderers.end();
    // The stub reports the renderer it was asked for, which lets a test tell from GetRenderer
    // which candidate won.
    return works ? QUELT_NEW(GfxDeviceStub, kMemGfxDevice)(GfxDeviceRenderer(request.renderer)) : nullptr;
}

// nullptr: the game has no build settings.
const std::vector<int32_t>* gBuildSettingsAPIs = nullptr;
// A null list and an empty one take different paths: null returns false and ends the walk at once,
// empty returns true with nothing to walk. Both then go on to Direct3D 11.
bool FakeBuildSettingsAPIs(std::vector<int32_t>& apis)
{
    if (gBuildSettingsAPIs == nullptr)
        return false;
    apis = *gBuildSettingsAPIs;
    return true;
}
// Neither SetUp nor TearDown resets it. Any value above 1 lets an interactive session thread,
// which is where bit 0 in most expected flags comes from.
int gFakeProcessorCount = 4;
int FakeProcessorCount()
{
    return gFakeProcessorCount;
}
int gBeforeCreationCalls = 0;
void CountBeforeCreation()
{
    ++gBeforeCreationCalls;
}

// The renderers this player makes; 16 and the rest keep no factory.
const int kMadeRenderers[] = {0, 1, 2, 4, 8, 11, 17, 18};

// Isolates each test from the process-wide factory table, hooks, selection, arguments and fatal
// error details. What SetUp replaces, TearDown puts back, so the two can also be called in turn
// inside a test.
class GfxDeviceSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A device left over from earlier would make the later checks on the installed device
        // meaningless.
        ASSERT_FALSE(IsGfxDeviceCreated());
        // Empties every entry, the built-in null device's included, so that only the recording
        // factory can make anything.
        for (int renderer = 0; renderer < kGfxRendererTypeCount; ++renderer)
            m_Previous[renderer] = SetGfxDeviceFactory(renderer, nullptr);
        for (int renderer : kMadeRenderers)
            SetGfxDeviceFactory(renderer, &RecordingFactory);
        m_PreviousHooks = GetGfxDeviceCreationHooks();
        // Starts from defaults, so the session question still goes to the system's own check and
        // the render texture steps stay off.
        GfxDeviceCreationHooks hooks;
        hooks.getBuildSettingsGraphicsAPIs = &FakeBuildSettingsAPIs;
        hooks.getProcessorCount = &FakeProcessorCount;
        SetGfxDeviceCreationHooks(hooks);
        GlobalCallbacks::Get().beforeGraphicsDeviceCreation.Register(&CountBeforeCreation);
        gFactoryCalls.clear();
        gBeforeCreationCalls = 0;
        FreeFatalErrorDetails();
        ResetGfxDeviceSelection();
        // A row that uses a client changes the mode; without this a direct row after it would be
        // compared with that leftover.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    void TearDown() override
    {
        // Also runs after rows that made no device, and a second time when the test destroyed the
        // device itself.
        DestroyGfxDevice();
        GlobalCallbacks::Get().beforeGraphicsDeviceCreation.Unregister(&CountBeforeCreation);
        SetGfxDeviceCreationHooks(m_PreviousHooks);
        for (int renderer = 0; renderer < kGfxRendererTypeCount; ++renderer)
            SetGfxDeviceFactory(renderer, m_Previous[renderer]);
        ResetGfxDeviceSelection();
        // Leaves only the program name, so that no option reaches the next test.
        SetArguments({});
        FreeFatalErrorDetails();
        gBuildSettingsAPIs = nullptr;
    }

    // The texts must outlive the stored arguments.
    void SetArguments(const std::vector<std::string>& options)
    {
        // The first element stands in the program name's place; options follow with the dash that
        // the command line has.
        m_Arguments = {"player"};
        for (const std::string& option : options)
            m_Arguments.push_back("-" + option);
        // Pointers are taken only once all strings are stored, because growing the vector can move
        // the texts and leave earlier pointers dangling.
        m_Pointers.clear();
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }

    // Null is stored for renderers that had no factory, and writing it back empties the entry
    // again.
    GfxDeviceFactoryFunc m_Previous[kGfxRendererTypeCount] = {};
    GfxDeviceCreationHooks m_PreviousHooks;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

const std::vector<int32_t> kListD3D11 = {2};
const std::vector<int32_t> kListLegacyGL = {0};
const std::vector<int32_t> kListNull = {4};
// Renderer 16 has no factory here and cannot run threaded, so it shows both that the walk goes on
// and that its direct bit stays behind.
const std::vector<int32_t> kListMetalThenD3D11 = {16, 2};
// 99 and -5 lie outside the table, on either side, and must not be used as an index.
const std::vector<int32_t> kListUnmadeThenNull = {99, -5, 4};
const std::vector<int32_t> kListEmpty = {};
const std::vector<int32_t> kListD3D11ThenD3D9 = {2, 1};
const std::vector<int32_t> kListCoreThenNull = {17, 4};

// Each row gives the inputs and the full list of factory requests they must cause. Flags add up
// from 1 for threaded, 2 for the reference rasterizer and 4 for direct, so 5 is direct on a
// machine that could thread and 7 adds the reference bit.
TEST_F(GfxDeviceSelectionTest, OptionsBuildSettingsProcessorsAndBatchModeDecideWhatIsAskedFor)
{
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        // Null stands for a game without build settings, which is not the same as a pointer to an
        // empty list.
        const std::vector<int32_t>* buildSettings;
        int processors;
        // Which requests succeed; the expected calls have to stop at the first of these that is
        // reached.
        std::vector<int> working;
        // In the order of the attempts. For the forced legacy OpenGL row: 0 fails, 2 fails from
        // the list, 2 fails again as the built-in fallback, and 1 succeeds.
        FactoryCalls expected;
        int created; // -1: no device
    } cases[] = {
        {"by default the device stays direct", {}, &kListD3D11, 4, {2}, {{2, 5, 0, false}}, 2},
        {"legacy OpenGL from the list is direct", {}, &kListLegacyGL, 4, {0}, {{0, 5, 0, false}}, 0},
        {"batch mode: direct as well", {"batchmode"}, &kListD3D11, 4, {2}, {{2, 4, 0, false}}, 2},
        {"one processor cannot thread", {}, &kListD3D11, 1, {2}, {{2, 4, 0, false}}, 2},
        {"direct adds bit 2, and bit 0 on a machine that threads",
         {"force-gfx-direct"},
         &kListD3D11,
         4,
         {2},
         {{2, 5, 0, false}},
         2},
        {"direct in batch mode", {"force-gfx-direct", "batchmode"}, &kListD3D11, 4, {2}, {{2, 4, 0, false}}, 2},
        {"multi-threaded even in batch mode",
         {"force-gfx-mt", "batchmode"},
         &kListD3D11,
         4,
         {2},
         {{2, 1, 0, false}},
         2},
        {"single-threaded", {"force-gfx-st"}, &kListD3D11, 4, {2}, {{2, 0, 0, false}}, 2},
        {"direct wins over the other threading options",
         {"force-gfx-mt", "force-gfx-direct"},
         &kListD3D11,
         1,
         {2},
         {{2, 4, 0, false}},
         2},
        {"the later renderer option wins", {"force-d3d9", "force-d3d11"}, &kListNull, 4, {2}, {{2, 5, 0, false}}, 2},
        {"Direct3D 12 after OpenGL ES", {"force-d3d12", "force-gles"}, &kListNull, 4, {18}, {{18, 5, 0, false}}, 18},
        {"OpenGL ES then Direct3D 11", {"force-gles", "force-d3d11"}, &kListNull, 4, {2}, {{2, 5, 0, false}}, 2},
        {"the lowest core version listed wins",
         {"force-glcore45", "force-glcore33"},
         &kListNull,
         4,
         {17},
         {{17, 5, 7, false}},
         17},
        {"plain glcore is 4.5", {"force-glcore"}, &kListNull, 4, {17}, {{17, 5, 13, false}}, 17},
        {"OpenGL ES 2.0", {"force-gles20"}, &kListNull, 4, {8}, {{8, 5, 1, false}}, 8},
        {"OpenGL ES 3.1", {"force-gles31"}, &kListNull, 4, {11}, {{11, 5, 3, false}}, 11},
        {"core from the list without a forced level is 4.5", {}, &kListCoreThenNull, 4, {17}, {{17, 5, 13, false}}, 17},
        {"a failed forced core falls back to the list's null device",
         {"force-glcore", "batchmode"},
         &kListNull,
         4,
         {4},
         {{17, 4, 13, false}, {4, 4, 0, false}},
         4},
        {"forced legacy OpenGL keeps bit 2 for every fallback",
         {"force-opengl", "force-gfx-mt"},
         &kListD3D11,
         4,
         {1},
         {{0, 5, 5, false}, {2, 5, 0, false}, {2, 5, 0, false}, {1, 5, 0, false}},
         1},
        {"a renderer-16 entry is skipped and bit 2 does not carry over",
         {},
         &kListMetalThenD3D11,
         4,
         {2},
         {{2, 5, 0, false}},
         2},
        {"values no factory makes are skipped", {}, &kListUnmadeThenNull, 4, {4}, {{4, 5, 0, false}}, 4},
        {"an empty list falls through to Direct3D 11 and 9",
         {},
         &kListEmpty,
         4,
         {1},
         {{2, 5, 0, false}, {1, 5, 0, false}},
         1},
        {"no build settings", {}, nullptr, 4, {2}, {{2, 5, 0, false}}, 2},
        {"the reference rasterizer reaches only Direct3D 9",
         {"force-d3d9-ref"},
         &kListD3D11ThenD3D9,
         4,
         {1},
         {{2, 7, 0, false}, {1, 7, 0, true}},
         1},
        {"total failure",
         {"force-d3d12"},
         &kListD3D11ThenD3D9,
         4,
         {},
         {{18, 5, 0, false}, {2, 5, 0, false}, {1, 5, 0, false}, {2, 5, 0, false}, {1, 5, 0, false}},
         -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once per test, so each row renews it by hand. The
        // framework's own TearDown then cleans up after the last row.
        TearDown();
        SetUp();
        // Arguments come before parsing, and both before creation: the selection is read from
        // them, and "batchmode" must be in place when the session is asked about.
        SetArguments(c.options);
        ParseGfxDeviceArgs();
        gBuildSettingsAPIs = c.buildSettings;
        gFakeProcessorCount = c.processors;
        gWorkingRenderers = c.working;

        GfxDevice* device = CreateGfxDevice(0);
        // Also catches a candidate tried after one has already succeeded, since that would add a
        // call.
        EXPECT_EQ(gFactoryCalls, c.expected);
        // One call per creation, however many candidates were tried, and on total failure as well.
        EXPECT_EQ(gBeforeCreationCalls, 1);
        if (c.created < 0)
        {
            EXPECT_EQ(device, nullptr);
            EXPECT_FALSE(IsGfxDeviceCreated());
            // Searched for as a part, so other details around the message do not matter.
            EXPECT_NE(std::string(GetFatalErrorDetails().c_str()).find(kGfxDeviceCreationFailedMessage),
                      std::string::npos);
            continue;
        }
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetRenderer(), c.created);
        ASSERT_TRUE(IsGfxDeviceCreated());
        EXPECT_EQ(&GetGfxDevice(), device);
        // Direct creation leaves no client; else the client runs with or
        // without its worker thread as the flags of the last request say.
        const uint32_t flags = c.expected.back().flags;
        // The last request is the one that succeeded, so its flags describe the device in use. 5
        // has the direct bit and means direct, 1 means a worker thread, and 0 a client without
        // one.
        const GfxThreadingMode mode = (flags & kGfxCreateDirect)     ? kGfxThreadingModeDirect
                                      : (flags & kGfxCreateThreaded) ? kGfxThreadingModeThreaded
                                                                     : kGfxThreadingModeNonThreaded;
        EXPECT_EQ(GetGfxThreadingMode(), mode);
        // Failed candidates leave no trace in the details as long as a later one succeeds.
        EXPECT_TRUE(GetFatalErrorDetails().empty());
    }
}

// The line is printed before the attempt, so it must appear although the forced renderers fail
// here.
TEST_F(GfxDeviceSelectionTest, AForcedRendererIsNamedOnTheConsole)
{
    const struct
    {
        const char* option;
        const char* line;
    } cases[] = {
        {"force-glcore", "Forcing GfxDevice: OpenGL Core\n"},
        {"force-d3d9", "Forcing GfxDevice: Direct3D 9\n"},
        {"force-gles20", "Forcing GfxDevice: OpenGL ES 2\n"},
        {"force-opengl", "Forcing GfxDevice: OpenGL\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        TearDown();
        SetUp();
        SetArguments({c.option});
        ParseGfxDeviceArgs();
        gBuildSettingsAPIs = &kListNull;
        // Only the null device works, so each forced renderer fails and the list's entry 4 is made
        // in its place.
        gWorkingRenderers = {4};
        ::testing::internal::CaptureStdout();
        CreateGfxDevice(0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
    }
}

// A forced renderer that can not be made says so in one line that names
// the device made instead; one that is made says nothing of the kind.
TEST_F(GfxDeviceSelectionTest, AForcedRendererThatFallsBackNamesTheDeviceMadeInstead)
{
    const struct
    {
        const char* option;
        const std::vector<int32_t>* list;
        std::vector<int> working;
        // The second name comes from the device that was made, so it changes with the working
        // renderers: Direct3D 9 forced with an empty list and only 2 working must name Direct3D
        // 11.
        const char* line; // nullptr: no fallback line
    } cases[] = {
        {"force-d3d12",
         &kListCoreThenNull,
         {17, 4},
         "GfxDevice: the forced Direct3D 12 device could not be made; OpenGL Core plays instead\n"},
        {"force-d3d11",
         &kListCoreThenNull,
         {4},
         "GfxDevice: the forced Direct3D 11 device could not be made; Null plays instead\n"},
        {"force-d3d9",
         &kListEmpty,
         {2},
         "GfxDevice: the forced Direct3D 9 device could not be made; Direct3D 11 plays instead\n"},
        {"force-opengl",
         &kListCoreThenNull,
         {17},
         "GfxDevice: the forced OpenGL device could not be made; OpenGL Core plays instead\n"},
        {"force-d3d12", &kListCoreThenNull, {18, 17}, nullptr},
        {"force-glcore", &kListNull, {17, 4}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        TearDown();
        SetUp();
        SetArguments({c.option});
        ParseGfxDeviceArgs();
        gBuildSettingsAPIs = c.list;
        gWorkingRenderers = c.working;
        ::testing::internal::CaptureStdout();
        GfxDevice* device = CreateGfxDevice(0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr);
        // Rows without a line have the forced renderer among the working ones. The second working
        // renderer must then go unused and unmentioned.
        if (c.line != nullptr)
        {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
            // First and last position agree only if the text occurs exactly once.
            EXPECT_EQ(output.find("could not be made"), output.rfind("could not be made")) << output;
        }
        else
        {
            EXPECT_EQ(output.find("could not be made"), std::string::npos) << output;
        }
    }
}

// "force-d3d9-reference" begins like two real options, "force-d3d9" and "force-d3d9-ref". The
// untouched selection shows that options are matched by their whole name.
TEST_F(GfxDeviceSelectionTest, WithoutOptionsNothingIsForced)
{
    SetArguments({"batchmode", "force-d3d9-reference"});
    ParseGfxDeviceArgs();
    const GfxDeviceSelection& selection = GetGfxDeviceSelection();
    EXPECT_EQ(selection.forcedRenderer, -1);
    EXPECT_EQ(selection.forcedLevelGL, kGfxLevelUninitialized);
    EXPECT_EQ(selection.threading, kGfxThreadingRequestAutomatic);
    EXPECT_FALSE(selection.referenceRasterizer);
}

TEST_F(GfxDeviceSelectionTest, ADeviceMadeNotToBeTheMainOneIsNotInstalled)
{
    gBuildSettingsAPIs = &kListD3D11;
    gWorkingRenderers = {2};
    // The flag only skips the installation; renderer choice and the remaining steps run as usual.
    GfxDevice* device = CreateGfxDevice(kGfxCreateNotMainDevice);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(IsGfxDeviceCreated());
    // 1 + 4 + 32 = 37: the caller's flag is kept and reaches the factory beside the default
    // threading bits.
    EXPECT_EQ(gFactoryCalls, (FactoryCalls{{2, 1 | kGfxCreateDirect | kGfxCreateNotMainDevice, 0, false}}));
    // An uninstalled device is not reached by the DestroyGfxDevice in TearDown, so the test
    // deletes it, and also drops the texture id map that creation made.
    QUELT_DELETE(device, kMemGfxDevice);
    DestroyTextureIdMap();
}

// Shared by both recorders, so that the order between the two hooks can be compared.
std::vector<std::string> gAfterCreationSteps;
// Notes whether the device is installed at the moment of the call, which a check made after
// creation could not tell.
void RecordRenderTextureIdMap()
{
    gAfterCreationSteps.push_back(std::string("render texture id map, device installed: ") +
                                  (IsGfxDeviceCreated() ? "yes" : "no"));
}
void RecordBackBufferActive()
{
    gAfterCreationSteps.push_back("back buffer active");
}

TEST_F(GfxDeviceSelectionTest, AfterSuccessTheDeviceIsInstalledThenTheIdMapsAndTheBackBufferFollow)
{
    // Starts from the fixture's hooks, since setting replaces them all and the fake list and
    // processor count are still needed.
    GfxDeviceCreationHooks hooks = GetGfxDeviceCreationHooks();
    hooks.createRenderTextureIdMap = &RecordRenderTextureIdMap;
    hooks.setBackBufferActive = &RecordBackBufferActive;
    SetGfxDeviceCreationHooks(hooks);
    gAfterCreationSteps.clear();

    // Nothing after a total failure.
    gBuildSettingsAPIs = &kListEmpty;
    gWorkingRenderers = {};
    // With no working renderer, creation returns before the finishing steps, so neither hook runs
    // and no map exists.
    EXPECT_EQ(CreateGfxDevice(0), nullptr);
    EXPECT_TRUE(gAfterCreationSteps.empty());
    EXPECT_EQ(GetTextureIdMap(), nullptr);

    // The list is still empty, so this device comes from the built-in Direct3D 11 fallback.
    gWorkingRenderers = {2};
    ASSERT_NE(CreateGfxDevice(0), nullptr);
    EXPECT_EQ(gAfterCreationSteps,
              (std::vector<std::string>{"render texture id map, device installed: yes", "back buffer active"}));
    EXPECT_NE(GetTextureIdMap(), nullptr);
    // Destroying the device takes the map with it.
    DestroyGfxDevice();
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

// Covers both ends of the table: 20 is the last value with a name, 21 the first without. 5 lies
// inside but has no renderer, so its name is empty and not "Unknown device type".
TEST(GfxDeviceTypeNames, TableNamesAndThreadability)
{
    const struct
    {
        int renderer;
        const char* name;
        bool threadable;
    } cases[] = {
        {0, "OpenGL", false},
        {1, "Direct3D 9", true},
        {2, "Direct3D 11", true},
        {4, "Null", false},
        {5, "", false},
        {6, "Xbox 360", true},
        {16, "Metal", false},
        {17, "OpenGL Core", true},
        {18, "Direct3D 12", true},
        {20, "Wii U", true},
        {21, "Unknown device type", false},
        {99, "Unknown device type", false},
        {-5, "Unknown device type", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        EXPECT_STREQ(GetDeviceTypeName(c.renderer), c.name);
        EXPECT_EQ(CanRendererRunThreaded(c.renderer), c.threadable);
    }
}

// Runs outside the fixture and so sees the real table, where only the null device has a factory.
TEST(GfxDeviceFactoryTable, OnlyTheNullDeviceIsMadeHereAndValuesOutsideTheTableHaveNoEntry)
{
    for (int renderer : {0, 1, 2, 8, 11, 17, 18, 16, 99, -5})
    {
        SCOPED_TRACE(renderer);
        EXPECT_EQ(CreateGfxDeviceOfType(renderer, false), nullptr);
    }
    // The null result alone would also fit an empty entry that was filled, so the next check
    // confirms that nothing was stored.
    EXPECT_EQ(SetGfxDeviceFactory(99, &RecordingFactory), nullptr);
    EXPECT_EQ(GetGfxDeviceFactory(99), nullptr);
    EXPECT_EQ(GetGfxDeviceFactory(-1), nullptr);

    ::testing::internal::CaptureStdout();
    // Output is captured only around the creation, and its text is dropped.
    GfxDevice* device = CreateGfxDeviceOfType(kGfxRendererNull, false);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    // The type is checked because a stub from the recording factory could report the null renderer
    // as well.
    EXPECT_NE(dynamic_cast<NullGfxDevice*>(device), nullptr);
    // Nothing was installed, so the test owns the device and has to delete it.
    QUELT_DELETE(device, kMemGfxDevice);
}
} // namespace
