#include "Runtime/Objects/DebuggerPrompt.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void DebuggerPrompt::ShowOnce()
{
    if (m_Asked)
        return;
    m_Asked = true;
    if (std::getenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr)
        m_MessageBox("You can attach a debugger now if you want", "Debug");
}

// Windows shows MessageBox(NULL, text, caption, MB_OK) and blocks until OK.
// Here the console carries the text and Enter stands for OK; without a
// terminal nobody could answer, so the prompt does not wait.
void ShowConsoleMessageBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (isatty(STDIN_FILENO))
    {
        int c;
        do
            c = std::getchar();
        while (c != '\n' && c != EOF);
    }
}

void ShowAttachDebuggerPrompt()
{
    static DebuggerPrompt prompt(ShowConsoleMessageBox);
    prompt.ShowOnce();
}
