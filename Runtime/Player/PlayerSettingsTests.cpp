/*
 * Checks the player settings object end to end: its defaults, its stored bytes and type tree,
 * reads of an older layout, clamping, aspect ratio and colour space answers, and the cursor and
 * services it installs. Most storage tests start from a Sample, which goes two ways:
 * SettingsRecord turns it into expected bytes by hand, and ApplySample puts it into a live object,
 * so the class's own transfer is compared with an independent description. ExpectSample then
 * checks an object that was read back. Settings in use are found through a manager slot, and the
 * cursor and the sRGB check are process-wide hooks, so the fixture installs a recorder and undoes
 * these changes after each test.
 */
#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Player/Services/IHardwareCursor.h"
#include "Runtime/Player/Services/IPlayerSettingsValues.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
void RegisterTestTextureClass()
{
    // The static is initialised by calling the lambda, so the registration runs on the first call
    // only, however many tests call this from SetUp. The class table has to be filled before any
    // test makes an object. The cast to void below merely keeps the variable from being reported
    // as unused.
    static const bool registered = []
    {
        // Class 28 is the executable's one texture stand-in (registered with
        // the built-in resources' tests); the cursor only asks whether the
        // object is a Texture2D.
        Object::InitializeAllClasses();
        // The renames, as engine start-up registers them.
        PlayerSettings::InitializeClass();
        return true;
    }();
    (void)registered;
}

// A settings record assembled by hand from the field table, in either byte
// order. References are stored as the streamed writer stores them outside
// a serialized file: the instance ID, then a zero path ID.
struct Record : StoredBytes
{
    // F, B and Ref are short names that keep the rows of SettingsRecord readable. A bool is
    // written as exactly one byte, 1 or 0, with no padding of its own; the row has to ask for
    // Align where the table marks it.
    void F(float f) { F32(f); }
    void B(bool b) { Byte(b ? 1 : 0); }
    void Ref(int32_t instanceID)
    {
        // A reference takes twelve bytes: four for the instance ID and eight for the zero path ID.
        // ID 1202 is therefore 1202 as a 32-bit number followed by eight zero bytes.
        I32(instanceID);
        I64(0);
    }
};

// The values a sample varies; everything else keeps the table's default.
struct Sample
{
    // The initialisers here must equal what a freshly made PlayerSettings holds, because one test
    // compares the bytes of an untouched object with SettingsRecord(Sample()). If a default of the
    // class changes, the matching value here changes with it.
    std::string companyName;
    std::string productName;
    int32_t cursor = 0;
    float hotspotX = 0.0f, hotspotY = 0.0f;
    int32_t screenWidth = 1024;
    int32_t renderingPath = 1;
    int32_t colorSpace = 0;
    int32_t displayResolutionDialog = 1;
    bool runInBackground = false;
    bool usePlayerLog = true;
    bool forceSingleInstance = false;
    bool allowFullscreenSwitch = true;
    int32_t d3d11FullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    int32_t ps3Splash = 0;
    bool ratio16x9 = true;
    bool others = true;
    std::string bundleIdentifier = "com.Company.ProductName";
    std::vector<int32_t> preloaded;
    bool virtualRealitySupported = false;
    std::string cloudProjectId;
    bool cloudEnabled = false;
};

// Each member gets a value different from its default, so a field that a transfer skips or swaps
// shows up as a mismatch instead of passing by luck. Rendering path 3 and colour space 1 are also
// values that CheckConsistency leaves as they are.
Sample Varied()
{
    Sample s;
    s.companyName = "Acme Games";
    s.productName = "Rocket";
    s.cursor = 1202;
    s.hotspotX = 3.5f;
    s.hotspotY = -2.0f;
    s.screenWidth = 1280;
    s.renderingPath = 3;
    s.colorSpace = 1;
    s.displayResolutionDialog = 2;
    s.runInBackground = true;
    s.usePlayerLog = false;
    s.forceSingleInstance = true;
    s.allowFullscreenSwitch = false;
    s.d3d11FullscreenMode = 0;
    // The highest and lowest bits are both set, so a wrong byte order cannot go unnoticed:
    // swapped, the value would read 0x01000080.
    s.xboxSpeechDB = 0x80000001u;
    s.ps3Splash = 1206;
    s.ratio16x9 = false;
    s.others = false;
    s.bundleIdentifier = "com.acme.rocket";
    s.preloaded = {1210, 1214};
    s.virtualRealitySupported = true;
    s.cloudProjectId = "0f3c-77";
    s.cloudEnabled = true;
    return s;
}

