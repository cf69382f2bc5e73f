/*
 * Builds a stage's text by finding the offset after the version line and inserting the defines
 * there.
 */
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslSourceGL.h"

size_t FindGlslDefineInsertionPoint(const std::string& source)
{
    const size_t version = source.find("#version ");
    if (version == std::string::npos)
        return 0;
    const size_t lineEnd = source.find('\n', version);
    return lineEnd == std::string::npos ? source.size() : lineEnd + 1;
}

std::string MakeGlslStageSource(const std::string& source, int stage)
{
    const size_t at = FindGlslDefineInsertionPoint(source);
    std::string text = source;
    // Each insert uses the same offset, so the last one made ends up first: line end, precision
    // words, stage symbol.
    text.insert(at, stage == 1 ? "#define VERTEX\n" : "#define FRAGMENT\n");
    text.insert(at, "#define highp\n#define mediump\n#define lowp\n");
    // A version line without its line end would run into the defines.
    if (at == source.size() && at > 0 && source.back() != '\n')
        text.insert(at, "\n");
    return text;
}
