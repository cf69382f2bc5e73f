/*
 * Exercises the native plug-in loader with real shared libraries copied into a temporary "Plugins"
 * folder, and checks what those libraries hear. The built plug-ins and RecordingDevice write into
 * one shared PluginRecorder log, so most tests load by name, trigger an event and compare the
 * whole log, which checks order, arguments and absence of extra calls at once. The loader's table,
 * its path map, the installed search and the graphics device are process-wide, so the fixture
 * resets them around each test. Libraries themselves stay loaded between tests; only the loader's
 * records of them are forgotten. The last two tests use a plug-in that works through the interface
 * table, and a device running on its own thread.
 */
#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Compat/Win32/Win32Module.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Player/NativePlugins/TestPlugins/TestPluginsForTests.h"
#include "Runtime/Player/Services/INativePluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::vector<std::string> Lines;

// The plug-in search of these tests: "<name>.dll" in the test's "Plugins".
std::string gPluginsFolder;
// Follows the search contract: the full path when something exists there, otherwise the name
// unchanged, which the loader takes as "not found". With the folder "/t/Plugins", "Foo" becomes
// "/t/Plugins/Foo.dll". stat succeeds for folders, FIFOs and empty files too, so a hit here does
// not promise a loadable library; AFileThatIsNoLibraryIsNotLoaded relies on that.
QueltStr SearchTestPlugins(const QueltStr& name)
{
    const QueltStr candidate = QueltStr(gPluginsFolder.c_str()) + "/" + name + ".dll";
    struct stat info;
    return stat(candidate.c_str(), &info) == 0 ? candidate : name;
}

// Outlives a single test, so a test that reads it clears it first.
std::vector<int> gDeviceEventCallbacks;
void RecordDeviceEventCallback(int eventType)
{
    gDeviceEventCallbacks.push_back(eventType);
}

// Puts its calls into the plug-ins' log, so that their order shows.
class RecordingDevice : public RecordingGfxDevice
{
public:
    RecordingDevice(GfxDeviceRenderer renderer, bool threaded, PluginRecorder& recorder)
        : RecordingGfxDevice(renderer), m_Threaded(threaded), m_Recorder(recorder)
    {
        // A threaded device is owned by a worker: register it from another thread.
        if (m_Threaded)
            std::thread([this] { SetRealGfxDevice(this); }).join();
    }
    ~RecordingDevice() override
    {
        // Takes the registration back before the object goes away, so that no pointer to a
        // destroyed device stays behind for the next case.
        if (m_Threaded)
            SetRealGfxDevice(nullptr);
    }
    void InvalidateState() override { m_Recorder.Record("device InvalidateState"); }
    void AcquireThreadOwnership() override { m_Recorder.Record("device Acquire"); }
    void ReleaseThreadOwnership() override { m_Recorder.Record("device Release"); }
    // Returning its own address lets a test predict the device pointer in the log as
    // PluginPointerText(&device).
    void* GetNativeGfxDevice() override { return this; }

private:
    bool m_Threaded;
    PluginRecorder& m_Recorder;
};

// Installs a device for one scope.
class ScopedDevice
{
public:
    // The setter hands back the device it replaces, and the destructor puts that one back. Declare
    // the scope after the device it installs: destruction runs in reverse, so the device is
    // uninstalled before it is destroyed.
    explicit ScopedDevice(GfxDevice* device) : m_Previous(SetGfxDeviceForTests(device)) {}
    ~ScopedDevice() { SetGfxDeviceForTests(m_Previous); }

private:
    GfxDevice* m_Previous;
};