// Rows of the field table, in order; "Align" where the table marks one.
Record SettingsRecord(const Sample& s, bool bigEndian = false)
{
    // The rows rely on the comma operator, which evaluates left to right, so bytes are appended in
    // reading order. Rows with literal values stand for fields that Sample does not vary; they
    // have to match the constructed object, and ExpectSample repeats a few of them, such as height
    // 768 and version 1.0.
    Record r;
    r.bigEndian = bigEndian;
    r.B(false), r.Align();                        // AndroidProfiler
    r.I32(4);                                     // defaultScreenOrientation
    r.I32(2);                                     // targetDevice
    r.B(false), r.Align();                        // useOnDemandResources
    // Align after a four-byte value adds nothing here, since the record is already at offset 20.
    // It is kept because the type tree marks this field too, and the rows follow the table.
    r.I32(60), r.Align();                         // accelerometerFrequency
    r.Str(s.companyName);                         // companyName
    r.Str(s.productName);                         // productName
    r.Ref(s.cursor);                              // defaultCursor
    r.F(s.hotspotX), r.F(s.hotspotY);             // cursorHotspot
    r.B(true), r.Align();                         // m_ShowQueltSplashScreen
    r.Ref(0);                                     // m_VirtualRealitySplashScreen
    r.I32(s.screenWidth), r.I32(768);             // defaultScreenWidth, Height
    r.I32(960), r.I32(600);                       // ...Web
    r.I32(s.renderingPath);                       // m_RenderingPath
    r.I32(1);                                     // m_MobileRenderingPath
    r.I32(s.colorSpace);                          // m_ActiveColorSpace
    // Three one-byte bools are followed by one byte of padding, which brings the next integer back
    // to a four-byte boundary.
    r.B(true), r.B(false), r.B(false), r.Align(); // MT, mobile MT, stereo
    r.I32(-1), r.I32(-1), r.I32(0);               // activity indicators, background
    r.I32(s.displayResolutionDialog);             // displayResolutionDialog
    r.B(true);                                    // iosAllowHTTPDownload
    r.B(true), r.B(true), r.B(true), r.B(true);   // autorotation
    // The run since iosAllowHTTPDownload is 1 + 4 + 3 = 8 bools, so this Align happens to add no
    // bytes. Adding or removing a bool in the run changes the padding, and with it the offset of
    // what follows.
    r.B(true), r.B(true), r.B(false), r.Align();  // OS autorotation, 32-bit, no depth
    r.B(true), r.B(true);                         // full screen, native
    r.B(s.runInBackground), r.B(false);           // runInBackground, captureSingleScreen
    r.B(false), r.B(false);                       // IPod music, iOS recording
    r.B(true), r.B(s.usePlayerLog);               // submitAnalytics, usePlayerLog
    r.B(false), r.B(s.forceSingleInstance);       // bakeCollisionMeshes, forceSingleInstance
    r.B(false), r.B(false), r.B(false);           // resizable, Mac validation, GPU skinning
    // These five belong to one unbroken run of 20 bools, from the full screen switch to
    // allowFullscreenSwitch, that is aligned only at its end.
    for (int i = 0; i < 5; ++i)                   // the five Xbox switches
        r.B(false);
    r.B(false), r.B(s.allowFullscreenSwitch); // visibleInBackground, allowFullscreenSwitch
    r.Align();
    r.I32(2), r.I32(1), r.I32(s.d3d11FullscreenMode), r.Align(); // Mac, D3D9, D3D11 full screen
    r.U32(s.xboxSpeechDB);                                       // xboxSpeechDB
    r.B(false), r.Align();                                       // xboxEnableHeadOrientation
    r.B(false), r.Align();                                       // xboxEnableGuest
    r.B(false), r.Align();                                       // xboxEnablePIXSampling
    r.B(false), r.B(true), r.B(false);                           // 3DS switches
    r.B(false), r.B(false), r.Align();                           // 16-bit depth, ignoreAlphaClear
    r.I32(0);                                                    // xboxOneResolution
    r.Ref(s.ps3Splash);                                          // ps3SplashScreen
    r.I32(0), r.I32(0);                                          // vertex buffer memory, psp2PowerMode
    r.B(true), r.Align();                                        // psp2AcquireBGM
    r.I32(0), r.I32(1);                                          // Wii U TV resolution, MSAA
    for (int i = 0; i < 5; ++i)                                  // Wii U controllers
        r.B(false);
    r.B(true), r.Align();                                                        // wiiUAllowScreenCapture
    r.I32(0);                                                                    // wiiUControllerCount
    // The five ratio switches form one nested record, which carries its own alignment: five bytes
    // and three of padding.
    r.B(true), r.B(true), r.B(true), r.B(s.ratio16x9), r.B(s.others), r.Align(); // aspect ratios
    r.Str(s.bundleIdentifier);                                                   // bundleIdentifier
    r.Str("1.0");                                                                // bundleVersion
    // The list is stored as a 32-bit count followed by the references back to back. The two
    // entries of Varied take 4 + 2 * 12 = 28 bytes; an empty list is just the zero count.
    r.U32(uint32_t(s.preloaded.size()));                                         // preloadedAssets
    for (int32_t id : s.preloaded)
        r.Ref(id);
    r.B(false), r.B(false), r.B(false), r.Align(); // Metro, Metro, Kinect reservation
    r.B(s.virtualRealitySupported), r.Align();     // virtualRealitySupported
    r.Str(s.cloudProjectId);                       // cloudProjectId
    r.Str("");                                     // projectName
    r.Str("");                                     // organizationId
    // Nothing follows this bool and nothing pads it, so the record ends one byte past a four-byte
    // boundary. A trailing Align here would make the comparison with the written bytes fail.
    r.B(s.cloudEnabled);                           // cloudEnabled, unpadded
    return r;
}

