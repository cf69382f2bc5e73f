/*
 * Gives each test its own installed dispatcher and routes the dispatcher's script operations to
 * fake scripts. The operations are plain functions that know only a list node, so they find the
 * running fixture through a static pointer and the script through a map keyed by the node's
 * address. Each call is logged with the event type it saw, which lets a test check the order of
 * passes.
 */
#pragma once
// Tests of the GUI: a dispatcher of its own with fake scripts whose OnGUI is
// C++ code, and helpers that make events.

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The node's address is the script's identity in the fixture's map, so a script must not move once
// it is added.
struct FakeGUIScript
{
    std::string name;
    ListNode<MonoBehaviour> node;
    GUIControlIDList ids;
    bool usesLayout = true;
    // One bit per display, so 1 means display 0 alone and 3 means displays 0 and 1.
    int mask = 1;
    // Depth the script sets in its pass.
    int depth = 1;
    std::function<void(GUIDisplayState&)> onGUI;
};

inline InputEvent MakeGUIEvent(int64_t type, float x = 0, float y = 0, int display = 0)
{
    InputEvent e;
    // Init comes first so that the fields not set below have defined values.
    e.Init(display);
    e.m_Type = type;
    e.m_MousePosition[0] = x;
    e.m_MousePosition[1] = y;
    return e;
}

class GUIDispatcherTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGUIDispatcher();
        m_Dispatcher = std::make_unique<GUIDispatcher>();
        SetGUIDispatcher(m_Dispatcher.get());
        sCurrent = this;
        m_Dispatcher->SetScriptOperations(GUIScriptOperations{&DoGUI, &IDs, &UsesLayout, &Mask});
    }
    // The saved dispatcher is installed again before this one is destroyed, so the global pointer
    // never dangles. The scripts are members and outlive the dispatcher that lists their nodes.
    void TearDown() override
    {
        SetGUIDispatcher(m_Saved);
        m_Dispatcher.reset();
        sCurrent = nullptr;
    }
    FakeGUIScript& AddScript(const std::string& name, std::function<void(GUIDisplayState&)> onGUI)
    {
        // Held by pointer so that growing the vector moves no script: the returned reference and
        // the node's address stay valid.
        m_Scripts.push_back(std::make_unique<FakeGUIScript>());
        FakeGUIScript& s = *m_Scripts.back();
        s.name = name;
        s.onGUI = std::move(onGUI);
        m_ByNode[&s.node] = &s;
        m_Dispatcher->AddGUIScript(s.node);
        return s;
    }
    GUIDisplayState& State(int display = 0) { return m_Dispatcher->GetDisplayState(display); }
    // The event as the dispatcher leaves it.
    int64_t Send(InputEvent e, bool process = true)
    {
        m_Dispatcher->DoGUIEvent(e, process);
        return e.m_Type;
    }

    std::unique_ptr<GUIDispatcher> m_Dispatcher;
    std::vector<std::unique_ptr<FakeGUIScript>> m_Scripts;
    std::map<const ListElement*, FakeGUIScript*> m_ByNode;
    std::vector<std::string> m_Log;

private:
    class Body final : public GUIScriptPassBody
    {
    public:
        Body(FakeGUIScript& s, GUIDisplayState& state) : m_Script(s), m_State(state) {}
        bool Run() override
        {
            if (m_Script.onGUI)
                m_Script.onGUI(m_State);
            // Set after the script's code has run, so a depth changed inside onGUI counts in the
            // same pass.
            m_State.depth = m_Script.depth;
            return true;
        }

    private:
        FakeGUIScript& m_Script;
        GUIDisplayState& m_State;
    };
    static FakeGUIScript& Of(ListNode<MonoBehaviour>& node) { return *sCurrent->m_ByNode.at(&node); }
    // Logs before the pass runs, so the type is the one the script received. A script without
    // layout shows as "name:type/direct", and one with layout has a separate entry for the layout
    // pass.
    static bool DoGUI(ListNode<MonoBehaviour>& node, int layoutFlag, int, int display)
    {
        FakeGUIScript& s = Of(node);
        GUIDisplayState& state = GetGUIDisplayState(display);
        sCurrent->m_Log.push_back(s.name + ":" + std::to_string(state.GetEvent().m_Type) +
                                  (layoutFlag ? "" : "/direct"));
        Body body(s, state);
        return RunGUIScriptPass(state, &s.ids, body);
    }
    static GUIControlIDList* IDs(ListNode<MonoBehaviour>& node) { return &Of(node).ids; }
    static bool UsesLayout(ListNode<MonoBehaviour>& node) { return Of(node).usesLayout; }
    static int Mask(ListNode<MonoBehaviour>& node) { return Of(node).mask; }

    GUIDispatcher* m_Saved = nullptr;
    static inline GUIDispatcherTestBase* sCurrent = nullptr;
};
