#pragma once
// Runs f with descriptor 1 pointed at a temporary file and returns what was
// written there: the log stream is the standard output in a test process.

#include <cstdio>
#include <string>
#include <unistd.h>

template <typename F> std::string CaptureStdout(F f)
{
    fflush(stdout);
    FILE* file = tmpfile();
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    f();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}
