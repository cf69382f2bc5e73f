/*
 * Holds one global record of the last scripted SetPass; the shader is kept as a reference and
 * compared by instance ID, while the channels are a borrowed pointer.
 */
#include "Runtime/Shaders/ScriptingSetPassState.h"

#include "Runtime/Shaders/Shader.h"

namespace
{
ScriptingSetPassState gScriptingSetPass;
}

ScriptingSetPassState& GetScriptingSetPassState()
{
    return gScriptingSetPass;
}

void RecordScriptingSetPass(const Shader* shader, const ChannelAssigns* channels)
{
    gScriptingSetPass.shader = PPtr<Shader>(shader);
    gScriptingSetPass.channels = channels;
}

void ClearScriptingSetPassChannelsOf(const Shader& shader)
{
    if (gScriptingSetPass.shader.GetInstanceID() == shader.GetInstanceID())
        gScriptingSetPass.channels = nullptr;
}