// Fixture that gives each test an empty plug-in table, an empty path map, the test search and an
// empty log. Anything process-wide that it installs or creates is undone in TearDown, because the
// next test starts in the same process.
class NativePluginsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        ASSERT_TRUE(m_Recorder.IsReady()) << dlerror();
        // With a device left over from another test, a plug-in would get an initialise event as
        // soon as it registers, and the logs that expect only load and event queue lines would not
        // match.
        ASSERT_FALSE(IsGfxDeviceCreated());
        m_Folder.MakeFolder("Plugins");
        gPluginsFolder = m_Folder / "Plugins";
        // Drops records and kept answers from earlier code in the process. A kept path would
        // otherwise be returned for the same name although this test has its own folder.
        ReleaseNativePlugins();
        InstallNativePluginLoader(&SearchTestPlugins);
        // Plug-ins are handed this queue when they register and its address is part of the
        // expected log. An existing queue is left alone; m_MadeQueue remembers whether TearDown
        // has to destroy one.
        if (GetGlobalEventQueue() == nullptr)
        {
            CreateGlobalEventQueue();
            m_MadeQueue = true;
        }
        m_Recorder.Clear();
        // Remembers the callbacks that were there before the test, so that TearDown can tell them
        // from those a plug-in or the test added.
        PluginCallbackArray1& events = GlobalCallbacks::Get().graphicsDeviceEvent;
        for (uint32_t i = 0; i < events.GetNumRegistered(); ++i)
            m_EventCallbacksBefore.push_back(events.GetCallback(i));
    }
    void TearDown() override
    {
        // Comes before the table is released: shutting down sends the plug-ins a shutdown event,
        // in which a plug-in may let go of its own callback.
        if (IsGfxDeviceCreated())
        {
            ShutdownGfxDevice();
        }
        // A plug-in stays loaded for the process (a later test's copy of it
        // is the same library): what it registered goes with this test.
        PluginCallbackArray1& events = GlobalCallbacks::Get().graphicsDeviceEvent;
        // Walks from the end because Unregister changes the array during the loop; the entries
        // still to be visited have lower indices and are not moved by a removal above them. The
        // index is unsigned, so the loop counts from N down to 1 and reads i - 1, which never
        // wraps below zero.
        for (uint32_t i = events.GetNumRegistered(); i > 0; --i)
        {
            PluginCallbackArray1::FunctionType callback = events.GetCallback(i - 1);
            if (std::find(m_EventCallbacksBefore.begin(), m_EventCallbacksBefore.end(), callback) ==
                m_EventCallbacksBefore.end())
                events.Unregister(callback);
        }
        ReleaseNativePlugins();
        SetNativePluginLoader(nullptr);
        if (m_MadeQueue)
            DestroyGlobalEventQueue();
        ProducedObjectsTestBase::TearDown();
    }

    // The file name is free and need not match the library: the log prefix comes from the built
    // plug-in, while the loader looks only for the file name. One test copies the Foo plug-in as
    // "Missing".
    void AddPlugin(const char* built, const std::string& name) { m_Folder.Copy(built, "Plugins/" + name + ".dll"); }
    // A game whose build settings list the null device.
    static bool NullDeviceGraphicsAPIs(std::vector<int32_t>& apis)
    {
        apis.assign(1, kGfxRendererNull);
        return true;
    }
    // Goes through the player's own device creation with only the graphics API list replaced, so
    // the plug-ins are told just as they are in a player. The hooks go back before the assertion,
    // so a failed creation does not leave them changed. A fatal assertion leaves only this helper,
    // not the calling test.
    void CreateNullDevice()
    {
        const GfxDeviceCreationHooks previous = GetGfxDeviceCreationHooks();
        GfxDeviceCreationHooks hooks = previous;
        hooks.getBuildSettingsGraphicsAPIs = &NullDeviceGraphicsAPIs;
        SetGfxDeviceCreationHooks(hooks);
        const bool created = CreatePlayerGfxDevice() != nullptr;
        SetGfxDeviceCreationHooks(previous);
        ASSERT_TRUE(created);
    }
    std::string Path(const std::string& name) const { return gPluginsFolder + "/" + name + ".dll"; }
    std::string Interfaces() const { return PluginPointerText(GetPluginInterfaces()); }
    std::string Queue() const { return PluginPointerText(GetGlobalEventQueue()); }

    PluginRecorder m_Recorder;
    PluginTestFolder m_Folder;
    bool m_MadeQueue = false;
    std::vector<PluginCallbackArray1::FunctionType> m_EventCallbacksBefore;
};

