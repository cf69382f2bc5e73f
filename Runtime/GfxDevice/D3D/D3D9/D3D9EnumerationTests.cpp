#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// A failed assertion leaves a test early, so the clean-up sits in TearDown and not in the tests.
struct D3D9EnumerationTest : ::testing::Test
{
    void SetUp() override { RegisterD3D9SystemModule(); }
    void TearDown() override
    {
        // The IDirect3D9 object goes before the adapter script it was created under is reset.
        CleanupD3D();
        ResetD3D9AdaptersForTests();
        SetD3D9AdapterOption(nullptr);
        SetD3D9FitAntiAliasing(nullptr);
        SetD3D9FullscreenQuery(nullptr);
        SetD3D9ModuleNamesForTests(nullptr, nullptr);
    }
};

// An adapter of hardware that multisamples with 2 and 8 samples as well as
// the stand-in's 4: the answers for 4 given to 2 and 8.
HRESULT HardwareSampleCheck(const D3D9CheckForTests& check)
{
    if (check.kind == D3D9CheckForTests::kMultiSampleType && (check.samples == 2 || check.samples == 8))
    {
        // Only the sample count changes in the copy, so format and windowed mode still decide, and
        // an unsupported format is refused for 2 and 8 as well.
        D3D9CheckForTests four = check;
        four.samples = 4;
        return DefaultD3D9Check(four);
    }
    return DefaultD3D9Check(check);
}

D3D9AdapterForTests AdapterWithModes(std::vector<D3DDISPLAYMODE> modes)
{
    D3D9AdapterForTests adapter;
    adapter.modes = std::move(modes);
    adapter.check = HardwareSampleCheck;
    return adapter;
}

D3D9AdapterForTests DesktopAdapter()
{
    return AdapterWithModes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}});
}

// Installs the adapters before the start, because InitializeD3D enumerates at once. The console
// text is captured even when no caller wants it, which keeps expected messages out of the test
// output.
bool Initialize(const std::vector<D3D9AdapterForTests>& adapters, std::string* console = nullptr,
                D3DDEVTYPE type = D3DDEVTYPE_HAL)
{
    SetD3D9AdaptersForTests(adapters);
    bool result = false;
    const std::string text = CaptureStdout([&] { result = InitializeD3D(type); });
    if (console != nullptr)
        *console = text;
    return result;
}

TEST_F(D3D9EnumerationTest, ErrorCodesHaveTheirTextsAndUnknownOnesShareOneBuffer)
{
    const struct
    {
        uint32_t code;
        const char* text;
    } cases[] = {{0x0876086F, "no mipmap autogen"},
                 {0x88760818, "wrong texture format"},
                 {0x88760827, "internal driver error"},
                 {0x88760868, "device lost"},
                 {0x88760869, "device not reset"},
                 {0x8876017C, "out of VRAM"},
                 {0x8876086C, "invalid call"},
                 {0x8876021C, "was still drawing"},
                 {0x00000000, "S_OK"},
                 {0x80004005, "E_FAIL"},
                 {0x80070057, "E_INVALIDARG"},
                 {0x8007000E, "out of memory"},
                 {0x8876086A, "queried technique not available"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetD3D9ErrorString(HRESULT(c.code)), c.text) << std::hex << c.code;
    // The first text is checked before the second call, which overwrites it; the same pointer then
    // shows the second code's text.
    const char* first = GetD3D9ErrorString(HRESULT(0x8876ABCDu));
    EXPECT_STREQ(first, "unknown error, code 0x8876ABCD");
    const char* second = GetD3D9ErrorString(HRESULT(1));
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "unknown error, code 0x1");
}

