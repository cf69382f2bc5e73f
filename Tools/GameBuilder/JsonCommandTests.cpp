// The builder program's "json FILE" command over RFC 8259 texts: every text
// whose root is an object comes back indented by the engine's writer,
// every malformed text is refused with the reader's message and its byte
// offset, and paths that are no regular file get their own messages.

#include "Tools/GameBuilder/JsonCommand.h"

#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/CommandRunForTests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Calls the command inside the test process, with streams whose text is handed back beside the
// exit code. The path is passed on as it is, so it may name a FIFO, a folder or nothing at all.
CommandRun RunJsonCommandOnPath(const std::string& path)
{
    return CaptureCommandRun([&](FILE* out, FILE* err) { return RunJsonCommand(path.c_str(), out, err); });
}

// GoogleTest constructs a new fixture for each test, so m_Folder is shared by the runs within one
// test but not between tests.
class JsonCommandTest : public ::testing::Test
{
protected:
    // Each call writes to the same name, so a loop over cases keeps reusing one file and the
    // messages always quote the same path. The text must be on disk before the command runs, since
    // the command takes only a path.
    CommandRun RunOnText(const std::string& text)
    {
        const std::string path = m_Folder / "text.json";
        TestFolder::WriteText(path, text);
        return RunJsonCommandOnPath(path);
    }

    TestFolder m_Folder;
};

// An object holding depth - 1 nested containers around a number.
std::string NestedJsonText(int depth, const char* open, const char* close)
{
    // The outer object is the first level, which is why both loops start at 1. A depth of 3 with
    // "[" and "]" gives {"a":[[0]]}; with {"b": and } it gives {"a":{"b":{"b":0}}}. The opening
    // and closing strings have to match, as nothing here checks them.
    std::string text = "{\"a\":";
    for (int i = 1; i < depth; ++i)
        text += open;
    text += "0";
    for (int i = 1; i < depth; ++i)
        text += close;
    return text + "}";
}

std::string LongJsonArray(int count)
{
    // The first element is written without a comma, so a count of 3 gives {"a":[0,1,2]}. A count
    // below 1 still gives the one element 0.
    std::string text = "{\"a\":[0";
    for (int i = 1; i < count; ++i)
        text += "," + std::to_string(i);
    return text + "]}";
}

// One text that must be accepted. The label identifies it in failure messages, where the text
// itself could be far too long.
struct AcceptedJsonCase
{
    const char* what;
    // An owning string, because some of the texts are computed by the helpers above and have to
    // outlive the call that made them.
    std::string text;
    // The indented text written back, without its final line break; null
    // when only acceptance is checked.
    const char* written;
};

