/*
 * Turns GLSL text with one #ifdef block per stage into a linked GL program and its parameters.
 * CreateGLShaderProgram splits the text, takes the program from the binary cache or else repairs,
 * compiles and links the stages, and then reflects the result. Vertex inputs are bound to fixed
 * locations before the link, and the same step fills the channel assignments. A step that fails
 * logs its reason, and the caller still gets an object, marked as not supported. All of it works
 * on gCurrentGLFunctions and the global caps, so these must be set up first.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramSourceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramReflectionGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstring>

namespace
{
const char kBlanks[] = " \t\r\n";

std::string Trimmed(const std::string& text)
{
    // Text of blanks alone gives an empty string, which for the optional stages means that there
    // is no such stage.
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool IsDirectiveSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Whether every "#ifdef symbol" block of the text has its "#endif"; present
// receives whether there is one at all.
bool BlocksTerminated(const std::string& text, const char* symbol, bool& present)
{
    const std::string directive = std::string("#ifdef ") + symbol;
    present = false;
    for (size_t at = text.find(directive); at != std::string::npos; at = text.find(directive, at + 1))
    {
        const size_t after = at + directive.size();
        // Keeps a longer symbol from counting: "#ifdef VERTEXLIT" is no VERTEX block. A directive
        // that ends the text is passed over as well.
        if (after >= text.size() || !IsDirectiveSpace(text[after]))
            continue;
        present = true;
        size_t scan = after;
        // Starts inside the block at depth 1. Searching for "#if" also finds "#ifdef" and
        // "#ifndef", which are closed by an "#endif" too. A block with one nested condition goes
        // 1, 2, 1, 0. Running out of "#endif" before 0 means the block is open.
        for (int depth = 1; depth > 0;)
        {
            const size_t nextIf = text.find("#if", scan);
            const size_t nextEndif = text.find("#endif", scan);
            if (nextEndif == std::string::npos)
                return false;
            if (nextIf != std::string::npos && nextIf < nextEndif)
            {
                ++depth;
                // Steps over the three characters of "#if", as the other branch does over the six
                // of "#endif"; otherwise the same directive would be found again.
                scan = nextIf + 3;
            }
            else
            {
                --depth;
                scan = nextEndif + 6;
            }
        }
    }
    return true;
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int CountOccurrences(const std::string& text, const char* part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Kinds of shader the function layer's stage table knows.
enum
{
    kKindVertex = 0,
    kKindHull = 1,
    kKindDomain = 2,
    kKindGeometry = 3,
    kKindFragment = 4,
};

// The kind indexes kShaderStageGLES and is a different numbering from the slots of
// GLShaderProgram::shaders. The outcome is not asked for here; BuildProgram checks the shaders
// once all of them have been handed to the driver.
GLuint CompileShader(GLFunctionsGLES& gl, int kind, const std::string& text)
{
    GLuint shader = gl.glCreateShader(kShaderStageGLES[kind]);
    const char* sources[1] = {text.c_str()};
    gl.glShaderSource(shader, 1, sources, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// A vertex input under the two names a shader may give it, with its attribute location and the
// name of the channel that feeds it. A location of -1 marks a row that is never bound.
struct VertexInputRow
{
    const char* name;
    const char* alternative;
    int location;
    const char* channel;
};
// The row index doubles as the VertexInputSlot given to the channels, so the order matters and the
// unused row has to stay. It is also why slot and location part ways: _glesMultiTexCoord0 is slot
// 4 at location 3.
const VertexInputRow kVertexInputRows[12] = {
    {"_glesVertex", "in_POSITION0", 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, nullptr},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, "TexCoord7"},
};

bool ReadLinkedProgramState(GLShaderProgram& p);

// Repairs, compiles, attaches and links in that order, changing the stage texts in place. The
// whole text is passed along because the vertex inputs are searched in it. After a failure,
// shaders that did compile stay in p and go with its destructor.
bool BuildProgram(GLShaderProgram& p, GLSLStagesGLES& stages, const std::string& wholeText, ChannelAssigns& channels)
{
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    const GLCaps& caps = GetGraphicsCaps().gl;
    std::string error;
    if (!RepairGLSLStagesForLevel(stages, error))
    {
        ErrorString(error.c_str());
        return false;
    }
    p.shaders[kGLSlotVertex] = CompileShader(gl, kKindVertex, stages.vertex);
    p.shaders[kGLSlotFragment] = CompileShader(gl, kKindFragment, stages.fragment);
    // A stage the device cannot run is left out instead of failing the program, so the text can
    // still link with its other stages.
    if (!stages.geometry.empty() && caps.hasGeometryShaders)
        p.shaders[kGLSlotGeometry] = CompileShader(gl, kKindGeometry, stages.geometry);
    if (caps.hasTessellation)
    {
        if (!stages.hull.empty())
            p.shaders[kGLSlotHull] = CompileShader(gl, kKindHull, stages.hull);
        if (!stages.domain.empty())
            p.shaders[kGLSlotDomain] = CompileShader(gl, kKindDomain, stages.domain);
    }
    bool compiled = true;
    // Goes through all slots even after a failure, so that the log shows the errors of every
    // broken stage at once.
    for (int slot = kGLSlotVertex; slot < kGLSlotCount; ++slot)
        if (p.shaders[slot] != 0 && !CheckShaderCompiledGLES(gl, p.shaders[slot]))
            compiled = false;
    if (!compiled)
        return false;

    p.program = gl.glCreateProgram();
    // The hint must be set before the link to have an effect on it; it tells the driver that the
    // binary will be asked for, as StoreProgramBinaryGLES is called after the build.
    if (caps.hasProgramBinary && gl.glProgramParameteri)
        gl.glProgramParameteri(p.program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    for (int slot :
         {int(kGLSlotVertex), int(kGLSlotHull), int(kGLSlotDomain), int(kGLSlotGeometry), int(kGLSlotFragment)})
        if (p.shaders[slot] != 0)
            gl.glAttachShader(p.program, p.shaders[slot]);
    // Reported inside; the link goes ahead as the driver may still manage.
    BindVertexInputsGLES(gl, p.program, wholeText, channels);
    // Bound attribute locations count only from the next link on, so the inputs have to be bound
    // before this call.
    gl.glLinkProgram(p.program);
    if (!CheckProgramLinkedGLES(gl, p.program))
        return false;

    // Taken from the shaders that were really made, so a stage left out above does not count.
    // ReadLinkedProgramState depends on these flags.
    p.hasGeometry = p.shaders[kGLSlotGeometry] != 0;
    p.hasHull = p.shaders[kGLSlotHull] != 0;
    p.hasDomain = p.shaders[kGLSlotDomain] != 0;
    return ReadLinkedProgramState(p);
}

// What a linked program tells of its stages; the stage flags are set.
bool ReadLinkedProgramState(GLShaderProgram& p)
{
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    // GL reports an error when this is asked of a program without a tessellation control stage,
    // hence the flag.
    if (p.hasHull)
        gl.glGetProgramiv(p.program, GL_TESS_CONTROL_OUTPUT_VERTICES, &p.patchVertices);
    if (p.hasGeometry)
    {
        GLint input = 0;
        gl.glGetProgramiv(p.program, GL_GEOMETRY_INPUT_TYPE, &input);
        // Maps GL's input type to the topology numbers stored in the program, such as 0 for
        // triangles and 5 for points. Inputs with adjacency are not listed, so they reach the
        // default and fail the program.
        switch (input)
        {
        case GL_POINTS:
            p.geometryTopology = 5;
            break;
        case GL_LINES:
            p.geometryTopology = 3;
            break;
        case GL_LINE_STRIP:
            p.geometryTopology = 4;
            break;
        case GL_TRIANGLES:
            p.geometryTopology = 0;
            break;
        case GL_TRIANGLE_STRIP:
            p.geometryTopology = 1;
            break;
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            gl.DeleteProgram(p.program);
            return false;
        }
    }
    return true;
}

bool BuildFromCacheOrSource(GLShaderProgram& p, GLSLStagesGLES& stages, const std::string& wholeText,
                            ChannelAssigns& channels)
{
    // Without binary support there is no key, no lookup and no store, just a build from source.
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (!caps.hasProgramBinary)
        return BuildProgram(p, stages, wholeText, channels);
    // Keyed before the repair, which depends on the level only.
    const std::string key = ProgramBinaryKeyGLES(stages);
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    if (LoadProgramBinaryGLES(gl, key, wholeText, channels, p.program))
    {
        // There are no shader objects on this path, so the flags come from the stage texts and the
        // caps, under the same conditions that BuildProgram uses to compile a stage.
        p.hasGeometry = !stages.geometry.empty() && caps.hasGeometryShaders;
        p.hasHull = !stages.hull.empty() && caps.hasTessellation;
        p.hasDomain = !stages.domain.empty() && caps.hasTessellation;
        return ReadLinkedProgramState(p);
    }
    if (!BuildProgram(p, stages, wholeText, channels))
        return false;
    // Reached only after a successful link, so failed programs are built anew each time. The key
    // is the one computed for the lookup, from the texts as they were before BuildProgram changed
    // them.
    StoreProgramBinaryGLES(gl, p.program, key);
    return true;
}
} // namespace

// Text outside the blocks is common to the stages and goes in front of each block's own text. A
// null source counts as empty and fails for want of a VERTEX block; the other blocks may be
// missing without an error here. The output is written only once the checks have passed.
bool SplitGLSLStages(const char* source, GLSLStagesGLES& out, std::string& error)
{
    const std::string text = source ? source : "";
    bool present = false;
    for (const char* stage : {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"})
    {
        if (!BlocksTerminated(text, stage, present))
        {
            error = std::string("GLSL program text has an unterminated \"") + stage + "\" block";
            return false;
        }
        // The flag belongs to the stage just searched, so it is only tested for the one block that
        // must exist.
        if (std::strcmp(stage, "VERTEX") == 0 && !present)
        {
            error = "GLSL program text has no \"VERTEX\" block";
            return false;
        }
    }
    QueltStr rest(text.c_str());
    QueltStr blocks[5];
    const char* names[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    for (int i = 0; i < 5; ++i)
    {
        // Each round takes one block out of the text, so after five rounds what is left in rest is
        // the common part.
        QueltStr remaining;
        blocks[i] = ExtractPreprocessorBlock(rest, names[i], &remaining);
        rest = remaining;
    }
    const std::string common = rest.c_str();
    out.vertex = Trimmed(common + blocks[0].c_str());
    out.fragment = Trimmed(common + blocks[1].c_str());
    // A missing block, or one of at most two characters such as a bare line break, gives an empty
    // stage. Without this test the common text alone would make the string non-empty, and
    // BuildProgram would compile a stage nobody wrote.
    auto optional = [&common](const QueltStr& block)
    { return block.size() > 2 ? Trimmed(common + block.c_str()) : std::string(); };
    out.geometry = optional(blocks[2]);
    out.domain = optional(blocks[3]);
    out.hull = optional(blocks[4]);
    return true;
}

bool RepairGLSLStagesForLevel(GLSLStagesGLES& stages, std::string& error)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    const int level = caps.apiLevel;
    const bool es = level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
    if (es)
    {
        // Inserted at the very front, as GLSL wants #version before any other statement. A text
        // that names a version anywhere keeps its own.
        for (std::string* text : {&stages.vertex, &stages.fragment})
            if (text->find("#version") == std::string::npos)
                text->insert(0, "#version 100\n");
    }
    // The functions are looked for by name in the text, so a mention alone is enough to fail the
    // program.
    if (!caps.hasVertexTextureFetch &&
        (stages.vertex.find("texture2D") != std::string::npos || stages.vertex.find("tex2D") != std::string::npos))
    {
        // Without a vertex stage the program could only draw garbage: fail it.
        error = "GLES20: vprog textures are used, but not supported.\n";
        return false;
    }
    // Fragment shaders in OpenGL ES 2 have no default precision for float, so one that declares
    // none would not compile. Either of the two statements, wherever it stands, counts as the
    // shader's own choice.
    if (level == kGfxLevelES2 && stages.fragment.find("precision highp float") == std::string::npos &&
        stages.fragment.find("precision mediump float") == std::string::npos)
    {
        // After the leading preprocessor lines.
        size_t at = 0;
        // Walks over leading lines that start with '#', because #version and #extension have to
        // stay ahead of other code. For "#version 100", "#define A" and "void main()" on three
        // lines, the statement lands before the third. A blank line ends the walk, and a last line
        // without a line break puts the position at the end of the text.
        while (at < stages.fragment.size())
        {
            const size_t start = stages.fragment.find_first_not_of(" \t", at);
            if (start == std::string::npos || stages.fragment[start] != '#')
                break;
            const size_t end = stages.fragment.find('\n', start);
            at = end == std::string::npos ? stages.fragment.size() : end + 1;
        }
        // High precision is optional in ES 2 fragment shaders, so the caps decide.
        stages.fragment.insert(at, caps.hasHighpFragment ? "precision highp float;\n" : "precision mediump float;\n");
    }
    return true;
}

GLShaderProgram::GLShaderProgram()
{
    m_ProgramType = 6;
}

GLShaderProgram::~GLShaderProgram()
{
    // Without a current function layer there is nothing to delete the GL names with, so they are
    // left alone.
    if (gCurrentGLFunctions == nullptr)
        return;
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    for (GLuint& shader : shaders)
        gl.DeleteShader(shader);
    gl.DeleteProgram(program);
}

// On failure the shader is deleted here and its name must not be used again; BuildProgram then
// gives up before attaching anything. On success nothing is printed and the shader is untouched.
bool CheckShaderCompiledGLES(GLFunctionsGLES& gl, GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength <= 0)
        ErrorString("GLSL compilation failed, no infolog provided");
    else
    {
        std::string log(size_t(logLength), '\0');
        gl.glGetShaderInfoLog(shader, logLength, nullptr, &log[0]);
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::string source(size_t(sourceLength), '\0');
            gl.glGetShaderSource(shader, sourceLength, nullptr, &source[0]);
            // The length GL reports includes the terminating zero, so the string is cut at the
            // first zero to print only text. The logs are cut in the same way.
            source.resize(std::strlen(source.c_str()));
            GLint type = 0;
            gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            const uint32_t stage = GetShaderStageFromGLTypeGLES(uint32_t(type));
            printf_console("-------- Shader compilation failed\n");
            PrintConsoleLines(source.c_str(), 1023);
            printf_console("-------- failed compiling:\n");
            // The name table has six entries; a type that maps beyond them is shown as plain
            // "shader".
            printf_console("%s\n", stage < 6 ? kShaderStageNameGLES[stage] : "shader");
            // What the driver says is what helps: after the stage's name.
            log.resize(std::strlen(log.c_str()));
            PrintConsoleLines(log.c_str(), 1023);
        }
    }
    gl.DeleteShader(shader);
    return false;
}

// Like the shader check, this deletes the program on failure, so after false the caller must not
// go on with the name.
bool CheckProgramLinkedGLES(GLFunctionsGLES& gl, GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::string log(size_t(logLength), '\0');
        gl.glGetProgramInfoLog(program, logLength, nullptr, &log[0]);
        log.resize(std::strlen(log.c_str()));
        ErrorString(("-------- GLSL link error: " + log + "\n\n").c_str());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    gl.DeleteProgram(program);
    return false;
}

// Searches the source for known input names, since a program has no attributes to query before its
// link. A text with "_glesNormal" gets that name at location 2 and the Normal channel in slot 2.
// False means that an input lies beyond the device's limit; the remaining rows are then skipped,
// while the tessellation position and the tangent below are still handled.
bool BindVertexInputsGLES(GLFunctionsGLES& gl, GLuint program, const std::string& text, ChannelAssigns& channels)
{
    const int maxAttribs = GetGraphicsCaps().gl.maxVertexAttribs;
    bool fits = true;
    for (int row = 0; row < 12; ++row)
    {
        const VertexInputRow& input = kVertexInputRows[row];
        for (const char* name : {input.name, input.alternative})
        {
            // Also passes over the unused row, whose channel name is null and must not reach the
            // lookup below.
            if (text.find(name) == std::string::npos || input.location < 0)
                continue;
            // Locations count from 0: with a limit of 8 the last usable one is 7, so
            // _glesMultiTexCoord5 at location 8 does not fit.
            if (input.location >= maxAttribs)
            {
                ErrorString("Shader uses too many vertex attributes for this platform");
                fits = false;
                break;
            }
            gl.glBindAttribLocation(program, GLuint(input.location), name);
            const ShaderChannel channel = GetShaderChannelFromName(input.channel);
            if (channel != kShaderChannelNone)
                channels.Bind(channel, VertexInputSlot(row));
            if (std::strcmp(input.name, input.alternative) == 0)
                break;
        }
        if (!fits)
            break;
    }
    // One mention is not enough; it takes two, as a declaration and a use would give. The input
    // then takes location 0 and the vertex channel, the same place as the ordinary position.
    if (CountOccurrences(text, "INTERNALTESSPOS") >= 2)
    {
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        gl.glBindAttribLocation(program, 0,
                                text.find("in_INTERNALTESSPOS0") != std::string::npos ? "in_INTERNALTESSPOS0"
                                                                                      : "_glesInternalTessPos");
    }
    if (CountOccurrences(text, "TANGENT") >= 2)
    {
        // The tangent has no row of its own and takes the first free slot from 6 up, at the
        // location one below it, as in the table. With texture coordinates 0 to 2 in slots 4 to 6,
        // it goes to slot 7 at location 6. This must run after the table loop, which marks the
        // slots in use.
        for (int slot = 6; slot <= 26; ++slot)
        {
            if (channels.GetTargetMap() & (1u << slot))
                continue;
            channels.Bind(kShaderChannelTangent, VertexInputSlot(slot));
            gl.glBindAttribLocation(program, GLuint(slot - 1),
                                    text.find("in_TANGENT0") != std::string::npos ? "in_TANGENT0" : "_glesTANGENT");
            break;
        }
    }
    return fits;
}

GLShaderProgram* CreateGLShaderProgram(const char* source, const char* name, ChannelAssigns& channels,
                                       GpuProgramParameters& parameters)
{
    GLShaderProgram* p = QUELT_NEW(GLShaderProgram, kMemGfxDevice)();
    // Empty source returns the bare object without the unsupported mark, and neither channels nor
    // parameters are touched.
    if (source == nullptr || *source == '\0')
        return p;
    // Set up front, so that every early return leaves the program unsupported; it is cleared only
    // at the end, when the texture count fits.
    p->SetNotSupported(true);
    const char* shown = name && *name ? name : "<unknown>";
    GLSLStagesGLES stages;
    std::string error;
    bool built = SplitGLSLStages(source, stages, error);
    if (!built)
        ErrorString(error.c_str());
    else
        built = BuildFromCacheOrSource(*p, stages, source, channels);
    if (!built)
    {
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n", shown);
        return p;
    }
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    // The program is bound before it is reflected, and a hull or a domain stage alone is enough to
    // bind it as a tessellated one.
    gl.BindProgram(p->program, p->hasHull || p->hasDomain);
    ReflectProgramGLES(*p, parameters);
    // The blocks are those reflection found. Without a created device there is nobody to register
    // them with, and they are passed over.
    for (const UniformBlockGLES& block : p->uniformBlocks)
        if (IsGfxDeviceCreated())
            GetRealGfxDevice().RegisterConstantBuffer(ShaderLang::FastPropertyName::IndexOf(block.name.c_str()),
                                                      block.size);
    parameters.MakeReady();
    p->textureCount = int(parameters.GetTextureParams().size());
    // A program that linked can still be refused: with 16 image units and 17 textures it stays
    // unsupported and only a warning is printed.
    if (GetGraphicsCaps().maxTexImageUnits >= p->textureCount)
        p->SetNotSupported(false);
    else
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       shown);
    return p;
}