TEST_F(D3D9EnumerationTest, FormatsHaveTheirBitsStencilAndAlpha)
{
    const struct
    {
        D3DFORMAT format;
        int bits, stencil, alpha;
    } cases[] = {{D3DFMT_UNKNOWN, 0, 0, 0},
                 {D3DFMT_NULL, 0, 0, 0},
                 {D3DFMT_DXT1, 4, 0, 0},
                 {D3DFMT_DXT5, 8, 0, 0},
                 {D3DFMT_A8, 8, 0, 0},
                 {D3DFMT_A8L8, 16, 0, 0},
                 {D3DFMT_D15S1, 16, 1, 0},
                 {D3DFMT_A1R5G5B5, 16, 0, 1},
                 {D3DFMT_A4R4G4B4, 16, 0, 4},
                 {D3DFMT_DF16, 16, 0, 0},
                 {D3DFMT_A8R8G8B8, 32, 0, 8},
                 {D3DFMT_X8R8G8B8, 32, 0, 0},
                 {D3DFMT_A2R10G10B10, 32, 0, 2},
                 {D3DFMT_D24S8, 32, 8, 0},
                 {D3DFMT_D24X4S4, 32, 4, 0},
                 {D3DFMT_INTZ, 32, 8, 0},
                 {D3DFMT_A16B16G16R16F, 64, 0, 0},
                 {D3DFMT_G32R32F, 64, 0, 0},
                 {D3DFMT_A32B32G32R32F, 128, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetD3DFormatBits(c.format), c.bits);
        EXPECT_EQ(GetD3DFormatStencilBits(c.format), c.stencil);
        EXPECT_EQ(GetD3DFormatAlphaBits(c.format), c.alpha);
    }
    // Capturing starts after the table, so the count of 1 belongs to the D32 query alone.
    // D3DFMT_D32 is 71, printed as hexadecimal 47.
    LogCapture log;
    EXPECT_EQ(GetD3DFormatBits(D3DFMT_D32), 32);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Unknown D3D format 47"));
}

TEST_F(D3D9EnumerationTest, SampleCountsBecomeMultisampleTypes)
{
    LogCapture log;
    // A count of 1 maps to 0, not to the enum's value 1, which means a different, non-maskable
    // kind of multisampling.
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 2}, {4, 4}, {16, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(GetD3DMultiSampleType(c[0]), D3DMULTISAMPLE_TYPE(c[1])) << c[0];
    // Checked before the bad counts, so that the 2 messages later are one for each of 17 and -1.
    EXPECT_EQ(log.Count(), 0u);
    for (int bad : {17, -1})
        EXPECT_EQ(GetD3DMultiSampleType(bad), D3DMULTISAMPLE_NONE) << bad;
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Unknown sample count"));
}