TEST_F(NativePluginsTest, LoadsAPluginOnceAndKeepsItsResolvedPath)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    HMODULE module = nullptr;
    const char* path = FindAndLoadNativePlugin("Foo", &module);
    EXPECT_EQ(std::string(path), Path("Foo"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);
    const Lines once = {"Foo Load " + Interfaces(), "Foo SetEventQueue " + Queue()};
    EXPECT_EQ(m_Recorder.Lines(), once);

    // Loaded again: the same text, the same module, still one record and
    // one load call.
    HMODULE again = nullptr;
    // Both sides are const char*, so this compares addresses: the second call must return the very
    // text that was kept, not an equal copy.
    EXPECT_EQ(FindAndLoadNativePlugin("Foo", &again), path);
    EXPECT_EQ(again, module);
    EXPECT_EQ(GetNativePluginCount(), 1);
    EXPECT_EQ(m_Recorder.Lines(), once);
}

TEST_F(NativePluginsTest, ANameTheSearchDoesNotResolveComesBackAndLoadsNothing)
{
    HMODULE module = nullptr;
    const char* path = FindAndLoadNativePlugin("Missing", &module);
    EXPECT_STREQ(path, "Missing");
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 0);
    // The answer is kept: a file that turns up later is not seen.
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Missing");
    // The file now exists, yet the first answer "Missing" is returned from the path map, at the
    // same address. Only ReleaseNativePlugins makes the loader search for a name again.
    EXPECT_EQ(FindAndLoadNativePlugin("Missing", &module), path);
    EXPECT_EQ(GetNativePluginCount(), 0);
    // A null name gives null back and is not looked up.
    EXPECT_EQ(FindAndLoadNativePlugin(nullptr, &module), nullptr);
}

TEST_F(NativePluginsTest, APluginLoadedAfterTheDeviceExistsHearsOfItRightAfterItsLoad)
{
    CreateNullDevice();
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    FindAndLoadNativePlugin("Foo");
    const std::string device = PluginPointerText(GetGfxDevice().GetNativeGfxDevice());
    // The two trailing numbers are the device type and the event kind: 4 is the null device and 0
    // is initialise. The device event comes last, after the plug-in has its interfaces and its
    // queue.
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo Load " + Interfaces(), "Foo SetEventQueue " + Queue(),
                                         "Foo SetGraphicsDevice " + device + " 4 0"}));
    EXPECT_EQ(GetLastPluginDeviceType(), 4);

    m_Recorder.Clear();
    ShutdownGfxDevice();
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo SetGraphicsDevice " + device + " 4 1"}));
}

TEST_F(NativePluginsTest, CreatingTheDeviceTellsThePluginsLoadedBefore)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    AddPlugin(QUELT_TEST_PLUGIN_BAR, "Bar");
    FindAndLoadNativePlugin("Foo");
    FindAndLoadNativePlugin("Bar");
    // No device exists yet, so loading sent no initialise event and the value from before the
    // first one stands.
    EXPECT_EQ(GetLastPluginDeviceType(), -1);
    m_Recorder.Clear();
    CreateNullDevice();
    const std::string device = PluginPointerText(GetGfxDevice().GetNativeGfxDevice());
    EXPECT_EQ(m_Recorder.Lines(),
              (Lines{"Foo SetGraphicsDevice " + device + " 4 0", "Bar SetGraphicsDevice " + device + " 4 0"}));
    EXPECT_EQ(GetLastPluginDeviceType(), 4);
}

