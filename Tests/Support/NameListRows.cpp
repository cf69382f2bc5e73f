/*
 * Scans the name list line by line and keeps one module's rows; an unreadable list records a
 * failure and gives an empty result.
 */
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::vector<std::string> NameListRowsOfModule(const std::string& module)
{
    std::vector<std::string> rows;
    std::ifstream list(QUELT_SOURCE_DIR "/Runtime/ScriptBindings/InternalCallNames.txt");
    if (!list.is_open())
    {
        ADD_FAILURE() << "the name list cannot be read from " << QUELT_SOURCE_DIR;
        return rows;
    }
    std::string line;
    while (std::getline(list, line))
    {
        std::istringstream words(line);
        std::string kind, name, klass, method;
        // A line with fewer than four words fails the extraction and is skipped; further words are
        // ignored.
        if (words >> kind >> name >> klass >> method && kind == "module" && name == module)
            rows.push_back(klass + "::" + method);
    }
    return rows;
}