TEST_F(D3D9EnumerationTest, LoaderFailuresPrintTheirMessageAndLeaveNothingBehind)
{
    // Passes every earlier step and fails at the display mode, so the E_FAIL code must show up in
    // the message as 0x80004005.
    D3D9AdapterForTests noMode = DesktopAdapter();
    noMode.displayModeResult = E_FAIL;
    D3D9AdapterForTests noDeviceType = DesktopAdapter();
    // Refuses only the device type question; the other checks answer as usual, so the failure can
    // come from that step alone.
    noDeviceType.check = [](const D3D9CheckForTests& check)
    { return check.kind == D3D9CheckForTests::kDeviceType ? D3DERR_NOTAVAILABLE : HardwareSampleCheck(check); };
    const struct
    {
        const char* what;
        const char* module;
        const char* entry;
        D3D9AdapterForTests adapter;
        D3DDEVTYPE type;
        const char* message;
        bool loaded;
    } cases[] = {
        {"no library", "missing9.dll", nullptr, DesktopAdapter(), D3DDEVTYPE_HAL, "d3d: no D3D9 installed\n", false},
        {"no entry point", nullptr, "Direct3DCreate9Missing", DesktopAdapter(), D3DDEVTYPE_HAL,
         "d3d: Direct3DCreate9 not found\n", false},
        {"no display mode", nullptr, nullptr, noMode, D3DDEVTYPE_HAL,
         "d3d: failed to get adapter mode (adapter 0 error 0x80004005)\n", false},
        {"device type refused", nullptr, nullptr, noDeviceType, D3DDEVTYPE_HAL,
         "d3d: no support for this device type (accelerated/ref)\n", false},
        {"no reference rasterizer", nullptr, nullptr, DesktopAdapter(), D3DDEVTYPE_REF,
         "d3d: no support for this device type (accelerated/ref)\n", false},
        // The library stays loaded until CleanupD3D.
        {"only 640 x 360 modes", nullptr, nullptr, AdapterWithModes({{640, 360, 60, D3DFMT_X8R8G8B8}}), D3DDEVTYPE_HAL,
         "d3d: no video modes available\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A null name restores the default, so each row breaks one step and undoes the previous
        // row's name.
        SetD3D9ModuleNamesForTests(c.module, c.entry);
        std::string console;
        EXPECT_FALSE(Initialize({c.adapter}, &console, c.type));
        EXPECT_EQ(console, c.message);
        EXPECT_EQ(GetD3DObject() != nullptr, c.loaded);
        // Runs after failures that already freed their parts, so it also covers cleaning up when
        // nothing is left.
        CleanupD3D();
        EXPECT_EQ(GetD3DObject(), nullptr);
        EXPECT_EQ(GetD3D9Enumeration(), nullptr);
    }
}

TEST_F(D3D9EnumerationTest, CommandLineAdapterValuesOutOfRangeUseAdapterZero)
{
    const struct
    {
        // With two adapters, 0 and 1 are valid and 2 is the first value past the end; INT_MIN and
        // INT_MAX guard the signed to unsigned conversion.
        int option;
        UINT expected;
        bool message;
    } cases[] = {{0, 0, false}, {1, 1, false},      {2, 0, true},      {3, 0, true},
                 {-1, 0, true}, {INT_MIN, 0, true}, {INT_MAX, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        // The address goes in, not the value, and the row outlives the InitializeD3D call that
        // reads it.
        SetD3D9AdapterOption(&c.option);
        std::string console;
        ASSERT_TRUE(Initialize({DesktopAdapter(), DesktopAdapter()}, &console));
        EXPECT_EQ(GetD3D9Adapter(), c.expected);
        const std::string message =
            "d3d: adapter " + std::to_string(c.option) + " not found (2 adapters), using adapter 0\n";
        // A valid request must print nothing at all, hence the empty string.
        EXPECT_EQ(console, c.message ? message : std::string());
        // Every check after the choice goes to the chosen adapter.
        for (const D3D9CheckForTests& check : TakeD3D9ChecksForTests())
            EXPECT_EQ(check.adapter, c.expected);
        CleanupD3D();
    }
}

TEST_F(D3D9EnumerationTest, ModesBelow512x384AndOfOtherFormatsGiveNoAdapterFormat)
{
    const struct
    {
        const char* what;
        std::vector<D3DDISPLAYMODE> modes;
        // Expected in the order of the candidates inside Enumerate, not of the mode list: the row
        // with 30 bits listed first still yields R5G6B5 first and as the default.
        std::vector<D3DFORMAT> formats;
        D3DFORMAT defaultFormat;
    } cases[] = {
        {"32-bit desktop", {{1024, 768, 60, D3DFMT_X8R8G8B8}}, {D3DFMT_X8R8G8B8}, D3DFMT_X8R8G8B8},
        {"smallest counting mode", {{512, 384, 60, D3DFMT_X8R8G8B8}}, {D3DFMT_X8R8G8B8}, D3DFMT_X8R8G8B8},
        {"too narrow and too low",
         {{511, 768, 60, D3DFMT_X8R8G8B8}, {1024, 383, 60, D3DFMT_X8R8G8B8}},
         {},
         D3DFMT_X8R8G8B8},
        {"16 and 30 bits",
         {{800, 600, 60, D3DFMT_A2R10G10B10}, {800, 600, 60, D3DFMT_R5G6B5}},
         {D3DFMT_R5G6B5, D3DFMT_A2R10G10B10},
         D3DFMT_R5G6B5},
        {"unknown bit depth", {{800, 600, 60, D3DFMT_UNKNOWN}}, {}, D3DFMT_X8R8G8B8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetD3D9AdaptersForTests({AdapterWithModes(c.modes)});
        // Made directly instead of through InitializeD3D, so the enumeration is a local object and
        // this reference is released by hand.
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3D9Enumeration enumeration;
        EXPECT_EQ(enumeration.Enumerate(d3d, 0, D3DDEVTYPE_HAL), !c.formats.empty());
        EXPECT_EQ(enumeration.GetAdapterFormats(), c.formats);
        EXPECT_EQ(enumeration.GetDefaultAdapterFormat(), c.defaultFormat);
        d3d->Release();
    }
}

TEST_F(D3D9EnumerationTest, CombosHoldTheDepthFormatsAndSampleCountsTheAdapterAccepts)
{
    D3D9AdapterForTests adapter = DesktopAdapter();
    // D24X8 does not match A8R8G8B8 back buffers; 4 samples only windowed.
    adapter.check = [](const D3D9CheckForTests& check)
    {
        if (check.kind == D3D9CheckForTests::kDepthStencilMatch && check.depthFormat == D3DFMT_D24X8 &&
            check.format == D3DFMT_A8R8G8B8)
            return D3DERR_NOTAVAILABLE;
        // Removes just the 4-sample answer in full screen. HardwareSampleCheck turns questions
        // about 2 and 8 into 4 and passes them straight to DefaultD3D9Check, not back through this
        // function, so 2 and 8 stay available.
        if (check.kind == D3D9CheckForTests::kMultiSampleType && check.samples == 4 && !check.windowed)
            return D3DERR_NOTAVAILABLE;
        return HardwareSampleCheck(check);
    };
    ASSERT_TRUE(Initialize({adapter}));
    const std::vector<D3D9DeviceCombo>& combos = GetD3D9Enumeration()->GetCombos();
    // One adapter format, two accepted back-buffer formats and two window modes give 2 x 2 = 4. An
    // assertion, because the loop below indexes expected by combo.
    ASSERT_EQ(combos.size(), 4u);
    // Rows follow the nesting in BuildDeviceCombos: back-buffer format first, then full screen
    // before windowed.
    const struct
    {
        D3DFORMAT backBuffer;
        bool windowed;
        std::vector<D3DFORMAT> depth;
        std::vector<int> samples;
    } expected[] = {
        {D3DFMT_A8R8G8B8, false, {D3DFMT_D24S8, D3DFMT_D16}, {0, 2, 8}},
        {D3DFMT_A8R8G8B8, true, {D3DFMT_D24S8, D3DFMT_D16}, {0, 2, 4, 8}},
        {D3DFMT_X8R8G8B8, false, {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}, {0, 2, 8}},
        {D3DFMT_X8R8G8B8, true, {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}, {0, 2, 4, 8}},
    };
    for (size_t i = 0; i < combos.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(combos[i].adapterFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(combos[i].backBufferFormat, expected[i].backBuffer);
        EXPECT_EQ(combos[i].windowed, expected[i].windowed);
        EXPECT_EQ(combos[i].depthStencilFormats, expected[i].depth);
        EXPECT_EQ(combos[i].sampleCounts, expected[i].samples);
        EXPECT_EQ(combos[i].presentationIntervals, adapter.caps.PresentationIntervals);
    }
}

TEST_F(D3D9EnumerationTest, TheLayersAdapterLoadsOnASixteenBitDesktop)
{
    D3D9AdapterForTests adapter = AdapterWithModes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}});
    // The desktop itself is 16-bit, so InitializeD3D's device type check runs with R5G6B5 for both
    // formats.
    adapter.current = {1024, 768, 60, D3DFMT_R5G6B5};
    ASSERT_TRUE(Initialize({adapter}));
    D3D9PresentChoice choice;
    // The window limits the choice to combos on R5G6B5. There A8R8G8B8 earns the desktop match and
    // alpha, R5G6B5 the back-buffer match and the desktop match.
    GetD3D9Enumeration()->FillPresentParams(800, 600, D3DFMT_R5G6B5, true, 1, 0, choice);
    // A8R8G8B8 and R5G6B5 both score two; the first found stays.
    EXPECT_EQ(choice.backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(choice.presentationInterval, D3DPRESENT_INTERVAL_ONE);
}

// Full screen also on 16-bit desktops, with 16-bit back buffers.
D3D9AdapterForTests TwoDesktopFormatAdapter()
{
    D3D9AdapterForTests adapter = AdapterWithModes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}});
    adapter.check = [](const D3D9CheckForTests& check)
    {
        // On an R5G6B5 adapter format, A8R8G8B8 is left to windows, so full screen has R5G6B5 as
        // its one back buffer.
        if (check.kind == D3D9CheckForTests::kDeviceType && check.adapterFormat == D3DFMT_R5G6B5)
            return check.format == D3DFMT_R5G6B5 || (check.windowed && check.format == D3DFMT_A8R8G8B8)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        // An R5G6B5 back buffer pairs with D16 alone, so its combo gives a different depth format
        // from the others, which start with D24S8.
        if (check.kind == D3D9CheckForTests::kDepthStencilMatch && check.format == D3DFMT_R5G6B5)
            return check.depthFormat == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return HardwareSampleCheck(check);
    };
    return adapter;
}

