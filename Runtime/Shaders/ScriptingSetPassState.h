#pragma once
// What the scripts' last "Material.SetPass" set up: the shader it used and
// the channel assignments it returned. Scripts' immediate mesh draws draw
// with these; the channels point into the shader's runtime form, so a
// shader clears them when it destroys that form. Main thread.

#include "Runtime/Objects/PPtr.h"

class ChannelAssigns;
class Shader;

struct ScriptingSetPassState
{
    PPtr<Shader> shader;
    const ChannelAssigns* channels = nullptr;
};

ScriptingSetPassState& GetScriptingSetPassState();
// Records a script's SetPass (null channels when it set nothing).
void RecordScriptingSetPass(const Shader* shader, const ChannelAssigns* channels);
// The shader's runtime form goes away: channels from it are dropped.
void ClearScriptingSetPassChannelsOf(const Shader& shader);