TEST_F(JsonCommandTest, EveryTextWhoseRootIsAnObjectIsWrittenBackIndented)
{
    const AcceptedJsonCase cases[] = {
        {"empty object", "{}", "{}"},
        {"white space around and inside", " \t\r\n{ \n\t} \r\n", "{}"},
        {"the indented sample", R"({"a":1,"v":{"x":1.0},"e":[]})",
         "{\n    \"a\": 1,\n    \"v\": {\n        \"x\": 1.0\n    },\n    \"e\": []\n}"},
        {"white space between every token", "{ \"a\" : [ 1 , { } , [ ] ] , \"b\" : null }",
         "{\n    \"a\": [\n        1,\n        {},\n        []\n    ],\n    \"b\": null\n}"},
        {"literals", R"({"n":null,"t":true,"f":false})", "{\n    \"n\": null,\n    \"t\": true,\n    \"f\": false\n}"},
        {"integers of every kind",
         R"({"a":0,"b":-2147483648,"c":4294967295,"d":-9223372036854775808,"e":18446744073709551615})",
         "{\n    \"a\": 0,\n    \"b\": -2147483648,\n    \"c\": 4294967295,\n    \"d\": -9223372036854775808,\n"
         "    \"e\": 18446744073709551615\n}"},
        {"fractions and exponents", R"({"a":0.5,"b":1E+2,"c":1e-2,"d":-1.25e-3,"e":1e21,"f":2.5E-7,"g":1e308})",
         "{\n    \"a\": 0.5,\n    \"b\": 100.0,\n    \"c\": 0.01,\n    \"d\": -0.00125,\n    \"e\": 1e21,\n"
         "    \"f\": 2.5e-7,\n    \"g\": 1e308\n}"},
        {"negative zero", R"({"a":-0.0,"b":-0})", "{\n    \"a\": 0.0,\n    \"b\": 0\n}"},
        // Read at normal precision, which may miss the nearest double by one unit.
        {"an integer beyond 64 bits", R"({"a":123456789012345678901234567890})",
         "{\n    \"a\": 1.2345678901234566e29\n}"},
        {"escapes", R"({"s":"\"\\\/\b\f\n\r\t\u0041\u0001\u001F"})",
         "{\n    \"s\": \"\\\"\\\\/\\b\\f\\n\\r\\tA\\u0001\\u001F\"\n}"},
        {"escaped and raw characters beyond ASCII",
         "{\"\\u00e9\":\"\\uD83D\\uDE00\",\"\xC3\xA9\":\"\xF0\x9F\x98\x80\"}",
         "{\n    \"\xC3\xA9\": \"\xF0\x9F\x98\x80\",\n    \"\xC3\xA9\": \"\xF0\x9F\x98\x80\"\n}"},
        {"three- and four-byte characters up to U+10FFFF", "{\"a\":\"\xE2\x82\xAC\xF4\x8F\xBF\xBF\"}",
         "{\n    \"a\": \"\xE2\x82\xAC\xF4\x8F\xBF\xBF\"\n}"},
        {"duplicate and empty names", R"({"a":1,"a":2,"":""})", "{\n    \"a\": 1,\n    \"a\": 2,\n    \"\": \"\"\n}"},
        {"a text as deep as the nesting cap", NestedJsonText(JsonDocumentRead::kMaxNestingDepth, "[", "]"), nullptr},
        {"objects as deep as the nesting cap", NestedJsonText(JsonDocumentRead::kMaxNestingDepth, "{\"b\":", "}"),
         nullptr},
        {"an escaped zero in a string", R"({"a":"x\u0000y"})", nullptr},
        {"a long array", LongJsonArray(20000), nullptr},
    };
    for (const AcceptedJsonCase& c : cases)
    {
        const CommandRun run = RunOnText(c.text);
        EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        // Ends the test here on an empty output, because back() on an empty string is undefined.
        ASSERT_FALSE(run.out.empty()) << c.what;
        EXPECT_EQ(run.out.back(), '\n') << c.what;
        // The cases without an expected text are the two at the nesting cap, the long array and
        // the escaped zero. That zero is six plain characters in the file, so the command's search
        // for a zero byte does not find it.
        if (c.written != nullptr)
        {
            // The command appends one line break to the writer's text, and the expected strings
            // leave it out.
            EXPECT_EQ(run.out, std::string(c.written) + "\n") << c.what;
        }
    }
}

TEST_F(JsonCommandTest, WrittenTextReadsBackToItself)
{
    // Mixes nested empty containers, a negative integer, literals and a small exponent, so that a
    // change in how any of them is written shows up in the second pass.
    const std::string text = R"({"a":[1,-2,3.25,"x",{"b":[[],{}]}],"c":{"d":true,"e":null},"f":1e-7})";
    const CommandRun first = RunOnText(text);
    ASSERT_EQ(first.code, 0) << first.err;
    const CommandRun second = RunOnText(first.out);
    ASSERT_EQ(second.code, 0) << second.err;
    // Compared with the first output rather than with the original text, which has no indentation
    // and so could not match.
    EXPECT_EQ(second.out, first.out);
}

// One text that must be refused, with the part of the message to look for and the zero-based byte
// offset that is reported.
struct RefusedJsonCase
{
    std::string text;
    const char* message;
    // For a parse error this is where the reader stopped, and for a root that is no object it is
    // where the root starts: "  3" gives 2. It is not checked for the cases that expect the
    // nesting message.
    size_t offset;
};

