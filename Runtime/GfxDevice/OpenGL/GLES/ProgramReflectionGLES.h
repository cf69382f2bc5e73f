#pragma once
// What a linked GLSL program reads, under the engine's names: uniforms
// (GL's own built-in names turned into the engine's built-ins), arrays with
// one entry per element, samplers as texture parameters, uniform blocks as
// constant buffers. And the upload of a value stream to the program, which
// skips vectors equal to the ones its locations already hold. Device
// thread, with the program current.

#include <cstdint>
#include <cstddef>

class GLShaderProgram;
class GpuProgramParameters;
class GLFunctionsGLES;
class UniformBufferListGLES;

void ReflectProgramGLES(GLShaderProgram& program, GpuProgramParameters& parameters);

// The engine name of one of GL's built-in uniform names, or null.
const char* GetEngineNameOfGLBuiltinGLES(const char* glName);

// Makes the program current and uploads the stream of
// GpuProgramParameters::PrepareValues: the values outside constant buffers
// to the program, those inside into the list's copies (when one is given).
// Returns the stream position after the value lists (the texture bindings).
const uint8_t* ApplyProgramParametersGLES(GLFunctionsGLES& gl, GLShaderProgram& program,
                                          const GpuProgramParameters& parameters, const uint8_t* stream,
                                          UniformBufferListGLES* uniformBuffers);
