#include "Compat/Win32/Win32Text.h"

#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct SystemText
{
    DWORD code;
    const char* text;
};
const SystemText kSystemTexts[] = {
    {0, "The operation completed successfully.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {1400, "Invalid window handle.\r\n"},
    {1410, "Class already exists.\r\n"},
    {1411, "Class does not exist.\r\n"},
    {1412, "Class still has open windows.\r\n"},
    {1413, "Invalid index.\r\n"},
    {1460, "This operation returned because the timeout period expired.\r\n"},
};

std::u16string gCommandLine;
int gArgc = 0;
const char* const* gArgv = nullptr;

std::u16string ToWide(const char* text)
{
    std::u16string out(std::strlen(text) + 1, u'\0');
    size_t units = out.size();
    if (!ConvertUTF8ToUTF16Buffer(text, std::strlen(text), out.data(), &units))
        units = 0;
    out.resize(units);
    return out;
}

// The quoting CommandLineToArgvW undoes.
std::u16string Quote(const std::u16string& argument)
{
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
        return argument;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument)
    {
        if (c == u'\\')
        {
            ++backslashes;
            continue;
        }
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}
} // namespace

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD, void*)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const SystemText& entry : kSystemTexts)
    {
        if (entry.code != messageId)
            continue;
        const std::u16string text = ToWide(entry.text);
        char16_t* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        if (out == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        *reinterpret_cast<char16_t**>(buffer) = out;
        return DWORD(text.size());
    }
    SetLastError(317); // ERROR_MR_MID_NOT_FOUND
    return 0;
}

void* LocalFree(void* memory)
{
    std::free(memory);
    return nullptr;
}

void SetCommandLineFromArguments(int argc, const char* const* argv)
{
    gArgc = argc;
    gArgv = argv;
    gCommandLine.clear();
    for (int i = 0; i < argc; ++i)
    {
        if (i)
            gCommandLine += u' ';
        gCommandLine += Quote(ToWide(argv[i] ? argv[i] : ""));
    }
}

LPWSTR GetCommandLineW()
{
    return gCommandLine.data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count)
{
    if (commandLine == nullptr || count == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> arguments;
    const char16_t* p = commandLine;
    while (*p)
    {
        while (*p == u' ' || *p == u'\t')
            ++p;
        if (!*p)
            break;
        std::u16string argument;
        bool quoted = false;
        size_t backslashes = 0;
        for (; *p && (quoted || (*p != u' ' && *p != u'\t')); ++p)
        {
            if (*p == u'\\')
            {
                ++backslashes;
                continue;
            }
            if (*p == u'"')
            {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2)
                    argument += u'"';
                else
                    quoted = !quoted;
                backslashes = 0;
                continue;
            }
            argument.append(backslashes, u'\\');
            backslashes = 0;
            argument += *p;
        }
        argument.append(backslashes, u'\\');
        arguments.push_back(argument);
    }
    // One block: the pointer table, then the texts.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const std::u16string& a : arguments)
        bytes += (a.size() + 1) * sizeof(char16_t);
    LPWSTR* table = static_cast<LPWSTR*>(std::malloc(bytes));
    if (table == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    char16_t* text = reinterpret_cast<char16_t*>(table + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        table[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(char16_t));
        text += arguments[i].size() + 1;
    }
    table[arguments.size()] = nullptr;
    *count = int(arguments.size());
    return table;
}

int GetProcessArgumentCount()
{
    return gArgc;
}

const char* const* GetProcessArguments()
{
    return gArgv;
}
