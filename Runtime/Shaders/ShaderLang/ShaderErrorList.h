#pragma once
// The errors and warnings of one shader's parse and load: an ordered set, so
// repeated messages collapse into one and errors come before warnings.
// Owned by the shader asset for one parse; one thread at a time.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <set>

struct ShaderError
{
    QueltStr message;
    QueltStr messageDetails;
    QueltStr file;
    int code = -1;
    int line = -1;
    bool warning = false;
    // Kept by ClearNonRuntime.
    bool runtime = false;

    // By warning flag, file, line, code, message; details and the runtime
    // flag take no part.
    bool operator<(const ShaderError& other) const;
};

class ShaderErrorList
{
public:
    typedef std::set<ShaderError, std::less<ShaderError>, stl_allocator<ShaderError, kMemShader>> Container;
    typedef Container::const_iterator const_iterator;

    // An entry equal to one present is discarded.
    void AddError(const QueltStr& message, int line, bool warning, bool runtime);
    bool HasErrors() const;
    void ClearNonRuntime();

    const_iterator begin() const { return m_Errors.begin(); }
    const_iterator end() const { return m_Errors.end(); }
    size_t size() const { return m_Errors.size(); }
    bool empty() const { return m_Errors.empty(); }

private:
    Container m_Errors;
};
