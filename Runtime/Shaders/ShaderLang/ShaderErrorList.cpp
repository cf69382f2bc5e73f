/*
 * Keeps shader messages in a set whose ordering decides both how they are listed and which ones
 * count as repeats. Adding inserts into that set, and the error query and selective clear walk it.
 */
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"

#include <algorithm>
#include <cstring>

namespace
{
int CompareBytes(const QueltStr& a, const QueltStr& b)
{
    return std::strcmp(a.c_str(), b.c_str());
}
} // namespace

bool ShaderError::operator<(const ShaderError& other) const
{
    // Errors sort first: if this is an error and the other a warning, !warning is true and this
    // one is less.
    if (warning != other.warning)
        return !warning;
    if (const int files = CompareBytes(file, other.file))
        return files < 0;
    if (line != other.line)
        return line < other.line;
    if (code != other.code)
        return code < other.code;
    return CompareBytes(message, other.message) < 0;
}

void ShaderErrorList::AddError(const QueltStr& message, int line, bool warning, bool runtime)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.runtime = runtime;
    m_Errors.insert(error);
}

bool ShaderErrorList::HasErrors() const
{
    return std::any_of(m_Errors.begin(), m_Errors.end(), [](const ShaderError& e) { return !e.warning; });
}

void ShaderErrorList::ClearNonRuntime()
{
    // erase returns the iterator after the removed element, so the walk never advances from an
    // erased one.
    for (Container::iterator it = m_Errors.begin(); it != m_Errors.end();)
        it = it->runtime ? std::next(it) : m_Errors.erase(it);
}
