#pragma once
// Whether the current quality settings let a shader pass draw: a pass that
// asks for soft vegetation draws only when the quality level has it.
// Main thread.

namespace ShaderLang
{
class Pass;
}
namespace Quelt
{
class Material;
}

bool ShouldRenderPassForQuality(const ShaderLang::Pass& pass, const Quelt::Material& material);