TEST_F(D3D9EnumerationTest, TheBestScoringComboGivesTheBackBufferAndDepthFormats)
{
    const struct
    {
        const char* what;
        bool windowed;
        D3DFORMAT desktop;
        D3DFORMAT backBuffer;
        D3DFORMAT depth;
    } cases[] = {
        // A8R8G8B8 scores three points, X8R8G8B8 one.
        {"window on a 32-bit desktop", true, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"window on a 16-bit desktop", true, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"full screen from a 32-bit desktop", false, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        // A8R8G8B8 on X8R8G8B8 and R5G6B5 on R5G6B5 both score two: the
        // first found stays.
        {"full screen from a 16-bit desktop", false, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        // No windowed combo on that desktop format.
        {"window on a 30-bit desktop", true, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, D3DFMT_D16},
    };
    // One start serves all rows, as FillPresentParams changes nothing in the enumeration.
    ASSERT_TRUE(Initialize({TwoDesktopFormatAdapter()}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3D9PresentChoice choice;
        // A leftover value that the call has to clear, even when it finds no combo.
        choice.presentationInterval = 77;
        GetD3D9Enumeration()->FillPresentParams(640, 480, c.desktop, c.windowed, 0, 0, choice);
        EXPECT_EQ(choice.backBufferFormat, c.backBuffer);
        EXPECT_EQ(choice.autoDepthStencilFormat, c.depth);
        EXPECT_EQ(choice.multiSampleType, D3DMULTISAMPLE_NONE);
        EXPECT_EQ(choice.multiSampleQuality, 0u);
        // In this table D16 marks the row without a combo, where the interval must be back at 0.
        if (c.depth == D3DFMT_D16)
        {
            EXPECT_EQ(choice.presentationInterval, 0u);
        }
    }
    // With only the 16-bit full-screen combo scoring higher it wins.
    D3D9AdapterForTests only16 = AdapterWithModes({{1024, 768, 60, D3DFMT_R5G6B5}});
    // Same checks, but without X8R8G8B8 modes the competing A8R8G8B8 full-screen combo disappears.
    only16.check = TwoDesktopFormatAdapter().check;
    CleanupD3D();
    ASSERT_TRUE(Initialize({only16}));
    D3D9PresentChoice choice;
    GetD3D9Enumeration()->FillPresentParams(640, 480, D3DFMT_R5G6B5, false, 0, 0, choice);
    EXPECT_EQ(choice.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(choice.autoDepthStencilFormat, D3DFMT_D16);
}

TEST_F(D3D9EnumerationTest, VsyncCountsPickThePresentationIntervalTheComboSupports)
{
    const DWORD kAll = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    // The windowed flag, the request and the supported bits vary together: a window asking for 2
    // is cut to ONE, and an adapter with TWO but not ONE gives the default for a request of 1.
    const struct
    {
        bool windowed;
        int vsync;
        DWORD intervals;
        DWORD expected;
    } cases[] = {
        {true, 2, kAll, D3DPRESENT_INTERVAL_ONE},
        {false, 2, kAll, D3DPRESENT_INTERVAL_TWO},
        {false, 4, kAll, D3DPRESENT_INTERVAL_TWO},
        {false, 2, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_ONE},
        {false, 1, kAll, D3DPRESENT_INTERVAL_ONE},
        {false, 1, D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_DEFAULT},
        {true, 0, kAll, D3DPRESENT_INTERVAL_IMMEDIATE},
        {true, 0, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_DEFAULT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.windowed << " " << c.vsync << " " << c.intervals);
        D3D9AdapterForTests adapter = DesktopAdapter();
        // Set before the start, since Enumerate copies the caps into each combo.
        adapter.caps.PresentationIntervals = c.intervals;
        ASSERT_TRUE(Initialize({adapter}));
        D3D9PresentChoice choice;
        GetD3D9Enumeration()->FillPresentParams(800, 600, D3DFMT_X8R8G8B8, c.windowed, c.vsync, 0, choice);
        EXPECT_EQ(choice.presentationInterval, c.expected);
        CleanupD3D();
    }
}

struct FitCall
{
    int width, height, colorBytes, frontBytes, depthBytes, samples;
};
// Globals, because the hook is a plain function pointer and cannot carry state.
FitCall gLastFit;
int gBudget = 0;
int FitForTests(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples)
{
    gLastFit = {width, height, colorBytes, frontBytes, depthBytes, samples};
    // Answers with the test's budget whatever was asked, so the request and the limit can differ.
    return gBudget;
}

TEST_F(D3D9EnumerationTest, TheSampleBudgetPicksTheLargestSupportedCountNotAboveIt)
{
    SetD3D9FitAntiAliasing(&FitForTests);
    ASSERT_TRUE(Initialize({DesktopAdapter()}));
    // The layer's counts are 0, 2, 4 and 8.
    const int cases[][2] = {{6, 4}, {1, 0}, {0, 0}, {2, 2}, {3, 2}, {8, 8}, {16, 8}, {-4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        gBudget = c[0];
        D3D9PresentChoice choice;
        // The request stays at 8 while the budget varies; a budget of 16 picks 8 because that is
        // the largest supported count, not because 8 was requested.
        GetD3D9Enumeration()->FillPresentParams(1280, 720, D3DFMT_X8R8G8B8, true, 0, 8, choice);
        EXPECT_EQ(choice.multiSampleType, D3DMULTISAMPLE_TYPE(c[1]));
        EXPECT_EQ(choice.multiSampleQuality, 0u);
    }
    // The buffers' bytes per pixel: A8R8G8B8 back buffer, the desktop and D24S8.
    EXPECT_EQ(gLastFit.width, 1280);
    EXPECT_EQ(gLastFit.height, 720);
    EXPECT_EQ(gLastFit.colorBytes, 4);
    EXPECT_EQ(gLastFit.frontBytes, 4);
    EXPECT_EQ(gLastFit.depthBytes, 4);
    EXPECT_EQ(gLastFit.samples, 8);
    // A second start with 16-bit formats throughout. CleanupD3D leaves the hook installed, so it
    // records this call too, with 16 / 8 = 2 bytes for each buffer.
    D3D9AdapterForTests only16 = AdapterWithModes({{1024, 768, 60, D3DFMT_R5G6B5}});
    only16.check = TwoDesktopFormatAdapter().check;
    CleanupD3D();
    ASSERT_TRUE(Initialize({only16}));
    D3D9PresentChoice choice;
    GetD3D9Enumeration()->FillPresentParams(640, 480, D3DFMT_R5G6B5, false, 0, 4, choice);
    EXPECT_EQ(gLastFit.colorBytes, 2);
    EXPECT_EQ(gLastFit.frontBytes, 2);
    EXPECT_EQ(gLastFit.depthBytes, 2);
}

bool gFullscreen = false;
bool FullscreenForTests()
{
    return gFullscreen;
}

TEST_F(D3D9EnumerationTest, RenderTextureSamplesStepDownToASupportedType)
{
    // Before the start there is no IDirect3D9 object to ask, so the answer is none whatever the
    // count.
    EXPECT_EQ(FindSupportedMultiSampleType(D3DFMT_A8R8G8B8, 4), D3DMULTISAMPLE_NONE);
    SetD3D9FullscreenQuery(&FullscreenForTests);
    ASSERT_TRUE(Initialize({DesktopAdapter()}));
    // A count of 6 is refused at 6 and 5 and accepted at 4; 3 falls to 2. L8 finds no multisampled
    // type, and 0 never reaches the adapter.
    const struct
    {
        D3DFORMAT format;
        int count;
        bool fullscreen;
        D3DMULTISAMPLE_TYPE expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 6, false, 4},
        {D3DFMT_A8R8G8B8, 8, true, 8},
        {D3DFMT_A8R8G8B8, 3, false, 2},
        {D3DFMT_A8R8G8B8, 1, false, D3DMULTISAMPLE_NONE},
        {D3DFMT_A8R8G8B8, 0, false, D3DMULTISAMPLE_NONE},
        {D3DFMT_L8, 8, false, D3DMULTISAMPLE_NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.count);
        // Set before the query, because FindSupportedMultiSampleType calls the hook each time
        // instead of remembering the mode.
        gFullscreen = c.fullscreen;
        // Throws away the checks logged by the start or the previous row, so the loop below sees
        // this query's alone.
        TakeD3D9ChecksForTests();
        EXPECT_EQ(FindSupportedMultiSampleType(c.format, c.count), c.expected);
        for (const D3D9CheckForTests& check : TakeD3D9ChecksForTests())
        {
            EXPECT_EQ(check.kind, D3D9CheckForTests::kMultiSampleType);
            EXPECT_EQ(check.windowed, c.fullscreen ? FALSE : TRUE);
            EXPECT_EQ(check.format, c.format);
        }
    }
}
} // namespace
