#include "Tools/GameBuilder/BuildConsole.h"

#include <cstdio>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <vector>

std::string DropBuildTimeConsoleLines(const std::string& text)
{
    static const std::regex kBuildTimeLines[] = {
        std::regex(R"(^Mono path\[\d+\] = '.*'$)"),
        std::regex(R"(^Mono config path = '.*'$)"),
        std::regex(R"(^WARNING: The requested runtime version ".*" is unavailable\.$)"),
        std::regex(R"(^Using default runtime: v[\d.]+$)"),
        std::regex(R"(^Begin MonoManager ReloadAssembly$)"),
        std::regex(R"(^- Completed reload, in +[\d.]+ seconds$)"),
        // The managed runtime's loader asks us of each assembly it opens
        // whether it is one of the platform's.
        std::regex(R"(^(Platform|Non platform) assembly: .* \(this message is harmless\)$)"),
    };
    // Warnings of the engine's components that a build always meets: its
    // script behaviours resolve no class, and its agents find no navigation
    // data, which the builder writes and never loads.
    const std::string kBuildTimeWarnings[] = {"The referenced script on this Behaviour is missing!",
                                              "Failed to create agent because there is no valid NavMesh"};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const bool endsWithNewline = !text.empty() && text.back() == '\n';

    std::string kept;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        bool drop = false;
        for (const std::regex& pattern : kBuildTimeLines)
            drop = drop || std::regex_match(line, pattern);
        // The warning's block: the message, a line of a space, its source
        // line and an empty line.
        bool warning = false;
        for (const std::string& w : kBuildTimeWarnings)
            warning = warning || line == w || line == w + " ";
        if (warning)
        {
            size_t end = i + 1;
            if (end < lines.size() && lines[end] == " ")
                ++end;
            if (end < lines.size() && lines[end].rfind("(Filename: ", 0) == 0)
            {
                ++end;
                if (end < lines.size() && lines[end].empty())
                    ++end;
                i = end - 1;
                continue;
            }
            drop = true;
        }
        if (drop)
            continue;
        kept += line;
        if (i + 1 < lines.size() || endsWithNewline)
            kept += '\n';
    }
    return kept;
}

int RunWithBuildConsole(const std::function<int()>& command)
{
    std::fflush(stdout);
    FILE* aside = std::tmpfile();
    const int saved = aside ? dup(STDOUT_FILENO) : -1;
    if (saved < 0 || dup2(fileno(aside), STDOUT_FILENO) < 0)
    {
        // Nothing to keep it in: the console goes out as it is.
        if (saved >= 0)
            close(saved);
        if (aside)
            std::fclose(aside);
        return command();
    }
    const int result = command();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    std::rewind(aside);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), aside)) > 0;)
        text.append(buffer, n);
    std::fclose(aside);
    const std::string kept = DropBuildTimeConsoleLines(text);
    std::fwrite(kept.data(), 1, kept.size(), stdout);
    std::fflush(stdout);
    return result;
}