// Sets on a live object the fields that SettingsRecord takes from the same sample. Fields outside
// Sample are left alone, so the bytes match the record only if the object still holds its
// constructed values for them.
void ApplySample(const Sample& s, PlayerSettings& p)
{
    p.companyName = s.companyName.c_str();
    p.productName = s.productName.c_str();
    p.defaultCursor.SetInstanceID(s.cursor);
    p.cursorHotspot = Vector2f(s.hotspotX, s.hotspotY);
    p.defaultScreenWidth = s.screenWidth;
    p.m_RenderingPath = s.renderingPath;
    p.m_ActiveColorSpace = s.colorSpace;
    p.displayResolutionDialog = s.displayResolutionDialog;
    p.runInBackground = s.runInBackground;
    p.usePlayerLog = s.usePlayerLog;
    p.forceSingleInstance = s.forceSingleInstance;
    p.allowFullscreenSwitch = s.allowFullscreenSwitch;
    p.d3d11FullscreenMode = s.d3d11FullscreenMode;
    p.xboxSpeechDB = s.xboxSpeechDB;
    p.ps3SplashScreen.SetInstanceID(s.ps3Splash);
    p.m_SupportedAspectRatios.ratio16x9 = s.ratio16x9;
    p.m_SupportedAspectRatios.others = s.others;
    p.bundleIdentifier = s.bundleIdentifier.c_str();
    // Clearing first makes the list equal to the sample's instead of growing it when the object
    // already has entries.
    p.preloadedAssets.clear();
    for (int32_t id : s.preloaded)
        p.preloadedAssets.push_back(PPtr<Object>(id));
    p.virtualRealitySupported = s.virtualRealitySupported;
    p.cloudProjectId = s.cloudProjectId.c_str();
    p.cloudEnabled = s.cloudEnabled;
}

// Checks an object against the sample, through the getters where they are used and through the
// fields otherwise. Strings are compared by way of c_str() because the settings hold a string type
// of their own.
void ExpectSample(const Sample& s, const PlayerSettings& p)
{
    EXPECT_EQ(p.GetCompanyName(), s.companyName.c_str());
    EXPECT_EQ(p.GetProductName(), s.productName.c_str());
    EXPECT_EQ(p.defaultCursor.GetInstanceID(), s.cursor);
    // Exact float comparison is fine: 3.5 and -2.0 have exact binary forms, and storing and
    // loading moves the bits without arithmetic.
    EXPECT_EQ(p.cursorHotspot.x, s.hotspotX);
    EXPECT_EQ(p.cursorHotspot.y, s.hotspotY);
    EXPECT_EQ(p.GetDefaultScreenWidth(), s.screenWidth);
    EXPECT_EQ(p.GetDefaultScreenHeight(), 768);
    EXPECT_EQ(p.GetRenderingPath(), s.renderingPath);
    EXPECT_EQ(p.GetDesiredColorSpace(), s.colorSpace);
    EXPECT_EQ(p.GetDisplayResolutionDialog(), s.displayResolutionDialog);
    EXPECT_EQ(p.GetRunInBackground(), s.runInBackground);
    EXPECT_EQ(p.GetUsePlayerLog(), s.usePlayerLog);
    EXPECT_EQ(p.GetForceSingleInstance(), s.forceSingleInstance);
    EXPECT_EQ(p.GetAllowFullscreenSwitch(), s.allowFullscreenSwitch);
    EXPECT_EQ(p.GetD3D11FullscreenMode(), s.d3d11FullscreenMode);
    EXPECT_EQ(p.xboxSpeechDB, s.xboxSpeechDB);
    EXPECT_EQ(p.ps3SplashScreen.GetInstanceID(), s.ps3Splash);
    EXPECT_EQ(p.m_SupportedAspectRatios.ratio16x9, s.ratio16x9);
    EXPECT_EQ(p.m_SupportedAspectRatios.others, s.others);
    EXPECT_TRUE(p.m_SupportedAspectRatios.ratio4x3);
    EXPECT_EQ(p.GetBundleIdentifier(), s.bundleIdentifier.c_str());
    EXPECT_EQ(p.GetBundleVersion(), "1.0");
    // The sizes are asserted, not just expected, because the loop below indexes both lists. A
    // failed assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(p.preloadedAssets.size(), s.preloaded.size());
    for (size_t i = 0; i < s.preloaded.size(); ++i)
        EXPECT_EQ(p.preloadedAssets[i].GetInstanceID(), s.preloaded[i]);
    EXPECT_EQ(p.GetVirtualRealitySupported(), s.virtualRealitySupported);
    EXPECT_EQ(p.GetCloudProjectId(), s.cloudProjectId.c_str());
    EXPECT_EQ(p.cloudEnabled, s.cloudEnabled);
}

// Records what the settings ask of the shell's cursor.
class RecordingCursor : public IHardwareCursor
{
public:
    // Starts out false, so a test that awakens the settings records no cursor unless it says that
    // a device exists. Direct calls to InstallDefaultCursor and PostInitializeClass are recorded
    // regardless of this flag.
    bool IsGfxDeviceCreated() const override { return deviceCreated; }
    void SetDefaultHardwareCursor(Object* texture, const Vector2f& hotspot) override
    {
        // Texture and hotspot are kept per call, so a test can check how often the cursor was
        // installed as well as what was passed. The texture pointer is only compared, never
        // followed.
        calls.push_back({texture, hotspot.x, hotspot.y});
    }
    struct Call
    {
        Object* texture;
        float x, y;
    };
    bool deviceCreated = false;
    std::vector<Call> calls;
};

// Stands in for the graphics capability query with a fixed yes. Tests that want the answer of a
// process without graphics leave the function unset.
bool DeviceHasSRGB()
{
    return true;
}

class PlayerSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        RegisterTestTextureClass();
        m_Settings = Make<PlayerSettings>();
        ASSERT_NE(m_Settings, nullptr);
        // The slot is remembered before any test changes it, so that TearDown can put back
        // whatever was there.
        m_PreviousSlot = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        SetHardwareCursor(&m_Cursor);
    }
    void TearDown() override
    {
        // The hook points at m_Cursor, a member of this fixture, so it must be cleared before the
        // fixture goes away. The capability function and the manager slot are also shared by the
        // whole process; left as they are, they would change the results of later tests.
        SetHardwareCursor(nullptr);
        SetGraphicsCapsSRGBFunction(nullptr);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_PreviousSlot);
        ProducedObjectsTestBase::TearDown();
    }

    // The loader's path for a stored type tree that differs from the class's:
    // Reset, then the tolerant read.
    void ReadOlderLayout(const TypeTree& tree, const std::vector<uint8_t>& bytes, PlayerSettings& into)
    {
        // Reset has to come before the read, because the tolerant read assigns only the fields it
        // finds in the stored tree. The others keep what Reset or the constructor gave them. The
        // name conversions passed below let old field names reach their present fields; they are
        // in place because the fixture's registration ran PlayerSettings::InitializeClass.
        into.Reset();
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, into, &GetAllowNameConversions()).corrupted);
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_PreviousSlot = nullptr;
    RecordingCursor m_Cursor;
};

TEST_F(PlayerSettingsTest, FreshSettingsHoldTheDefaults)
{
    const PlayerSettings& p = *m_Settings;
    EXPECT_EQ(int(p.GetClassID()), 129);
    EXPECT_STREQ(p.GetClassName(), "PlayerSettings");
    EXPECT_TRUE(Object::IsDerivedFromClassID(129, ClassID(GlobalGameManager)));
    EXPECT_EQ(p.GetDefaultScreenWidth(), 1024);
    EXPECT_EQ(p.GetDefaultScreenHeight(), 768);
    EXPECT_TRUE(p.GetDefaultIsFullScreen());
    EXPECT_TRUE(p.GetDefaultIsNativeResolution());
    EXPECT_EQ(p.GetDisplayResolutionDialog(), 1);
    EXPECT_EQ(p.GetRenderingPath(), 1);
    EXPECT_EQ(p.GetDesiredColorSpace(), 0);
    EXPECT_FALSE(p.GetRunInBackground());
    EXPECT_TRUE(p.GetAllowFullscreenSwitch());
    EXPECT_FALSE(p.GetResizableWindow());
    EXPECT_FALSE(p.GetForceSingleInstance());
    EXPECT_TRUE(p.GetUsePlayerLog());
    EXPECT_TRUE(p.GetSubmitAnalytics());
    EXPECT_EQ(p.GetBundleIdentifier(), "com.Company.ProductName");
    EXPECT_EQ(p.GetBundleVersion(), "1.0");
    EXPECT_EQ(p.GetCompanyName(), "");
    EXPECT_EQ(p.GetProductName(), "");
    EXPECT_EQ(p.GetAbsoluteURL(), "");
    EXPECT_EQ(p.GetSrcValue(), "");
}

TEST_F(PlayerSettingsTest, ResetLeavesTheConstructedFieldsAlone)
{
    ApplySample(Varied(), *m_Settings);
    // ratio4x3 is not part of Sample, so it is changed by hand to show that Reset leaves the whole
    // ratio record alone.
    m_Settings->m_SupportedAspectRatios.ratio4x3 = false;
    m_Settings->m_RenderingPath = 2;
    m_Settings->Reset();
    // Reset splits the fields in two. Numbers, switches such as allowFullscreenSwitch, the bundle
    // identifier and the default cursor return to their defaults: rendering path 2 becomes 1. The
    // fields checked further down keep their values, so reusing an object for a second read needs
    // more than Reset if those must be empty.
    EXPECT_EQ(m_Settings->GetRenderingPath(), 1);
    EXPECT_TRUE(m_Settings->GetAllowFullscreenSwitch());
    EXPECT_EQ(m_Settings->GetBundleIdentifier(), "com.Company.ProductName");
    EXPECT_EQ(m_Settings->defaultCursor.GetInstanceID(), 0);
    // Strings, the splash of one platform, the ratios and the list stay.
    EXPECT_EQ(m_Settings->GetProductName(), "Rocket");
    EXPECT_EQ(m_Settings->GetCloudProjectId(), "0f3c-77");
    EXPECT_EQ(m_Settings->ps3SplashScreen.GetInstanceID(), 1206);
    EXPECT_FALSE(m_Settings->m_SupportedAspectRatios.ratio4x3);
    EXPECT_EQ(m_Settings->preloadedAssets.size(), 2u);
}

TEST_F(PlayerSettingsTest, WritesTheFieldTableAndReadsItBack)
{
    // Compares an untouched object with the hand-made default record, which checks the
    // constructor's values and the field order together.
    EXPECT_EQ(WriteObjectBytes(*m_Settings), SettingsRecord(Sample()).data) << "the defaults";

    const Sample varied = Varied();
    ApplySample(varied, *m_Settings);
    const std::vector<uint8_t> written = WriteObjectBytes(*m_Settings);
    EXPECT_EQ(written, SettingsRecord(varied).data);
    EXPECT_NE(written.size() % 4, 0u) << "nothing pads the last bool";

    PlayerSettings* copy = Make<PlayerSettings>();
    ReadObjectBytes(written, *copy);
    ExpectSample(varied, *copy);
    // Writing the copy again also covers the fields that ExpectSample does not look at: any that
    // was read wrongly would change the bytes.
    EXPECT_EQ(WriteObjectBytes(*copy), written);
}