// Checks which device calls surround the plug-in's load entry and its first device event. In the
// threaded cases both are wrapped in acquire and release, and the event queue is handed over
// outside that wrap. The state reset follows only the load, and only for the OpenGL Core, ES 2 and
// ES 3 renderers; kGfxRendererOpenGL gets none.
TEST_F(NativePluginsTest, PluginCallsTakeTheDeviceOffItsThreadAndResetOpenGLState)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    const struct
    {
        GfxDeviceRenderer renderer;
        bool threaded;
        const char* expected; // "L" load, "Q" event queue, "G" device event, "A"/"R" ownership, "I" state reset
    } cases[] = {
        {kGfxRendererD3D11, false, "LQG"},          {kGfxRendererD3D11, true, "ALRQAGR"},
        {kGfxRendererOpenGLCore, false, "LIQG"},    {kGfxRendererOpenGLES20, false, "LIQG"},
        {kGfxRendererOpenGLES3x, true, "ALIRQAGR"}, {kGfxRendererOpenGL, false, "LQG"},
        {kGfxRendererD3D12, true, "ALRQAGR"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << int(c.renderer) << (c.threaded ? " threaded" : ""));
        // The library is still loaded from the previous case, and a module that has a record is
        // not given its load call again. Forgetting the table makes every case start with a fresh
        // registration.
        ReleaseNativePlugins();
        m_Recorder.Clear();
        RecordingDevice device(c.renderer, c.threaded, m_Recorder);
        ScopedDevice scope(&device);
        FindAndLoadNativePlugin("Foo");

        Lines expected;
        // Spells the letters out as log lines. For example "LIQG" becomes Foo Load, device
        // InvalidateState, Foo SetEventQueue and Foo SetGraphicsDevice with event 0.
        for (const char* step = c.expected; *step; ++step)
        {
            switch (*step)
            {
            case 'L':
                expected.push_back("Foo Load " + Interfaces());
                break;
            case 'Q':
                expected.push_back("Foo SetEventQueue " + Queue());
                break;
            case 'G':
                expected.push_back("Foo SetGraphicsDevice " + PluginPointerText(&device) + " " +
                                   std::to_string(int(c.renderer)) + " 0");
                break;
            case 'A':
                expected.push_back("device Acquire");
                break;
            case 'R':
                expected.push_back("device Release");
                break;
            case 'I':
                expected.push_back("device InvalidateState");
                break;
            }
        }
        EXPECT_EQ(m_Recorder.Lines(), expected);
    }
}

TEST_F(NativePluginsTest, DeviceEventsReachEveryPluginInLoadOrder)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    // Empty exports no entry points and sits between the other two, so the log also shows that a
    // record with null entries is skipped without stopping the walk to Bar.
    AddPlugin(QUELT_TEST_PLUGIN_EMPTY, "Empty");
    AddPlugin(QUELT_TEST_PLUGIN_BAR, "Bar");
    FindAndLoadNativePlugin("Foo");
    FindAndLoadNativePlugin("Empty");
    FindAndLoadNativePlugin("Bar");
    ASSERT_EQ(GetNativePluginCount(), 3);
    m_Recorder.Clear();
    gDeviceEventCallbacks.clear();
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEventCallback);

    // Only the address of this int matters: it is passed through as the device pointer and
    // compared as text in the log.
    int native = 0;
    const std::string device = PluginPointerText(&native);
    NotifyPluginsGraphicsDeviceEvent(&native, kGfxRendererD3D11, kGfxDeviceEventBeforeReset);
    NotifyPluginsGraphicsDeviceEvent(&native, kGfxRendererD3D11, kGfxDeviceEventAfterReset);
    // Only an initialise event changes the last device type.
    EXPECT_EQ(GetLastPluginDeviceType(), -1);
    NotifyPluginsGraphicsDeviceEvent(&native, kGfxRendererD3D12, kGfxDeviceEventInitialize);
    // 18 is the value of kGfxRendererD3D12, taken from the initialise event just sent. The two
    // reset events before it carried D3D11 and left -1 in place, and the shutdown after it does
    // not change 18 either.
    EXPECT_EQ(GetLastPluginDeviceType(), 18);
    NotifyPluginsGraphicsDeviceEvent(nullptr, kGfxRendererD3D11, kGfxDeviceEventShutdown);
    EXPECT_EQ(GetLastPluginDeviceType(), 18);
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEventCallback);

    // Callbacks get the event kind alone, without device or type: before reset 2, after reset 3,
    // initialise 0, shutdown 1, in the order sent.
    EXPECT_EQ(gDeviceEventCallbacks, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(m_Recorder.Lines(), (Lines{
                                      "Foo SetGraphicsDevice " + device + " 2 2",
                                      "Bar SetGraphicsDevice " + device + " 2 2",
                                      "Foo SetGraphicsDevice " + device + " 2 3",
                                      "Bar SetGraphicsDevice " + device + " 2 3",
                                      "Foo SetGraphicsDevice " + device + " 18 0",
                                      "Bar SetGraphicsDevice " + device + " 18 0",
                                      "Foo SetGraphicsDevice (nil) 2 1",
                                      "Bar SetGraphicsDevice (nil) 2 1",
                                  }));
}