TEST_F(JsonCommandTest, EveryMalformedTextIsRefusedWithTheReadersMessageAndOffset)
{
    // The cases keep a pointer into this string, and the loop below recognises them by comparing
    // that pointer, not the characters. The string must therefore stay alive and unchanged until
    // the loop ends, and a new case about nesting must use deep.c_str() to skip the offset check.
    const std::string deep = JsonDocumentRead::GetParseErrorText(16);
    // The order of the checks decides which message a text gets. UTF-8 is checked over the whole
    // text before parsing, so a stray byte after a complete object is reported as such at 10, not
    // as a following value. A run of "[" fails on its depth before its root type matters. A run of
    // "{" never gets deep: after {"a":{ the reader wants a name and finds a brace at 6.
    const RefusedJsonCase cases[] = {
        {"", "The document is empty.", 0},
        {" \n\t ", "The document is empty.", 4},
        {"{", "Missing a name for object member.", 1},
        {"}", "Invalid value.", 0},
        {R"({"a"})", "Missing a colon after a name of object member.", 4},
        {R"({"a" 1})", "Missing a colon after a name of object member.", 5},
        {R"({"a":1,})", "Missing a name for object member.", 7},
        {R"({"a":1 "b":2})", "Missing a comma or '}' after an object member.", 7},
        {R"({"a":1)", "Missing a comma or '}' after an object member.", 6},
        {R"({"a":[1,]})", "Invalid value.", 8},
        {R"({"a":[1 2]})", "Missing a comma or ']' after an array element.", 8},
        {R"({"a":[1)", "Missing a comma or ']' after an array element.", 7},
        {R"({"a":01})", "Missing a comma or '}' after an object member.", 6},
        {R"({"a":1.})", "Miss fraction part in number.", 7},
        {R"({"a":.5})", "Invalid value.", 5},
        {R"({"a":1e})", "Miss exponent in number.", 7},
        {R"({"a":1e+})", "Miss exponent in number.", 8},
        {R"({"a":+1})", "Invalid value.", 5},
        {R"({"a":-})", "Invalid value.", 6},
        {R"({"a":0x10})", "Missing a comma or '}' after an object member.", 6},
        // Beyond the range of a double: the limit on numbers that RFC 8259
        // leaves to the reader.
        {R"({"a":1e400})", "Number too big to be stored in double.", 5},
        {R"({'a':1})", "Missing a name for object member.", 1},
        {R"({a:1})", "Missing a name for object member.", 1},
        {R"({1:1})", "Missing a name for object member.", 1},
        {R"({"a":'x'})", "Invalid value.", 5},
        {R"({"a":NaN})", "Invalid value.", 5},
        {R"({"a":Infinity})", "Invalid value.", 5},
        {R"({"a":-Infinity})", "Invalid value.", 6},
        {R"({"a":tru})", "Invalid value.", 8},
        {R"({"a":nul})", "Invalid value.", 8},
        {R"({"a":True})", "Invalid value.", 5},
        // Escape errors are reported where the escape starts.
        {R"({"a":"\x"})", "Invalid escape character in string.", 6},
        {R"({"a":"\u12G4"})", "Incorrect hex digit after \\u escape in string.", 6},
        {R"({"a":"\uD800"})", "The surrogate pair in string is invalid.", 6},
        {R"({"a":"\uD800\u0041"})", "The surrogate pair in string is invalid.", 6},
        {R"({"a":"abc)", "Missing a closing quotation mark in string.", 9},
        // A control character must be escaped.
        {"{\"a\":\"tab\there\"}", "Invalid escape character in string.", 9},
        {"{\"a\":\"line\nbreak\"}", "Invalid escape character in string.", 10},
        // Bytes that are no UTF-8: a stray byte, a cut sequence, an overlong
        // form, a surrogate, a code point past U+10FFFF.
        {"{\"a\":\"\xFF\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"\xC3\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"\xC0\xAF\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"\xE0\x80\xAF\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"\xED\xA0\x80\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"\xF4\x90\x80\x80\"}", "the text is not UTF-8", 6},
        {"{\"a\":\"ok\"}\x80", "the text is not UTF-8", 10},
        {R"({"a":1}{"b":2})", "The document root must not follow by other values.", 7},
        {R"({"a":1} x)", "The document root must not follow by other values.", 8},
        {R"({} // comment)", "The document root must not follow by other values.", 3},
        {R"(/* comment */ {})", "Invalid value.", 0},
        {NestedJsonText(JsonDocumentRead::kMaxNestingDepth + 1, "[", "]"), deep.c_str(), 0},
        {NestedJsonText(JsonDocumentRead::kMaxNestingDepth + 1, "{\"b\":", "}"), deep.c_str(), 0},
        {std::string(100000, '['), deep.c_str(), 0},
        {"{\"a\":" + std::string(100000, '['), deep.c_str(), 0},
        {"{\"a\":" + std::string(100000, '{'), "Missing a name for object member.", 6},
        {"[1,2]", "JSON must represent an object type.", 0},
        {"  3", "JSON must represent an object type.", 2},
        {"\"text\"", "JSON must represent an object type.", 0},
        {"true", "JSON must represent an object type.", 0},
        {"null", "JSON must represent an object type.", 0},
    };
    for (const RefusedJsonCase& c : cases)
    {
        // Some texts are 100000 characters long, so failure messages show only the start.
        const std::string shown = c.text.substr(0, 40);
        const CommandRun run = RunOnText(c.text);
        EXPECT_EQ(run.code, 1) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Searched for rather than compared, since the path comes before the message and the
        // offset after it.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << ": " << run.err;
        // Offsets of the deep texts depend on where the cap falls.
        if (c.message != deep.c_str())
        {
            // The closing parenthesis is part of what is searched for, so an expected offset of 1
            // does not match a reported 10.
            EXPECT_NE(run.err.find("(byte offset " + std::to_string(c.offset) + ")"), std::string::npos)
                << shown << ": " << run.err;
        }
    }
}

