#pragma once
// The once-per-process chance to attach a debugger before the engine starts,
// asked for by the environment variable "QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER".
// Main thread, during start-up.

// A modal box with one OK button; returns when it is closed.
typedef void AttachDebuggerMessageBoxFunction(const char* text, const char* caption);

class DebuggerPrompt
{
public:
    explicit DebuggerPrompt(AttachDebuggerMessageBoxFunction* messageBox) : m_MessageBox(messageBox) {}

    // Shows the box when the variable exists (any value, empty too); later
    // calls do nothing.
    void ShowOnce();

private:
    AttachDebuggerMessageBoxFunction* m_MessageBox;
    bool m_Asked = false;
};

// The process's prompt, called by the engine start-up and by the scripting
// runtime's start-up; shown at most once between them.
void ShowAttachDebuggerPrompt();

// The platform's box: the text on the console, waiting for Enter when a
// terminal is attached.
void ShowConsoleMessageBox(const char* text, const char* caption);