TEST_F(NativePluginsTest, RenderEventsRunBetweenStateResetsAndNeedADevice)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    AddPlugin(QUELT_TEST_PLUGIN_EMPTY, "Empty");
    AddPlugin(QUELT_TEST_PLUGIN_BAR, "Bar");
    FindAndLoadNativePlugin("Foo");
    FindAndLoadNativePlugin("Empty");
    FindAndLoadNativePlugin("Bar");
    m_Recorder.Clear();

    // No device exists, so the event is dropped before any plug-in is called.
    SendRenderEventToPlugins(7);
    EXPECT_TRUE(m_Recorder.Lines().empty());

    RecordingDevice device(kGfxRendererD3D11, false, m_Recorder);
    ScopedDevice scope(&device);
    SendRenderEventToPlugins(7);
    // Each plug-in called has its own pair of state resets, which is why two resets stand together
    // between Foo and Bar. Empty has no render entry and adds nothing, not even resets.
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"device InvalidateState", "Foo RenderEvent 7", "device InvalidateState",
                                         "device InvalidateState", "Bar RenderEvent 7", "device InvalidateState"}));
}

TEST_F(NativePluginsTest, TheDevicesPluginEventReachesTheLoadedPlugins)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    FindAndLoadNativePlugin("Foo");
    CreateNullDevice();
    m_Recorder.Clear();
    // The test sets no plug-in event hook of its own, so the path from the device to the plug-ins
    // must already be connected once the player's device has been created.
    GetGfxDevice().IssuePluginEvent(5);
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo RenderEvent 5"}));
}

TEST_F(NativePluginsTest, AudioEffectDefinitionsByRecordIndex)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    AddPlugin(QUELT_TEST_PLUGIN_EMPTY, "Empty");
    FindAndLoadNativePlugin("Foo");
    FindAndLoadNativePlugin("Empty");
    m_Recorder.Clear();

    void** definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &definitions), 2);
    EXPECT_NE(definitions, nullptr);
    // The logged pointer is the address of the test's variable, so the out argument reaches the
    // plug-in unchanged.
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo GetAudioEffectDefinitions " + PluginPointerText(&definitions)}));
    // Index 1 is Empty, which has a record but no audio entry; 2 is one past the last record, -1
    // is below the range and 1000 far above it. All give 0, and the log size below shows that none
    // of them reached a plug-in.
    for (int index : {1, 2, -1, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(GetPluginAudioEffectDefinitions(index, &definitions), 0);
    }
    EXPECT_EQ(m_Recorder.Lines().size(), 1u);
}

TEST_F(NativePluginsTest, TwoPreloadedPluginsHearOfTheNullDeviceOncePerPreloadedName)
{
    BuildSettings* settings = Make<BuildSettings>();
    ASSERT_NE(settings, nullptr);
    settings->SetPreloadedPlugins({"Foo", "Bar"});
    Object* previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    AddPlugin(QUELT_TEST_PLUGIN_BAR, "Bar");

    LoadPreloadedPlugins();
    // Restored before the first check, so the context does not keep pointing at this test's
    // settings.
    SetManagerInContext(ManagerContext::kBuildSettings, previous);

    EXPECT_EQ(GetNativePluginCount(), 2);
    // An initialise event goes to all plug-ins loaded so far after each name, so earlier plug-ins
    // hear it again. After "Foo" one line is logged; after "Bar" both are told, which gives Foo
    // two events and Bar one. The device is null because none exists yet, and for the same reason
    // registration itself sends no event.
    EXPECT_EQ(m_Recorder.Lines(), (Lines{
                                      "Foo Load " + Interfaces(),
                                      "Foo SetEventQueue " + Queue(),
                                      "Foo SetGraphicsDevice (nil) 4 0",
                                      "Bar Load " + Interfaces(),
                                      "Bar SetEventQueue " + Queue(),
                                      "Foo SetGraphicsDevice (nil) 4 0",
                                      "Bar SetGraphicsDevice (nil) 4 0",
                                  }));
    EXPECT_EQ(GetLastPluginDeviceType(), 4);
}

