#pragma once
// The internal calls of the managed immediate-mode GUI classes.

struct IMGUIInternalCallRow
{
    const char* name;
    const void* function;
};

// Ends with a null row.
const IMGUIInternalCallRow* GetIMGUIInternalCalls();
void RegisterIMGUIBindings();
// Window functions run through the managed GUI.CallWindowDelegate.
void InstallIMGUIWindowCalls();
// Makes the display's managed event current before a dispatch, when the
// managed GUI classes are there.
void MakeMasterEventCurrent(int display);