TEST_F(PlayerSettingsTest, ReadsAHandMadeBigEndianRecordAndWritesNoBigEndianOne)
{
    const Sample varied = Varied();
    PlayerSettings* copy = Make<PlayerSettings>();
    // The template argument selects the byte-swapping read. The copy must then hold ordinary
    // native values, which the write on the next lines confirms by giving the little-endian
    // record. The class has no big-endian output, so asking for it yields no bytes.
    ReadObjectBytes<true>(SettingsRecord(varied, true).data, *copy);
    ExpectSample(varied, *copy);
    EXPECT_EQ(WriteObjectBytes(*copy), SettingsRecord(varied).data);
    EXPECT_TRUE(WriteObjectBytes<true>(*copy).empty());
}

TEST_F(PlayerSettingsTest, TypeTreeIsVersionEightWithPaddingAfterTheMarkedFields)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Settings, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "PlayerSettings");
    // The version is part of the stored tree. The older layout further down declares 5, and the
    // tolerant reader handles the difference.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 8);

    std::vector<std::string> fields;
    std::set<std::string> aligned;
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.Next())
    {
        fields.push_back(it.Name());
        // Strings pad themselves, the ratios inside their record.
        const std::string type = it.Type();
        // Collects only the marks set on a field of the settings themselves. Strings and the ratio
        // record are left out because their alignment belongs to their own type, and listing them
        // would hide a mark that was added or lost by mistake.
        if ((it.GetNode().m_MetaFlag & kAlignAfterFlag) != 0 && type != "string" && type != "AspectRatios")
            aligned.insert(it.Name());
    }
    // Asserted because the spot checks index up to 90, the last field. The spots are spread over
    // the table, so a field inserted or dropped between two of them moves the later names and
    // shows roughly where the table went wrong.
    ASSERT_EQ(fields.size(), 91u);
    const struct
    {
        size_t index;
        const char* name;
    } kSpots[] = {{0, "AndroidProfiler"},
                  {5, "companyName"},
                  {7, "defaultCursor"},
                  {37, "Override IPod Music"},
                  {38, "Prepare IOS For Recording"},
                  {52, "allowFullscreenSwitch"},
                  {56, "xboxSpeechDB"},
                  {66, "ps3SplashScreen"},
                  {79, "m_SupportedAspectRatios"},
                  {82, "preloadedAssets"},
                  {87, "cloudProjectId"},
                  {90, "cloudEnabled"}};
    for (const auto& spot : kSpots)
        EXPECT_EQ(fields[spot.index], spot.name) << spot.index;
    const std::set<std::string> kMarked = {
        "AndroidProfiler",         "useOnDemandResources",   "accelerometerFrequency",
        "m_ShowQueltSplashScreen", "m_Stereoscopic3D",       "disableDepthAndStencilBuffers",
        "allowFullscreenSwitch",   "d3d11FullscreenMode",    "xboxEnableHeadOrientation",
        "xboxEnableGuest",         "xboxEnablePIXSampling",  "ignoreAlphaClear",
        "psp2AcquireBGM",          "wiiUAllowScreenCapture", "xboxOneDisableKinectGpuReservation",
        "virtualRealitySupported"};
    EXPECT_EQ(aligned, kMarked);

    TypeTreeIterator ratios = tree.Root().FirstChild();
    // Starting from field 0, 79 steps reach index 79, the ratio record. The same counting is used
    // for the cursor at 7.
    for (int i = 0; i < 79; ++i)
        ratios = ratios.Next();
    EXPECT_STREQ(ratios.Type(), "AspectRatios");
    std::vector<std::string> ratioNames;
    for (TypeTreeIterator it = ratios.FirstChild(); it; it = it.Next())
        ratioNames.push_back(it.Name());
    EXPECT_EQ(ratioNames, (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
    EXPECT_STREQ(ratios.Next().Type(), "string");
    TypeTreeIterator cursor = tree.Root().FirstChild();
    for (int i = 0; i < 7; ++i)
        cursor = cursor.Next();
    EXPECT_STREQ(cursor.Type(), "PPtr<Texture2D>");
    // Three steps on from index 79 give 82, the preloaded assets.
    TypeTreeIterator preloaded = ratios.Next().Next().Next();
    EXPECT_STREQ(preloaded.Type(), "vector");
    // The vector holds one array node, whose first child is the element count and whose second is
    // the element; the step to the next sibling picks out the element's type.
    EXPECT_STREQ(preloaded.FirstChild().FirstChild().Next().Type(), "PPtr<Object>");
}

// An older builder's layout: no allowFullscreenSwitch, no cloud fields, and
// four renamed fields under their old names.
struct OlderSettings
{
    QueltStr companyName = "Old Co";
    QueltStr productName = "Old Game";
    int32_t renderingPath = 2;
    int32_t webWidth = 800;
    int32_t webHeight = 450;
    bool enableHWStatistics = false;
    bool runInBackground = true;
    QueltStr bundleIdentifier = "com.old.game";
    QueltStr bundleVersion = "0.9";

    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The names passed here are what the stored tree will contain, whatever the members are
        // called. The two web sizes, enableHWStatistics and the two iPhone bundle names have no
        // field of that name in the present class and arrive only through the registered
        // conversions. The others match by name, though their neighbours differ from today's.
        transfer.SetVersion(5);
        transfer.Transfer(companyName, "companyName");
        transfer.Transfer(productName, "productName");
        transfer.Transfer(webWidth, "defaultWebScreenWidth");
        transfer.Transfer(webHeight, "defaultWebScreenHeight");
        transfer.Transfer(renderingPath, "m_RenderingPath");
        transfer.Transfer(runInBackground, "runInBackground");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // Two bools precede this, so two bytes of padding follow before the next string.
        transfer.Align();
        transfer.Transfer(bundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Transfer(bundleVersion, "iPhoneBundleVersion");
    }
};

TEST_F(PlayerSettingsTest, OlderLayoutReadsRenamedFieldsAndDefaultsTheMissingOnes)
{
    OlderSettings older;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(older, tree, bytes);

    // What the object held before the read must not show through.
    m_Settings->allowFullscreenSwitch = false;
    // Both values are the opposite of what is expected after the read. submitAnalytics turns false
    // only if the stored enableHWStatistics really reaches it, and allowFullscreenSwitch turns
    // true only if Reset ran first.
    m_Settings->submitAnalytics = true;
    ReadOlderLayout(tree, bytes, *m_Settings);
    EXPECT_EQ(m_Settings->GetCompanyName(), "Old Co");
    EXPECT_EQ(m_Settings->GetProductName(), "Old Game");
    EXPECT_EQ(m_Settings->defaultScreenWidthWeb, 800);
    EXPECT_EQ(m_Settings->defaultScreenHeightWeb, 450);
    EXPECT_FALSE(m_Settings->GetSubmitAnalytics()) << "from enableHWStatistics";
    EXPECT_EQ(m_Settings->GetBundleIdentifier(), "com.old.game");
    EXPECT_EQ(m_Settings->GetBundleVersion(), "0.9");
    EXPECT_EQ(m_Settings->GetRenderingPath(), 2);
    EXPECT_TRUE(m_Settings->GetRunInBackground());
    EXPECT_TRUE(m_Settings->GetAllowFullscreenSwitch()) << "not stored: Reset's default";
    EXPECT_EQ(m_Settings->GetCloudProjectId(), "") << "not stored: the constructed value";
    EXPECT_EQ(m_Settings->GetDefaultScreenWidth(), 1024);
}

TEST_F(PlayerSettingsTest, TolerantReaderReadsTheCurrentLayout)
{
    const Sample varied = Varied();
    ApplySample(varied, *m_Settings);
    TypeTree tree;
    // Here the stored tree equals the class's own, so this checks that the tolerant path agrees
    // with the direct read when there is nothing to convert.
    BuildObjectTypeTree(*m_Settings, tree, 0);
    PlayerSettings* copy = Make<PlayerSettings>();
    ReadOlderLayout(tree, WriteObjectBytes(*m_Settings), *copy);
    ExpectSample(varied, *copy);
}

TEST_F(PlayerSettingsTest, TruncatedRecordIsReportedWithoutCrashing)
{
    // The cuts end the data at different depths. Removing one byte takes away just the final
    // cloudEnabled, the smallest loss that must still be noticed; removing 200 ends the read far
    // earlier, with many fields still to come.
    for (size_t cut : {size_t(1), size_t(9), size_t(200)})
    {
        std::vector<uint8_t> bytes = SettingsRecord(Varied()).data;
        bytes.resize(bytes.size() - cut);
        PlayerSettings* copy = Make<PlayerSettings>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(bytes, *copy)) << cut;
    }
    // A string length no record of this size can hold.
    Record huge;
    // These are the five rows before companyName, 20 bytes in all, so the length on the next line
    // is read as that of the company name. It claims 2147483647 characters while no data follows.
    huge.B(false), huge.Align(), huge.I32(4), huge.I32(2), huge.B(false), huge.Align(), huge.I32(60);
    huge.U32(0x7fffffffu);
    PlayerSettings* copy = Make<PlayerSettings>();
    EXPECT_TRUE(ReadObjectBytesMayEnd(huge.data, *copy));
    // The reader must not take the claimed length at its word. A name shorter than 64 characters
    // shows that no such string was made.
    EXPECT_LT(copy->GetCompanyName().size(), 64u);
}

TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpace)
{
    const struct
    {
        // Each value is clamped to its range separately: 0 to 3 for the rendering path and 0 to 1
        // for the colour space. So {7, 5} becomes {3, 1} and {-2, -1} becomes {0, 0}, while {2, 1}
        // stays. The last row uses very large magnitudes to show that both ends hold far outside
        // the range.
        int renderingPath, colorSpace, expectedPath, expectedSpace;
    } kCases[] = {
        {7, 5, 3, 1}, {-2, -1, 0, 0}, {0, 0, 0, 0}, {3, 1, 3, 1}, {2, 1, 2, 1}, {1 << 30, -(1 << 30), 3, 0},
    };
    for (const auto& c : kCases)
    {
        m_Settings->m_RenderingPath = c.renderingPath;
        m_Settings->m_ActiveColorSpace = c.colorSpace;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetRenderingPath(), c.expectedPath) << c.renderingPath;
        EXPECT_EQ(m_Settings->GetDesiredColorSpace(), c.expectedSpace) << c.colorSpace;
    }
}

TEST_F(PlayerSettingsTest, AspectRatioFollowsTheNearestListedSwitchesOrOthers)
{
    struct Flags
    {
        bool r4x3, r5x4, r16x10, r16x9, others;
    };
    const Flags kAll = {true, true, true, true, true};
    const Flags kOnlyOthers = {false, false, false, false, true};
    const Flags kNoOthers = {true, true, true, true, false};
    // 4:3 stays on and Others is off, so a refusal of a 5:4 size shows that 4:3 did not reach that
    // far.
    const Flags kNo5x4 = {true, false, true, true, false};
    const Flags kNo4x3Or5x4 = {false, false, true, true, true};
    const Flags kOnly16x9 = {false, false, false, true, false};
    // A size close to a listed ratio is decided by the switches it is close to, and Others counts
    // only when none is close. 1290x1000 is 1.29, about 0.040 from 5:4 and 0.043 from 4:3, so
    // either switch can allow it. 1280x1024 is 1.25, 0.083 from 4:3, which is too far. 2560x1080
    // is about 2.37, near nothing listed, so Others decides. A zero width or height also goes to
    // Others and must not fail on the division.
    const struct
    {
        const char* what;
        Flags flags;
        int width, height;
        bool allowed;
    } kCases[] = {
        {"1280x1024 is 5:4", kAll, 1280, 1024, true},
        {"5:4 off refuses 1280x1024, 0.083 from 4:3", kNo5x4, 1280, 1024, false},
        {"1366x768 follows 16:9", kOnly16x9, 1366, 768, true},
        {"1366x768 with only Others", kOnlyOthers, 1366, 768, false},
        {"2560x1080 follows Others on", kOnlyOthers, 2560, 1080, true},
        {"2560x1080 follows Others off", kNoOthers, 2560, 1080, false},
        {"width 0 follows Others on", kOnlyOthers, 0, 768, true},
        {"width 0 follows Others off", kNoOthers, 0, 768, false},
        {"height 0 follows Others on", kAll, 1024, 0, true},
        {"1.29 with 4:3 on and 5:4 off", kNo5x4, 1290, 1000, true},
        {"1.29 with both off, Others on", kNo4x3Or5x4, 1290, 1000, false},
        {"1680x1050 is 16:10", kNo4x3Or5x4, 1680, 1050, true},
        {"1920x1080 with only Others", kOnlyOthers, 1920, 1080, false},
        {"800x600 is 4:3", kNo5x4, 800, 600, true},
    };
    for (const auto& c : kCases)
    {
        AspectRatios& r = m_Settings->m_SupportedAspectRatios;
        // All five switches are set for each row, so nothing carries over from the row before.
        r.ratio4x3 = c.flags.r4x3;
        r.ratio5x4 = c.flags.r5x4;
        r.ratio16x10 = c.flags.r16x10;
        r.ratio16x9 = c.flags.r16x9;
        r.others = c.flags.others;
        EXPECT_EQ(m_Settings->IsAspectRatioAllowed(c.width, c.height), c.allowed) << c.what;
    }
}

