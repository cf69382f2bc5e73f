#pragma once
// Text from outside data as the builder's commands print it, so that no
// byte of a file reaches the terminal raw: backslash, double quote, newline,
// carriage return and tab as their escapes, every other control byte as
// \xNN. Plain functions; any thread.

#include <cstddef>
#include <string>

std::string EscapeText(const char* text, size_t length);
std::string EscapeText(const std::string& text);
// The escaped text in double quotes.
std::string QuoteText(const char* text, size_t length);