TEST_F(NativePluginsTest, EightThreadsLoadingOnePluginMakeOneRecordAndOneLoadCall)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    const int kThreads = 8;
    HMODULE modules[kThreads] = {};
    const char* paths[kThreads] = {};
    // Starting gate: each thread takes one off and spins until the count reaches 0, so none calls
    // the loader before all eight are running.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]()
            {
                // All start together, so that they race the search and the table.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                paths[i] = FindAndLoadNativePlugin("Foo", &modules[i]);
            });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(GetNativePluginCount(), 1);
    for (int i = 0; i < kThreads; ++i)
    {
        // Compares addresses: every thread must get the one kept text, whichever of them ran the
        // search.
        EXPECT_EQ(paths[i], paths[0]);
        EXPECT_NE(modules[i], nullptr);
        EXPECT_EQ(modules[i], modules[0]);
    }
    // One load line and one queue line for eight callers: the threads that lose the race must find
    // the record and not run the entry again.
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo Load " + Interfaces(), "Foo SetEventQueue " + Queue()}));
}

// The search finds something in all four cases, so the resolved path comes back, but the module
// stays null and no record is made. A caller therefore cannot tell from the returned path whether
// the library loaded; it has to look at the module.
TEST_F(NativePluginsTest, AFileThatIsNoLibraryIsNotLoaded)
{
    const struct
    {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"text", [](const std::string& path) { std::ofstream(path) << "MZ not really a library"; }},
        {"an empty file", [](const std::string& path) { std::ofstream{path}; }},
        {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0755); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Forgets the answer and any record from the previous case, so that each kind of file is
        // searched and tried anew.
        ReleaseNativePlugins();
        const std::string path = Path("Foo");
        // Clears away what the previous case made under the same path; remove also deletes an
        // empty folder. The first time there is nothing to delete, and the result is not checked.
        remove(path.c_str());
        c.make(path);
        HMODULE module = nullptr;
        EXPECT_EQ(std::string(FindAndLoadNativePlugin("Foo", &module)), path);
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(GetNativePluginCount(), 0);
        EXPECT_TRUE(m_Recorder.Lines().empty());
    }
}

TEST_F(NativePluginsTest, ALibraryWithoutTheEntryPointsIsRecordedAndNeverCalled)
{
    AddPlugin(QUELT_TEST_PLUGIN_EMPTY, "Empty");
    HMODULE module = nullptr;
    FindAndLoadNativePlugin("Empty", &module);
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);

    // Creating the device sends an initialise event, and the next two calls send a reset and a
    // render event. Each has to skip the null entry; calling through it would crash the test.
    CreateNullDevice();
    NotifyPluginsGraphicsDeviceEvent(nullptr, kGfxRendererNull, kGfxDeviceEventAfterReset);
    SendRenderEventToPlugins(3);
    void* definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &definitions), 0);
    // Still null because no plug-in was called to fill it in.
    EXPECT_EQ(definitions, nullptr);
    EXPECT_TRUE(m_Recorder.Lines().empty());
}