TEST_F(JsonCommandTest, ParseErrorsAreNamedAsSuch)
{
    // Compares the whole line, including the prefix "JSON parse error: ". RunJsonCommand looks at
    // those 18 characters to choose between the reader's offset and the start of the root, so a
    // change to the prefix would also change the offsets that are reported.
    const CommandRun run = RunOnText("{");
    EXPECT_EQ(run.err, "'" + (m_Folder / "text.json") +
                           "': JSON parse error: Missing a name for object member. (byte offset 1)\n");
}

TEST_F(JsonCommandTest, TextWithAZeroByteIsRefusedWhereItIs)
{
    // The length is given because a plain C string would end at the zero. The 12 bytes are 7 for
    // the object, the zero itself and 4 after it. What precedes the zero is a complete object, so
    // a command that stopped there would accept the text and hide the rest.
    const CommandRun run = RunOnText(std::string("{\"a\":1}\0{\"b\"", 12));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("zero byte"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(byte offset 7)"), std::string::npos) << run.err;
}

TEST_F(JsonCommandTest, PathsThatAreNoRegularFileAreRefused)
{
    // Nothing ever opens this FIFO for writing, so a blocking open in the command would hang the
    // test instead of failing it.
    const std::string fifo = m_Folder / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening follows the link, so the type that gets checked is that of the FIFO and not of the
    // link.
    const std::string link = m_Folder / "link-to-fifo";
    ASSERT_EQ(0, symlink(fifo.c_str(), link.c_str()));
    struct JsonPathCase
    {
        std::string path;
        const char* message;
    };
    // A folder and /dev/zero can both be opened for reading, so they are refused by their type and
    // not by a failed open. The last two paths fail in the open itself, one for the file and one
    // for its folder, and share a message.
    const JsonPathCase cases[] = {
        {fifo, "it is not a regular file"},
        {link, "it is not a regular file"},
        {m_Folder.Path(), "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {m_Folder / "missing.json", "the file does not exist"},
        {m_Folder / "missing-folder/text.json", "the file does not exist"},
    };
    for (const JsonPathCase& c : cases)
    {
        const CommandRun run = RunJsonCommandOnPath(c.path);
        EXPECT_EQ(run.code, 1) << c.path;
        EXPECT_EQ(run.out, "") << c.path;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.path << ": " << run.err;
    }
    // A link to a regular file is read through.
    TestFolder::WriteText(m_Folder / "real.json", "{\"a\":1}");
    // The counterpart of the link above: a link is not refused for being one, only for what it
    // leads to.
    const std::string good = m_Folder / "link-to-real";
    ASSERT_EQ(0, symlink((m_Folder / "real.json").c_str(), good.c_str()));
    EXPECT_EQ(RunJsonCommandOnPath(good).out, "{\n    \"a\": 1\n}\n");
}

// The program itself: its exit codes and streams, and no crash on a text
// that would exhaust the stack of an unbounded parse.

TEST_F(JsonCommandTest, ProgramExitsWithZeroOrOne)
{
    TestFolder::WriteText(m_Folder / "good.json", R"({"a":[1,2],"b":{}})");
    TestFolder::WriteText(m_Folder / "bad.json", R"({"a":[1,2})");
    // One object and a million arrays that are never closed; the reader has to give up at its
    // nesting cap, long before the end of the text.
    TestFolder::WriteText(m_Folder / "deep.json", "{\"a\":" + std::string(1000000, '['));

    // From here on the arguments pass through the builder's own command line, which the runs above
    // bypass by calling RunJsonCommand directly.
    const CommandRun good = RunBuilderProgram(m_Folder, {"json", m_Folder / "good.json"});
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(good.out, "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": {}\n}\n");

    const CommandRun bad = RunBuilderProgram(m_Folder, {"json", m_Folder / "bad.json"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    // In {"a":[1,2} the brace at offset 9 stands where a comma or a closing bracket is due.
    EXPECT_NE(bad.err.find("Missing a comma or ']' after an array element. (byte offset 9)"), std::string::npos)
        << bad.err;

    const CommandRun deep = RunBuilderProgram(m_Folder, {"json", m_Folder / "deep.json"});
    EXPECT_EQ(deep.code, 1) << deep.err;
    // The message is checked too, because exit code 1 alone would not tell the nesting cap from
    // any other refusal.
    EXPECT_NE(deep.err.find(JsonDocumentRead::GetParseErrorText(16)), std::string::npos) << deep.err;

    const CommandRun missing = RunBuilderProgram(m_Folder, {"json", m_Folder / "missing.json"});
    // Only the code matters here; the message for a missing file is covered by the test of paths
    // above.
    EXPECT_EQ(missing.code, 1);

    const CommandRun usage = RunBuilderProgram(m_Folder, {"json"});
    // RunJsonCommand returns only 0 or 1, so 2 tells a wrong command line apart from a file that
    // was refused.
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.err.find("GameBuilder json FILE"), std::string::npos) << usage.err;
}
} // namespace
