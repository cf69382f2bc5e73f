#pragma once
// The compute shaders the team wrote, as compute shader assets: each one GLSL
// kernel source for OpenGL Core, whose bindings the device reads from the
// program when the player loads it.

class ComputeShader;
class GameBuilder;

// Null when the team wrote no compute shader of that file name.
ComputeShader* CreateTeamMadeComputeShaderAsset(GameBuilder& builder, const char* fileName);