TEST_F(NativePluginsTest, LoadNativeLibraryTakesAbsolutePathsWithEitherSeparatorOnly)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    std::string backslashed = Path("Foo");
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    HMODULE module = LoadNativeLibrary(Path("Foo").c_str());
    ASSERT_NE(module, nullptr);
    // The same file by another spelling gives the same handle, so the backslashes were turned into
    // a path to that file.
    EXPECT_EQ(LoadNativeLibrary(backslashed.c_str()), module);

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // From this folder "Plugins/Foo.dll" names a file that exists, so the two null results below
    // come from the path being relative and not from a missing file.
    ASSERT_EQ(chdir(m_Folder.Path().c_str()), 0);
    EXPECT_EQ(LoadNativeLibrary("Plugins/Foo.dll"), nullptr);
    EXPECT_EQ(LoadNativeLibrary("Plugins\\Foo.dll"), nullptr);
    // The working directory belongs to the whole process, so it goes back before the remaining
    // checks.
    EXPECT_EQ(chdir(previous), 0);
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this path cannot be converted for
    // LoadLibraryW.
    EXPECT_EQ(LoadNativeLibrary("/tmp/\xff\xfe.dll"), nullptr);
    EXPECT_EQ(LoadNativeLibrary(""), nullptr);
    EXPECT_EQ(LoadNativeLibrary(nullptr), nullptr);
    // Loading a library is not registering it.
    EXPECT_EQ(GetNativePluginCount(), 0);
    EXPECT_TRUE(m_Recorder.Lines().empty());
}

TEST_F(NativePluginsTest, TheInstalledLoaderIsThisOne)
{
    AddPlugin(QUELT_TEST_PLUGIN_FOO, "Foo");
    // Calls through the loader interface and not the free functions; the record count and the log
    // line show that both work on the same table.
    EXPECT_EQ(std::string(GetNativePluginLoader().FindAndLoadNativePlugin("Foo")), Path("Foo"));
    EXPECT_EQ(GetNativePluginCount(), 1);
    m_Recorder.Clear();
    GetNativePluginLoader().NotifyPluginsGraphicsDeviceEvent(nullptr, kGfxRendererNull, kGfxDeviceEventInitialize);
    EXPECT_EQ(m_Recorder.Lines(), (Lines{"Foo SetGraphicsDevice (nil) 4 0"}));
}
} // namespace

namespace
{
// Written by the thread that runs the device and read by the test thread, without a lock. The test
// reads it only after FinishRendering.
long gDeviceThread = 0;
long ThisThread()
{
    // The kernel's thread number, because the test compares it with the number the plug-in writes
    // into its log.
    return long(syscall(SYS_gettid));
}

// Notes the thread its render events arrive on.
class ThreadNotingDevice : public RecordingGfxDevice
{
public:
    void IssuePluginEvent(int eventID) override
    {
        gDeviceThread = ThisThread();
        RecordingGfxDevice::IssuePluginEvent(eventID);
    }
};

GfxDevice* MakeThreadNotingDevice(const GfxDeviceFactoryRequest&)
{
    return QUELT_NEW(ThreadNotingDevice, kMemGfxDevice)();
}

// Has the signature of a plug-in callback but lies in the test program, so the command buffer must
// refuse it.
void PlayerSideCallback(int) {}

// Fits SendRenderEventToPlugins to the hook's signature; the device argument is not needed.
void RenderEventsToPlugins(GfxDevice&, int eventID)
{
    SendRenderEventToPlugins(eventID);
}

TEST_F(NativePluginsTest, TheInterfacePluginFindsItsInterfaceAndHearsTheDeviceEventsInOrder)
{
    AddPlugin(QUELT_TEST_PLUGIN_INTERFACES, "Interfaces");
    FindAndLoadNativePlugin("Interfaces");
    CreateNullDevice();
    void* device = GetGfxDevice().GetNativeGfxDevice();
    NotifyPluginsGraphicsDeviceEvent(device, kGfxRendererNull, kGfxDeviceEventBeforeReset);
    NotifyPluginsGraphicsDeviceEvent(device, kGfxRendererNull, kGfxDeviceEventAfterReset);
    // Sends the shutdown event, the last one this plug-in logs. The initialise event after it adds
    // no line, yet the renderer in the interface still changes to OpenGL Core, so that value does
    // not depend on a plug-in listening.
    ShutdownGfxDevice();
    // The plug-in let go of its callback at the shutdown.
    NotifyPluginsGraphicsDeviceEvent(nullptr, kGfxRendererOpenGLCore, kGfxDeviceEventInitialize);
    EXPECT_EQ(m_Recorder.Lines(),
              (Lines{"Interface Load graphics found, other low half missing", "Interface Kept player's",
                     "Interface Renderer 4", "Interface DeviceEvent 0 renderer 4", "Interface DeviceEvent 2 renderer 4",
                     "Interface DeviceEvent 3 renderer 4", "Interface DeviceEvent 1 renderer 4"}));
    // An initialise event stores what plug-ins see as the renderer.
    const GraphicsPluginInterface* graphics =
        static_cast<const GraphicsPluginInterface*>(GetPluginInterfaceTable()->GetInterface(
            {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW}));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRenderer(), int(kGfxRendererOpenGLCore));
}

