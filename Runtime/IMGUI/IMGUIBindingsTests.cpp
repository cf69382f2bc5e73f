// The GUI's script calls as OnGUI code makes them, under the embedded runtime
// with the engine and test assemblies: clip stack and matrix, style fields and
// measuring, the remaining GUIUtility and Event fields, and their bad input.
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/ScriptBindings/MonoBehaviourBindings.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/LogCapture.h"

#include <memory>
#include <utility>
#include <sstream>
#include <string>

namespace imgui_bindings_tests
{
// Counts the draw calls that reach the GUI and draws nothing, so a test can tell from the change
// in a count whether a script's call got as far as drawing.
class CountingDraw final : public GUIDrawOperations
{
public:
    void DrawTexture(const Rectf&, int32_t, const RectOffset&, ColorRGBA32) override { ++textures; }
    void DrawText(const Rectf&, TextMeshGenerator&, Font*) override { ++texts; }
    int textures = 0;
    int texts = 0;
};

// Each test gets its own dispatcher, font and draw operations, put into globals by SetUp and taken
// out by TearDown. Scripts and native checks look at the same state of display 0, so a test can
// set a field natively, call a script and compare what both sides read.
class IMGUIBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // When the base class has skipped the test, m_GUI stays false and TearDown leaves the
        // GUI's globals alone.
        if (::testing::Test::IsSkipped())
            return;
        RegisterIMGUIBindings();
        // The style's and offset's own handles come from the core tables.
        using namespace NativeValueICalls;
        const std::pair<const char*, const void*> core[] = {
            {"QueltEngine.GUIStyle::Init", reinterpret_cast<const void*>(&GUIStyle_Init)},
            {"QueltEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&GUIStyle_Cleanup)},
            {"QueltEngine.RectOffset::Init", reinterpret_cast<const void*>(&RectOffset_Init)},
            {"QueltEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&RectOffset_Cleanup)},
            {"QueltEngine.RectOffset::get_left", reinterpret_cast<const void*>(&RectOffset_get_left)},
            {"QueltEngine.RectOffset::get_right", reinterpret_cast<const void*>(&RectOffset_get_right)},
            {"QueltEngine.RectOffset::get_top", reinterpret_cast<const void*>(&RectOffset_get_top)},
            {"QueltEngine.RectOffset::get_bottom", reinterpret_cast<const void*>(&RectOffset_get_bottom)},
            {"QueltEngine.RectOffset::set_left", reinterpret_cast<const void*>(&RectOffset_set_left)},
            {"QueltEngine.RectOffset::set_right", reinterpret_cast<const void*>(&RectOffset_set_right)},
            {"QueltEngine.RectOffset::set_top", reinterpret_cast<const void*>(&RectOffset_set_top)},
            {"QueltEngine.RectOffset::set_bottom", reinterpret_cast<const void*>(&RectOffset_set_bottom)},
            // Windows take the GUI's skin; without a built-in one it is made in code.
            {"QueltEngine.ScriptableObject::Internal_CreateScriptableObject",
             reinterpret_cast<const void*>(&MonoBehaviourICalls::ScriptableObject_Internal_CreateScriptableObject)},
            {"QueltEngine.ScriptableObject::CreateInstanceFromType",
             reinterpret_cast<const void*>(&MonoBehaviourICalls::ScriptableObject_CreateInstanceFromType)},
        };
        // Registered before the first script call, since Mono looks an internal call up when
        // managed code first reaches it and raises when there is none.
        for (const auto& row : core)
            Scripting::RegisterInternalCall(row.first, row.second);
        m_Saved = GetGUIDispatcher();
        m_Dispatcher = std::make_unique<GUIDispatcher>();
        SetGUIDispatcher(m_Dispatcher.get());
        GUIDisplayState& s = State();
        // The tests start inside a repaint with the mouse at (30, 40), which the clip test finds
        // again at the end of its text. BeginOnGUI opens the first clip record, as
        // RunGUIScriptPass does for a real script.
        InputEvent e;
        e.Init(0);
        e.m_Type = InputEvent::kRepaint;
        e.m_MousePosition[0] = 30;
        e.m_MousePosition[1] = 40;
        s.SetEvent(e);
        s.clip.BeginOnGUI(s.GetEvent());

        // FreeType may already be up from an earlier test in the process, so it is started only
        // when its library is missing.
        if (GetFreeTypeLibrary() == nullptr)
            Font::InitializeClass();
        // Remembers who started the text module, so that TearDown stops it only when this fixture
        // did.
        m_OwnText = GetITextRendering() == nullptr;
        if (m_OwnText)
            SetupTextRenderingModule();
        ClearTextMeshGeneratorCache();
        m_Font = Make<Font>();
        FillMonospaceTestFont(*m_Font);
        SetDefaultGUIFont(m_Font->GetInstanceID());
        SetGUIDrawOperations(&m_Draw);
        m_GUI = true;
    }
    void TearDown() override
    {
        if (m_GUI)
        {
            // The draw operations, the default font and the cached text meshes are let go first,
            // before the text module stops and the base class cleans up.
            SetGUIDrawOperations(nullptr);
            SetDefaultGUIFont(0);
            ClearTextMeshGeneratorCache();
            if (m_OwnText)
                CleanupTextRenderingModule();
            // The earlier dispatcher is put back before the test's own one is freed, so the global
            // does not point at a dead object in between.
            SetGUIDispatcher(m_Saved);
            m_Dispatcher.reset();
        }
        ScriptBehaviourTest::TearDown();
    }
    GUIDisplayState& State() { return m_Dispatcher->GetDisplayState(0); }
    // Runs a method of the test scripts without arguments and returns its string. An exception
    // that gets out of the script fails the test, so the exception texts in the expected strings
    // are ones the scripts caught themselves. A null result becomes a visible "<null>" in the
    // comparison.
    static std::string Call(const char* method)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("IMGUIScripts", method, ScriptingArguments(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // Nine significant digits tell any two different floats apart, so a wrong measure cannot hide
    // behind rounding in the expected text.
    static std::string F(float v)
    {
        std::ostringstream s;
        s.precision(9);
        s << v;
        return s.str();
    }

    std::unique_ptr<GUIDispatcher> m_Dispatcher;
    GUIDispatcher* m_Saved = nullptr;
    // Installed by address in SetUp, so it has to stay where it is until TearDown takes it out.
    CountingDraw m_Draw;
    Font* m_Font = nullptr;
    bool m_OwnText = false;
    bool m_GUI = false;
};

TEST_F(IMGUIBindingsTest, TheClipStackPushesClipsUnclipsAndPopsFromScripts)
{
    // The rectangle (1,2,3,4) inside the group reads (11,22,3,4) on screen: the group's 10 and 20
    // are added to the position and the size stays.
    LogCapture log;
    // A group at (10, 20) of 100 x 50: its point (5, 5) is (15, 25) on screen.
    EXPECT_EQ(Call("ClipStack"), "(10,20,100,50) (10,20,100,50) (0,0,100,50) (15,25) (5,5) (11,22,3,4) (1,2,3,4) "
                                 "(11,21) (1,1) True | (5,5) (30,40)");
    EXPECT_EQ(State().clip.GetCount(), 1u) << "the pop leaves the pass's own record";
    // The message belongs to a pop that the stack refused; the one record still counted is the one
    // SetUp opened.
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
}

TEST_F(IMGUIBindingsTest, GUIMatrixRoundTripsAndASingularMatrixIsIgnored)
{
    // The singular matrix is reported in the log and the script runs on to its end, so both the
    // message and the final matrix can be checked.
    LogCapture log;
    EXPECT_EQ(Call("Matrix"), "2 2 10 (12,2) | 2 1");
    EXPECT_TRUE(log.Contains("the matrix needs to be invertible"));
    EXPECT_FLOAT_EQ(State().clip.GetMatrix().Get(0, 0), 1.0f) << "the script put the identity back";
}

TEST_F(IMGUIBindingsTest, StyleFieldsReadBackAndACopyKeepsThemApart)
{
    // The four offsets all differ (1, 2, 3, 4), so two swapped sides would show in the text.
    EXPECT_EQ(Call("StyleFields"), "[] ImageLeft UpperLeft Overflow 0 Normal False True True False 0 (0,0) | "
                                   "[box] ImageAbove MiddleCenter Clip 14 Bold True False False True 12.5 7 (3,4) "
                                   "RectOffset (l:1 r:2 t:3 b:4) 9 1 1 True");
}

TEST_F(IMGUIBindingsTest, BadStylesAndIndicesRaiseTheirExceptions)
{
    // The indices 4 and -1 lie just outside 0 to 3, and 8 just past 0 to 7, so a range check that
    // is off by one would let one of them through.
    EXPECT_EQ(Call("StyleErrors"), "NullReferenceException: GetRef|"
                                   "ArgumentException: Rect offset index 4 is outside 0 to 3|"
                                   "ArgumentException: Rect offset index -1 is outside 0 to 3|"
                                   "NullReferenceException: GetRef|NullReferenceException: GetRef|"
                                   "ArgumentException: Style state index 8 is outside 0 to 7|"
                                   "NullReferenceException: GetRef");
    // Nine exceptions joined by bars: the script catches each one and goes on to its next call.
    EXPECT_EQ(Call("MeasureErrors"), "NullReferenceException: GetRef|NullReferenceException: GetRef|"
                                     "NullReferenceException: GetRef|NullReferenceException: GetRef|"
                                     "NullReferenceException: GetRef|NullReferenceException: GetRef|"
                                     "NullReferenceException: GetRef|NullReferenceException: GetRef|"
                                     "NullReferenceException: GetRef");
}

// A stale or made-up style pointer from a script raises instead of being
// drawn or measured through; the script goes on with its good styles.
TEST_F(IMGUIBindingsTest, StyleCallsRefuseAPointerThatNamesNoLiveStyle)
{
    const std::string refused = "ArgumentException: The style pointer names no live GUIStyle|";
    std::string expected;
    // Two bad pointers times five calls give ten refusals, which stand in front of the script's
    // closing "True True".
    for (int style = 0; style < 2; ++style)
        for (int call = 0; call < 5; ++call)
            expected += refused;
    // Compared with the count after the script, because the exception text alone would not reveal
    // a draw that happened before the exception.
    const int texts = m_Draw.texts;
    EXPECT_EQ(Call("StaleStyles"), expected + "True True");
    EXPECT_EQ(m_Draw.texts, texts) << "nothing was drawn through a stale style";
}

TEST_F(IMGUIBindingsTest, ScriptMeasuresMatchTheStyleAndDrawingReachesTheDrawOperations)
{
    // The native side measures first, and its results become the text the script has to return.
    // The test so needs no fixed sizes for the font, only agreement between the two sides on the
    // same display state.
    GUIStyle style;
    style.m_Padding = RectOffset{2, 2, 1, 1};
    GUIContent text;
    const std::string hello = "Hello GUI";
    text.text.assign(hello.begin(), hello.end());
    float minimum = 0, maximum = 0;
    style.CalcMinMaxWidth(State(), text, minimum, maximum);
    const Vector2f size = style.CalcSize(State(), text);
    const Rectf r(0, 0, 200, 40);
    // Character 3 is turned into a pixel position and back into an index; getting 3 again shows
    // that the two lookups fit together.
    const Vector2f at3 = style.GetCursorPixelPosition(State(), r, text, 3);
    const int back = style.GetCursorStringIndex(State(), r, text, at3);
    GUIContent longer;
    const std::string twice = "Hello GUI Hello GUI";
    longer.text.assign(twice.begin(), twice.end());
    const Vector2f constrained = style.CalcSize(State(), longer, Vector2f(30, 0));
    const std::string expected = F(style.GetLineHeight()) + " " + F(style.CalcHeight(State(), text, 200)) + " " +
                                 F(minimum) + " " + F(maximum) + " (" + F(size.x) + "," + F(size.y) + ") (" + F(at3.x) +
                                 "," + F(at3.y) + ") " + std::to_string(back) + " True (" + F(constrained.x) + "," +
                                 F(constrained.y) + ") " +
                                 std::to_string(style.GetNumCharactersThatFitWithinWidth(u"Hello GUI", 30)) + " 0";
    ASSERT_GT(style.GetLineHeight(), 0.0f) << "the test font is the default";
    ASSERT_EQ(back, 3);
    // The test font's glyphs are monospaced: 26 points less the padding hold a few.
    const int fit = style.GetNumCharactersThatFitWithinWidth(u"Hello GUI", 30);
    // "Hello GUI" has nine characters. The bounds make sure that a width of 30 cuts the text, as a
    // result of 9 could also come from a call that ignored the width.
    EXPECT_GT(fit, 0);
    EXPECT_LT(fit, 9);
    const int texts = m_Draw.texts;
    EXPECT_EQ(Call("Measures"), expected);
    EXPECT_GT(m_Draw.texts, texts) << "Draw and DrawWithTextSelection drew the text";
}

TEST_F(IMGUIBindingsTest, UtilityFieldsReachTheDisplayStateAndTheInputManager)
{
    InputManager::InitializeClass();
    // The script's text field switch goes to the input manager in the engine's context. The test
    // puts its own manager there and gives the saved one back before destroying its own, so the
    // context does not keep a dead pointer.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
    InputManager* input =
        static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(input, nullptr);
    SetManagerInContext(ManagerContext::kInputManager, input);
    // Starts as false so that the true found at the end must come from the script.
    input->SetTextFieldInput(false);
    State().guiDepth = 2;
    State().pixelsPerPoint = 1.5f;
    const std::string result = Call("UtilityFields");
    // Only the text from the first space on is compared. The 2 and 1.5 in it are the depth and the
    // pixels per point set above.
    EXPECT_EQ(result.substr(result.find(' ')), " True True 2 1.5 ExitGUIException: Exception of type "
                                               "'QueltEngine.ExitGUIException' was thrown. "
                                               "True True True True");
    EXPECT_TRUE(State().mouseUsed);
    EXPECT_TRUE(input->GetTextFieldInput());
    SetManagerInContext(ManagerContext::kInputManager, saved);
    DestroySingleObject(input);
}

TEST_F(IMGUIBindingsTest, EventFieldsCopiesAndCommandNames)
{
    // Two modifiers held together come back as one flags value, which .NET prints as "Shift, Alt".
    EXPECT_EQ(Call("EventFields"),
              "0 None 0 0 0 None 0 [] (0,0) | (3,4) (-1,2) 1 Shift, Alt True 0.5 2 Q A [Copy] [] 3 0 []");
}

TEST_F(IMGUIBindingsTest, EventsShareOnlyRecordsTheEngineMadeAndStillHolds)
{
    const std::string refused = "ArgumentException: The event record is not one the engine made";
    // Three attempts to share a record are refused. Values are read before, between and after
    // them, so a refusal must not spoil the records still held.
    EXPECT_EQ(Call("SharedEvents"), "4 3 | " + refused + "|" + refused + " | True 4 3 | " + refused + " | 4");
}

TEST_F(IMGUIBindingsTest, ANamedControlTakesTheFocusAndAnUnknownNameClearsIt)
{
    GUIWindowList list;
    // Starts at 3 so that the -1 at the end shows a change.
    list.focusedWindowID = 3;
    State().windowList = &list;
    // Controls are named while a script's pass runs.
    GUIControlIDList ids;
    // The pass is given the address of the local ID list, so EndScriptPass has to come before the
    // list goes out of scope.
    State().BeginScriptPass(&ids);
    EXPECT_EQ(Call("NamedFocus"), "True [field] 0 []");
    State().EndScriptPass();
    EXPECT_EQ(list.focusedWindowID, -1) << "an unknown name clears the window focus too";
    // The display state outlives this test's body, so its pointer to the local window list is
    // cleared first.
    State().windowList = nullptr;
}

TEST_F(IMGUIBindingsTest, WindowPassesFromScriptsDropUndeclaredWindowsButKeepTheModalOne)
{
    GUIWindowList list;
    for (int id : {1, 2})
    {
        GUIWindow* w = new GUIWindow();
        w->id = id;
        w->rect = Rectf(10.0f * id, 5, 50, 40);
        list.windows.push_back(w);
    }
    // The modal window is held apart from the other windows, so emptying the list of windows 1 and
    // 2 need not touch it.
    list.modalWindow = new GUIWindow();
    list.modalWindow->id = 9;
    list.focusedWindowID = 2;
    State().windowList = &list;
    // Undeclared windows are dropped in a layout pass. SetUp made the event a repaint, so its type
    // is changed for the call and put back afterwards.
    State().GetEvent().m_Type = InputEvent::kLayout;
    EXPECT_EQ(Call("WindowPasses"), "ok");
    EXPECT_TRUE(list.windows.empty()) << "no window was declared in this layout pass";
    ASSERT_NE(list.modalWindow, nullptr) << "scripts' passes leave the modal window alone";
    EXPECT_EQ(list.modalWindow->id, 9);
    EXPECT_EQ(list.focusedWindowID, -1) << "the focused window is gone";
    State().GetEvent().m_Type = InputEvent::kRepaint;
    State().windowList = nullptr;
}

TEST_F(IMGUIBindingsTest, PopEventTakesTheOldestAndLeavesTheEventOnAnEmptyQueue)
{
    InputEventQueue& queue = GetInputEventQueue();
    // The queue is global: events left by other code are cleared first, and this test's leftovers
    // at the end.
    queue.Clear();
    InputEvent down;
    down.Init(0);
    down.m_Type = InputEvent::kMouseDown;
    down.m_Button = 1;
    down.m_MousePosition[0] = 7;
    down.m_MousePosition[1] = 8;
    queue.QueueEvent(down);
    InputEvent key;
    key.Init(0);
    key.m_Type = InputEvent::kKeyDown;
    queue.QueueEvent(key);
    // The parts start with 2, 1 and 0 as the queue shrinks. The mouse event comes out before the
    // key event queued after it, and the pop from the empty queue answers False.
    EXPECT_EQ(Call("PopEvents"), "2 True 1 MouseDown | 1 True 0 KeyDown (0,0) | 0 False 0");
    queue.Clear();
}

TEST_F(IMGUIBindingsTest, ColoursAndTooltipsReachTheDisplayState)
{
    EXPECT_EQ(Call("GUIState"), "[] True 0.75 0.5 [tip] 0");
    EXPECT_FLOAT_EQ(State().backgroundColor.g, 0.5f);
    // The tooltip comes as a pointer that can be null, so it is checked before the text is read.
    ASSERT_NE(State().GetKeyboardTooltip(), nullptr);
    EXPECT_EQ(*State().GetKeyboardTooltip(), u"tip");
}
TEST_F(IMGUIBindingsTest, WindowCallsMoveReorderAndFocusTheStatesWindows)
{
    GUIWindowList list;
    for (int id : {1, 2})
    {
        GUIWindow* w = new GUIWindow();
        w->id = id;
        // Both depths start at 0, so the later -1 and 1 show the reordering: the smaller depth is
        // nearer the front.
        w->depth = 0;
        w->rect = Rectf(10.0f * id, 5, 50, 40);
        list.windows.push_back(w);
    }
    State().windowList = &list;
    // The last rectangle is the box around both windows after window 2 went to (200,10,20,30). It
    // runs from x 10 to 220 and from y 5 to 45, which gives (10,5,210,40).
    EXPECT_EQ(Call("Windows"), "(10,5,50,40) (0,0,0,0) (200,10,20,30) (10,5,210,40)");
    EXPECT_TRUE(list.windows[1]->moved);
    EXPECT_EQ(list.windows[1]->depth, -1) << "to the front";
    EXPECT_EQ(list.windows[0]->depth, 1) << "to the back";
    EXPECT_EQ(list.focusedWindowID, 2);
    EXPECT_EQ(Call("Unfocus"), "False True 0");
    EXPECT_EQ(list.focusedWindowID, -1);
    State().windowList = nullptr;
}

TEST_F(IMGUIBindingsTest, StyleFontsAndTheDefaultFontFromScripts)
{
    // Invoked directly because Call() passes no arguments, and this script needs the managed
    // wrapper of the test font.
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(m_Font));
    MonoException* exception = nullptr;
    MonoObject* result = CallTestMethod("IMGUIScripts", "StyleFont", arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(result != nullptr ? TestString(result) : std::string(), "True True True True");
    EXPECT_EQ(GetDefaultGUIFont(), nullptr) << "a null default font clears it";
}

TEST_F(IMGUIBindingsTest, APrefixLabelDrawsItsOwnContentAndANullStyleRaises)
{
    const int texts = m_Draw.texts;
    EXPECT_EQ(Call("PrefixLabel"), "NullReferenceException: GetRef");
    // Exactly one more text: the good label was drawn, and the null style raised before it could
    // add a second.
    EXPECT_EQ(m_Draw.texts, texts + 1);
}
TEST_F(IMGUIBindingsTest, AModalWindowFromAScriptTakesTheFocusAndASecondOneIsRefused)
{
    // These hooks are global, so they are set to null again at the end of the test.
    InstallIMGUIWindowCalls();
    {
        // The inner scope ends the window list while the hooks are still installed; they are taken
        // out only after it.
        GUIWindowList list;
        GUIWindow* plain = new GUIWindow();
        plain->id = 1;
        list.windows.push_back(plain);
        State().windowList = &list;
        LogCapture log;
        EXPECT_EQ(Call("Modal"), "False (1,2,30,40) True ");
        ASSERT_NE(list.modalWindow, nullptr);
        EXPECT_EQ(list.modalWindow->id, 5);
        EXPECT_TRUE(list.modalWindow->forceRect);
        EXPECT_TRUE(log.Contains("You cannot show two modal windows at once"));
        EXPECT_EQ(list.focusedWindowID, -1) << "while a modal window shows, others cannot take the focus";
        State().windowList = nullptr;
    }
    SetGUIWindowFunctionCall(nullptr);
    SetGUIHandleRelease(nullptr);
}

TEST_F(IMGUIBindingsTest, AScriptMakesTheClipTextureAndSeesNoMaterialsWithoutBuiltInShaders)
{
    EXPECT_EQ(Call("ClipTexture"), "True True");
    // Asked for natively after the script's call, so the name check applies to the texture that
    // the engine itself holds.
    ASSERT_NE(GetGUIClipTexture(), nullptr);
    EXPECT_EQ(GetGUIClipTexture()->GetName(), std::string("QueltGUIClip"));
}

} // namespace imgui_bindings_tests

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name, hence the C linkage outside the namespace.
    // The line hides leaks whose allocation stack goes through Mono's library; other leaks are
    // still reported.
    return "leak:libmonosgen-2.0.so\n";
}
