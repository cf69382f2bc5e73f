#pragma once
// The immediate-mode GUI module's entry: its interface object, the input and
// repaint functions of the player loop, and one script's OnGUI pass.

class GUIDisplayState;
struct GUIControlIDList;

// The managed steps of one script pass, in order; Run answers false when
// OnGUI threw, EndFromException whether that was a normal exit of the GUI.
class GUIScriptPassBody
{
public:
    virtual ~GUIScriptPassBody() {}
    virtual void Begin() {}
    virtual bool Run() = 0;
    virtual void End() {}
    virtual bool EndFromException() { return false; }
    virtual void LogException() {}
};

// The native frame of a script pass around the body; whether the event ended
// used (false after an error the managed side did not take).
bool RunGUIScriptPass(GUIDisplayState& state, GUIControlIDList* list, GUIScriptPassBody& body);

void SetupIMGUIModule();
void CleanupIMGUIModule();
