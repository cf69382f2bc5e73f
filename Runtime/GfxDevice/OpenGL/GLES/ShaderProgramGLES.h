#pragma once
// GLSL programs of the OpenGL / OpenGL ES device. A shader pass carries one
// text with every stage between "#ifdef VERTEX" / "#ifdef FRAGMENT" (and
// the optional geometry and tessellation blocks) and their "#endif"; the
// common rest goes in front of each. The text is split, repaired for the
// level, compiled and linked with the vertex inputs at fixed locations, and
// reflected. A program that fails stays unsupported, with its report on
// the console. Device thread.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstdint>
#include <string>
#include <vector>

class ChannelAssigns;
class GpuProgramParameters;
class GLFunctionsGLES;

enum GLShaderSlotGLES
{
    kGLSlotVertex = 1,
    kGLSlotFragment = 2,
    kGLSlotGeometry = 3,
    kGLSlotHull = 4,
    kGLSlotDomain = 5,
    kGLSlotCount = 6,
};

// The stage texts of one program text; the optional ones empty when absent.
struct GLSLStagesGLES
{
    std::string vertex, fragment, geometry, domain, hull;
};
// False with the message when the text has no "VERTEX" block, or a block
// without its "#endif".
bool SplitGLSLStages(const char* source, GLSLStagesGLES& out, std::string& error);

// The texts the driver gets at this level (version line, precision, the
// vertex texture check); false with the message when the vertex stage
// samples textures a device without vertex texture fetch cannot.
bool RepairGLSLStagesForLevel(GLSLStagesGLES& stages, std::string& error);

// A uniform block as reflection found it.
struct UniformBlockGLES
{
    std::string name;
    int size;
    int binding;
};

class GLShaderProgram : public GpuProgram
{
public:
    GLShaderProgram();
    ~GLShaderProgram() override;

    GLuint shaders[kGLSlotCount] = {};
    GLuint program = 0;
    bool hasGeometry = false, hasHull = false, hasDomain = false;
    // What the geometry stage takes (0 triangles, 1 strip, 3 lines, 4 line
    // strip, 5 points); -1 without one.
    int geometryTopology = -1;
    int patchVertices = 0;
    int textureCount = 0;
    std::vector<UniformBlockGLES> uniformBlocks;
    // 16 bytes per uniform location, every byte 0xFF at first: an upload
    // equal to the cached bytes is skipped.
    std::vector<uint8_t> valueCache;
    // The per-draw matrices last sent, by their place in the per-draw
    // table: a camera and an object that did not move are not sent again.
    struct SentMatrix
    {
        GLint location = -1;
        float value[16];
    };
    SentMatrix sentPerDrawMatrices[kShaderPerDrawMatrixCount];
};

// Builds the program of one text. name is for messages (null: "<unknown>");
// channels and parameters receive the inputs and the reflected values.
GLShaderProgram* CreateGLShaderProgram(const char* source, const char* name, ChannelAssigns& channels,
                                       GpuProgramParameters& parameters);

// Compile status of a shader; on failure the report goes to the console,
// the shader is deleted and its name becomes -1.
bool CheckShaderCompiledGLES(GLFunctionsGLES& gl, GLuint& shader);
// Link status; on failure the error names the driver's log and the program
// is deleted (unbound first when current).
bool CheckProgramLinkedGLES(GLFunctionsGLES& gl, GLuint& program);

// The attribute location of each input row's names, and the channel bound.
// False when a row needs a location the device lacks.
bool BindVertexInputsGLES(GLFunctionsGLES& gl, GLuint program, const std::string& text, ChannelAssigns& channels);
