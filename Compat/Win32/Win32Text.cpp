/*
 * Formats messages and splits or joins command lines in UTF-16. FormatMessageW either looks up a
 * fixed English text or expands a caller's template; expansion first parses the whole template,
 * then reads the arguments in numeric order, then builds the result. The program's arguments are
 * stored once by SetCommandLineFromArguments, which also joins them into a quoted line that
 * CommandLineToArgvW can split again. Results handed to callers come from malloc and are released
 * with LocalFree, except the stored command line and argument array.
 */
#include "Compat/Win32/Win32Text.h"

#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstdarg>
#include <cstdio>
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
// Searched from top to bottom by code. A code that is not listed makes FormatMessageW fail rather
// than return a substitute text.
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
// Borrowed, not copied: the array given to SetCommandLineFromArguments must outlive every use.
const char* const* gArgv = nullptr;

std::u16string ToWide(const char* text)
{
    // One unit per byte is always enough: UTF-8 sequences of one to three bytes give one UTF-16
    // unit and four bytes give two. A failed conversion yields an empty string.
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
    // Backslashes alone need no quoting, as they are literal unless a quote follows. An empty
    // argument does need quotes, or it would vanish when the line is split.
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
        // Backslashes before a quote are doubled and one more escapes the quote, so one backslash
        // and a quote become three backslashes and a quote. Before any other character they stay
        // as they are.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}
// How one numbered insert is to be printed. For "%1!08x!" spec is "08" and conversion is 'x'; a
// bare "%1" keeps the defaults.
struct Insert
{
    std::string spec; // printf flags, width and precision
    char conversion = 's';
    bool used = false;
};

// Checks every insert in the template and records its format under its number. False means a
// malformed insert. The array has 100 places because numbers have at most two digits, 1 to 99.
bool ParseInserts(const char16_t* text, Insert (&inserts)[100], int& highest)
{
    highest = 0;
    for (const char16_t* p = text; *p; ++p)
    {
        if (*p != u'%' || p[1] < u'1' || p[1] > u'9')
        {
            // Steps over the escaped character, so that in "%%1" the second percent sign does not
            // start an insert.
            if (*p == u'%' && p[1] != 0)
                ++p;
            continue;
        }
        int number = int(*++p - u'0');
        if (p[1] >= u'0' && p[1] <= u'9')
            number = number * 10 + int(*++p - u'0');
        // A third digit is refused: "%12" is insert 12, but "%123" is an error.
        if (p[1] >= u'0' && p[1] <= u'9')
            return false;
        Insert insert;
        if (p[1] == u'!')
        {
            const char16_t* end = p + 2;
            while (*end && *end != u'!')
                ++end;
            if (*end != u'!' || end == p + 2)
                return false;
            std::string spec;
            for (const char16_t* q = p + 2; q < end - 1; ++q)
            {
                // The range test is needed beside strchr: 0x100 cut to a char is 0, which strchr
                // would find as the end of its list. Leaving out '*' and length letters means that
                // an insert takes exactly one argument.
                if (!std::strchr("-+ #0123456789.", char(*q)) || *q > 0x7F)
                    return false;
                spec.push_back(char(*q));
            }
            const char16_t conversion = end[-1];
            if (conversion > 0x7F || !std::strchr("sScdiuxXo", char(conversion)))
                return false;
            insert.spec = spec;
            insert.conversion = char(conversion);
            // Leaves p on the closing mark, which the loop then steps past.
            p = end;
        }
        if (highest < number)
            highest = number;
        // The first use of a number fixes its format; in "%1!d! %1!x!" both places show the
        // decimal text.
        if (!inserts[number].used)
        {
            inserts[number] = insert;
            inserts[number].used = true;
        }
    }
    return true;
}

// Takes the list by reference, so each call moves it on by one argument. The calls must therefore
// come in numeric order.
std::u16string FormatInsert(const Insert& insert, va_list& args)
{
    char buffer[128];
    const std::string format = "%" + insert.spec;
    switch (insert.conversion)
    {
    // Lower-case s takes UTF-16 text and upper-case S takes char text; null counts as empty for
    // both. Text with a width or precision goes through UTF-8, because the C library's wide
    // strings use 32-bit units on Linux.
    case 's':
    case 'S':
    {
        QueltStr narrow;
        if (insert.conversion == 's')
        {
            const char16_t* text = va_arg(args, const char16_t*);
            if (text == nullptr)
                text = u"";
            size_t length = 0;
            while (text[length])
                ++length;
            if (insert.spec.empty())
                return std::u16string(text, length);
            ConvertUTF16StringToUTF8(text, length, narrow);
        }
        else
        {
            const char* text = va_arg(args, const char*);
            narrow = text ? text : "";
        }
        const std::string spec = format + "s";
        // The first call only measures. The buffer gets one extra byte for the terminator, which
        // the resize then drops.
        const int needed = std::snprintf(nullptr, 0, spec.c_str(), narrow.c_str());
        if (needed <= 0)
            return std::u16string();
        std::string out(size_t(needed) + 1, '\0');
        std::snprintf(out.data(), out.size(), spec.c_str(), narrow.c_str());
        out.resize(size_t(needed));
        return ToWide(out.c_str());
    }
    case 'c':
    {
        // A 16-bit character is promoted to int when passed through a variable argument list, so
        // it has to be read as one.
        const char16_t c = char16_t(va_arg(args, int));
        return std::u16string(1, c);
    }
    default:
    {
        const std::string spec = format + insert.conversion;
        // Handles the integer conversions. They share 32 bits, and the conversion letter decides
        // how they are shown: 4294967295 prints as -1 with 'd'.
        const unsigned value = va_arg(args, unsigned);
        std::snprintf(buffer, sizeof(buffer), spec.c_str(), value);
        return ToWide(buffer);
    }
    }
}

// buffer is really the address of the caller's pointer, as FORMAT_MESSAGE_ALLOCATE_BUFFER has it.
// The copy belongs to the caller, and the returned length leaves out the terminator.
DWORD CopyToLocalBuffer(const std::u16string& out, LPWSTR buffer)
{
    char16_t* copy = static_cast<char16_t*>(std::malloc((out.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::memcpy(copy, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    *reinterpret_cast<char16_t**>(buffer) = copy;
    return DWORD(out.size());
}

DWORD FormatFromString(const char16_t* text, LPWSTR buffer, bool ignoreInserts, va_list* arguments)
{
    if (text == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With inserts ignored the text is copied untouched, so escapes such as "%n" stay in it too.
    if (ignoreInserts)
        return CopyToLocalBuffer(text, buffer);
    Insert inserts[100];
    int highest = 0;
    // A template without inserts is fine with null arguments; one with inserts is not.
    if (!ParseInserts(text, inserts, highest) || (highest > 0 && arguments == nullptr))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The values come one after the other; each is read as its first use says.
    std::u16string values[100];
    if (highest > 0)
    {
        va_list args;
        // Reading a copy leaves the caller's own list where it was.
        va_copy(args, *arguments);
        // For "%3 %1" this reads argument 1, skips argument 2 as a pointer-sized value and reads
        // argument 3. Stopping at the highest number keeps it from reading past what the template
        // uses.
        for (int number = 1; number <= highest; ++number)
        {
            // A value no insert names still takes its place in the list.
            if (inserts[number].used)
                values[number] = FormatInsert(inserts[number], args);
            else
                (void)va_arg(args, void*);
        }
        va_end(args);
    }
    // Second pass. It searches for closing marks without looking for the end of the text, which
    // relies on ParseInserts having accepted the same template.
    std::u16string out;
    for (const char16_t* p = text; *p; ++p)
    {
        if (*p != u'%')
        {
            out += *p;
            continue;
        }
        const char16_t next = p[1];
        // A lone percent sign at the very end is dropped.
        if (next == 0)
            break;
        ++p;
        if (next >= u'1' && next <= u'9')
        {
            int number = int(next - u'0');
            if (p[1] >= u'0' && p[1] <= u'9')
                number = number * 10 + int(*++p - u'0');
            if (p[1] == u'!')
            {
                ++p;
                while (*p != u'!')
                    ++p;
                ++p;
                while (*p != u'!')
                    ++p;
            }
            // Inserted text is not scanned again, so percent signs inside a value come out as they
            // are.
            out += values[number];
        }
        else if (next == u'0')
            break;
        else if (next == u'n')
            out += u"\r\n";
        else if (next == u'r')
            out += u'\r';
        else if (next == u't')
            out += u'\t';
        else
            out += next;
    }
    return CopyToLocalBuffer(out, buffer);
}
} // namespace

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD, LPWSTR buffer, DWORD, void* arguments)
{
    // A template takes precedence when both source flags are set. arguments must point to a
    // va_list, not to an array of values.
    if ((flags & FORMAT_MESSAGE_FROM_STRING) && (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && buffer != nullptr)
        return FormatFromString(static_cast<const char16_t*>(source), buffer,
                                (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, static_cast<va_list*>(arguments));
    // Only the allocating form is supported, which is why the size parameter has no name.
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

// Frees what FormatMessageW and CommandLineToArgvW return. Null is allowed, and the null result is
// the Win32 sign of success.
void* LocalFree(void* memory)
{
    std::free(memory);
    return nullptr;
}

void SetCommandLineFromArguments(int argc, const char* const* argv)
{
    gArgc = argc;
    gArgv = argv;
    // Rebuilding the line may move its storage, so pointers from an earlier GetCommandLineW must
    // not be used afterwards. The arguments app and "a b" give the line app "a b".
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
    // Points into the stored string, so the caller must not free it; it is empty until the
    // arguments have been set.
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
        // Blanks end an argument only outside quotes. Backslashes are counted rather than copied,
        // because their meaning depends on whether a quote follows.
        for (; *p && (quoted || (*p != u' ' && *p != u'\t')); ++p)
        {
            if (*p == u'\\')
            {
                ++backslashes;
                continue;
            }
            if (*p == u'"')
            {
                // Each pair gives one backslash. An odd one left over makes the quote literal;
                // with an even count the quote opens or closes a quoted part and is not copied.
                // Three backslashes and a quote thus give one backslash and a quote.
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
        // Backslashes at the end of an argument have no quote after them and are literal.
        argument.append(backslashes, u'\\');
        arguments.push_back(argument);
    }
    // One block: the pointer table, then the texts.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const std::u16string& a : arguments)
        bytes += (a.size() + 1) * sizeof(char16_t);
    // With 8-byte pointers, the arguments a and bc take 24 bytes for the table and 10 for the
    // texts. A single LocalFree releases it all.
    LPWSTR* table = static_cast<LPWSTR*>(std::malloc(bytes));
    if (table == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The texts follow the table because pointers need the stricter alignment, which the start of
    // the block provides.
    char16_t* text = reinterpret_cast<char16_t*>(table + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        table[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(char16_t));
        text += arguments[i].size() + 1;
    }
    // Ends the table as argv ends. A line of blanks gives a count of 0 and this entry alone.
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