TEST_F(PlayerSettingsTest, ValidatedColorSpaceNeedsSRGBTargets)
{
    m_Settings->m_ActiveColorSpace = 1;
    // While no capability function is installed, the answer is 0 even though 1 is stored. Callers
    // that ask before graphics start therefore get a lower answer than they may get later, so the
    // result should not be kept.
    EXPECT_EQ(m_Settings->GetValidatedColorSpace(), 0) << "no capability answer yet";
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);
    EXPECT_EQ(m_Settings->GetValidatedColorSpace(), 1);
    m_Settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(m_Settings->GetValidatedColorSpace(), 0);
}

// The scripts' colour space: the stored one only where the device reads and
// writes sRGB.
TEST_F(PlayerSettingsTest, ColorSpaceForDeviceIsLinearOnlyWithSRGBTargets)
{
    // Goes through the same three states as the validated colour space: no answer from the device,
    // a device with sRGB, and a stored 0 that stays 0 even on such a device.
    m_Settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(m_Settings->GetColorSpaceForDevice(), 0);
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);
    EXPECT_EQ(m_Settings->GetColorSpaceForDevice(), 1);
    m_Settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(m_Settings->GetColorSpaceForDevice(), 0);
}

TEST_F(PlayerSettingsTest, AwakeInstallsTheServicesThatReadSlotZero)
{
    m_Settings->m_ActiveColorSpace = 1;
    m_Settings->virtualRealitySupported = true;
    // Awakening installs the services but does not put the object in the slot. The checks below
    // first empty the slot and then fill it, which proves that the services look the settings up
    // at each call and do not hold on to this object.
    m_Settings->AwakeFromLoad(kDidLoadThreaded);
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);

    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_EQ(GetPlayerSettings(), nullptr);
    EXPECT_FALSE(GetPlayerSettingsValues().GetVirtualRealitySupported());
    // With no settings in the slot the colour space is -1, which is distinct from both real
    // values, 0 and 1. The device already reports sRGB here, so the missing settings alone cause
    // it.
    EXPECT_EQ(GetActiveColorSpace(), -1);

    SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
    EXPECT_EQ(GetPlayerSettings(), m_Settings);
    EXPECT_TRUE(GetPlayerSettingsValues().GetVirtualRealitySupported());
    EXPECT_EQ(GetActiveColorSpace(), 1);

    // Destroyed settings leave the slot, and the services answer without them.
    DestroySingleObject(m_Settings);
    // The object is already destroyed, so it is taken out of the list the fixture keeps. The entry
    // would otherwise be a dangling pointer when the list is next used.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), m_Settings));
    m_Settings = nullptr;
    EXPECT_EQ(GetPlayerSettings(), nullptr);
    EXPECT_FALSE(GetPlayerSettingsValues().GetVirtualRealitySupported());
    // The values service was installed for the whole process by the awakening above, so it is
    // removed here; the fixture's TearDown does not do that.
    SetPlayerSettingsValues(nullptr);
}