TEST_F(NativePluginsTest, OnlyAPluginsOwnCodeIsCalledBackAndItsRenderEventRunsOnTheDeviceThread)
{
    AddPlugin(QUELT_TEST_PLUGIN_INTERFACES, "Interfaces");
    HMODULE module = nullptr;
    FindAndLoadNativePlugin("Interfaces", &module);
    ASSERT_NE(module, nullptr);
    const RenderPluginCallback callback =
        reinterpret_cast<RenderPluginCallback>(GetProcAddress(module, "InterfacePluginCallback"));
    ASSERT_NE(callback, nullptr);
    EXPECT_TRUE(IsAddressInLoadedNativePlugin(reinterpret_cast<const void*>(callback)));
    // Three addresses outside the plug-in: a function of the test program, one of the C library
    // and null. The C library is a loaded library too, so being inside some loaded module is not
    // enough; it must be one that the loader registered.
    EXPECT_FALSE(IsAddressInLoadedNativePlugin(reinterpret_cast<const void*>(&RenderEventsToPlugins)));
    EXPECT_FALSE(IsAddressInLoadedNativePlugin(reinterpret_cast<const void*>(&usleep)));
    EXPECT_FALSE(IsAddressInLoadedNativePlugin(nullptr));
    RenderingCommandBuffer buffer;
    EXPECT_TRUE(buffer.AddIssuePluginEvent(callback, 9));
    // Refused when it is added, so it never becomes a command. The log size check after execution
    // relies on this: only the plug-in's callback adds a line.
    EXPECT_FALSE(buffer.AddIssuePluginEvent(&PlayerSideCallback, 9)) << "the player's own code";

    // Replaces the factory for the null renderer before the client is created, so that the device
    // behind the client is the one that notes its thread.
    const GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererNull, &MakeThreadNotingDevice);
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererNull, kGfxCreateThreaded);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    SetPluginRenderEventsHook(&RenderEventsToPlugins);
    m_Recorder.Clear();
    gDeviceThread = 0;
    client->IssuePluginEvent(7);
    // The event is only queued by the call above and runs on the device's thread. Without waiting
    // for it here, the thread number could still be 0 when it is read.
    client->FinishRendering();
    const long worker = gDeviceThread;
    buffer.ExecuteCommandBuffer(CreateSharedPassContext());
    SetPluginRenderEventsHook(nullptr);
    // Uninstalls the client before deleting it, so that the global device never points at freed
    // memory. It also leaves no device for TearDown to shut down. The factory and the direct
    // threading mode follow, so later tests create their devices as before.
    SetGfxDevice(nullptr);
    QUELT_DELETE(client, kMemGfxDevice);
    SetGfxDeviceFactory(kGfxRendererNull, previous);
    SetGfxThreadingMode(kGfxThreadingModeDirect);

    EXPECT_NE(worker, 0);
    // A number different from the test's own thread shows that the event really crossed to a
    // worker.
    EXPECT_NE(worker, ThisThread());
    const Lines lines = m_Recorder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Interface RenderEvent 7 thread " + std::to_string(worker));
    // rfind with position 0 can match only at the start, so this is a prefix test. It checks the
    // callback and its event number 9 but leaves the thread number open.
    EXPECT_EQ(lines[1].rfind("Interface Callback 9 thread ", 0), 0u) << lines[1];
}
} // namespace
