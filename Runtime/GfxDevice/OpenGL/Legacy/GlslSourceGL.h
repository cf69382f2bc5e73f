#pragma once
// The two stage texts of a legacy GLSL program, made from its one source:
// the precision words defined away and the stage's symbol defined, right
// after the "#version" line (the only thing that must stay first). Pure.

#include <string>

// Offset just past the line end that follows the first "#version "; 0
// without one (or the text's end when no line end follows).
size_t FindGlslDefineInsertionPoint(const std::string& source);

// stage 1: vertex ("VERTEX"), 2: fragment ("FRAGMENT").
std::string MakeGlslStageSource(const std::string& source, int stage);