TEST_F(PlayerSettingsTest, AwakeInstallsTheCursorOnlyForItsModesOnceADeviceExists)
{
    Object* texture = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(texture, nullptr);
    // The texture was produced directly and not with Make, so it is added to the fixture's list by
    // hand.
    m_Objects.push_back(texture);
    m_Settings->defaultCursor.SetInstanceID(texture->GetInstanceID());
    m_Settings->cursorHotspot = Vector2f(4.0f, 6.0f);

    const struct
    {
        // Of the modes 0 to 4, only 1 and 2 install the cursor, and only when a device exists.
        // Rows 1 and 2 appear both with and without a device to show that both conditions are
        // needed.
        int mode;
        bool device;
        bool installs;
    } kCases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {0, true, false},
                  {4, true, false},  {1, true, true},   {2, true, true}};
    for (const auto& c : kCases)
    {
        m_Cursor.calls.clear();
        m_Cursor.deviceCreated = c.device;
        m_Settings->AwakeFromLoad(AwakeFromLoadMode(c.mode));
        // The count is asserted because the checks below read the first call.
        ASSERT_EQ(m_Cursor.calls.size(), c.installs ? 1u : 0u) << c.mode << " " << c.device;
        if (c.installs)
        {
            EXPECT_EQ(m_Cursor.calls[0].texture, texture);
            EXPECT_EQ(m_Cursor.calls[0].x, 4.0f);
            EXPECT_EQ(m_Cursor.calls[0].y, 6.0f);
        }
    }
}

TEST_F(PlayerSettingsTest, CursorThatNamesNoTextureIsTheSystemArrow)
{
    PlayerSettings* notATexture = Make<PlayerSettings>();
    // Three ways to have no texture: the null ID, the ID of a live object of another class, and an
    // ID for which this test makes no object. Each must still lead to one call, with a null
    // texture, so that a cursor installed earlier is replaced.
    const int kCursorIDs[] = {0, notATexture->GetInstanceID(), -987654};
    for (int id : kCursorIDs)
    {
        m_Cursor.calls.clear();
        m_Settings->defaultCursor.SetInstanceID(id);
        m_Settings->InstallDefaultCursor();
        ASSERT_EQ(m_Cursor.calls.size(), 1u);
        EXPECT_EQ(m_Cursor.calls[0].texture, nullptr) << id;
    }
}

TEST_F(PlayerSettingsTest, PostInitializeInstallsTheCursorOfTheSettingsInSlotZero)
{
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    // With an empty slot there are no settings to take a cursor from, and nothing at all is
    // installed, not even the null texture.
    PlayerSettings::PostInitializeClass();
    EXPECT_TRUE(m_Cursor.calls.empty());

    m_Settings->cursorHotspot = Vector2f(1.0f, 2.0f);
    SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
    PlayerSettings::PostInitializeClass();
    ASSERT_EQ(m_Cursor.calls.size(), 1u);
    EXPECT_EQ(m_Cursor.calls[0].texture, nullptr);
    // The hotspot is passed on even though no texture is named.
    EXPECT_EQ(m_Cursor.calls[0].y, 2.0f);
}

// Maps every reference to ID + 1 and records the visits in order.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        // The old ID is recorded before it is changed, so the list shows what the transfer found,
        // in the order it went through the fields. Adding one makes a written-back ID easy to tell
        // from the original.
        visited.push_back(oldInstanceID);
        return oldInstanceID + 1;
    }
    std::vector<int32_t> visited;
};

TEST_F(PlayerSettingsTest, RemapVisitsTheFourReferencesInOrderAndWritesBackOnlyWhenAsked)
{
    m_Settings->defaultCursor.SetInstanceID(10);
    m_Settings->m_VirtualRealitySplashScreen.SetInstanceID(20);
    m_Settings->ps3SplashScreen.SetInstanceID(30);
    // Two entries are used so that the walk has to go through the list and not stop at its first
    // element.
    m_Settings->preloadedAssets.push_back(PPtr<Object>(40));
    m_Settings->preloadedAssets.push_back(PPtr<Object>(50));

    // The pass without write-back must come first. In the other order the references would already
    // be 11, 21 and so on, and the second pass would visit different IDs.
    for (bool writeBack : {false, true})
    {
        RecordingRemap remap;
        RemapPPtrTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&remap);
        m_Settings->VirtualRedirectTransfer(transfer);
        // The first pass wrote nothing back, so the second sees the same IDs.
        EXPECT_EQ(remap.visited, (std::vector<int32_t>{10, 20, 30, 40, 50}));
    }
    // Only the second pass stores the functor's results, and just once: 10 becomes 11. Had the
    // first pass stored them too, this would be 12.
    EXPECT_EQ(m_Settings->defaultCursor.GetInstanceID(), 11);
    EXPECT_EQ(m_Settings->m_VirtualRealitySplashScreen.GetInstanceID(), 21);
    EXPECT_EQ(m_Settings->ps3SplashScreen.GetInstanceID(), 31);
    EXPECT_EQ(m_Settings->preloadedAssets[1].GetInstanceID(), 51);
}
} // namespace
