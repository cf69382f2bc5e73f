#pragma once
// A fault in a game description: where it is (a JSON path such as
// "$.scenes[0].objects[2].name") and what is wrong. Thrown by the
// description reader and its helpers, caught by the build command, which
// prints "<path>: <message>". Any thread.

#include <stdexcept>
#include <string>

class DescriptionError : public std::runtime_error
{
public:
    DescriptionError(const std::string& path, const std::string& message)
        : std::runtime_error(path + ": " + message), m_Path(path), m_Message(message)
    {
    }
    const std::string& Path() const { return m_Path; }
    const std::string& Message() const { return m_Message; }

private:
    std::string m_Path;
    std::string m_Message;
};

// The path of a member below path: ".name" when the name is a plain
// identifier, else "[\"...\"]" with quotes, backslashes and control
// characters escaped.
std::string DescriptionMemberPath(const std::string& path, const char* name, size_t length);
inline std::string DescriptionMemberPath(const std::string& path, const std::string& name)
{
    return DescriptionMemberPath(path, name.data(), name.size());
}
// The path of an array element: "[index]".
inline std::string DescriptionElementPath(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}
// Text quoted for a message, escaped as in a path.
std::string DescriptionQuoted(const std::string& text);
