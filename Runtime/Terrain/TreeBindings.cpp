/*
 * Exposes Tree's properties to scripts through one table of name and function pairs, which
 * registration walks and the getter hands out. Each accessor first converts the raw script object
 * with Self<Tree>.
 */
#include "Runtime/Terrain/TreeBindings.h"

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Terrain/Tree.h"

namespace
{
using ScriptBindings::Self;

// Tree data lives in the editor only: the player answers null and keeps
// nothing.
ScriptingObjectPtr Tree_get_data(ScriptingObjectPtr self)
{
    Self<Tree>(self);
    return nullptr;
}
void Tree_set_data(ScriptingObjectPtr self, ScriptingObjectPtr data)
{
    // Both arguments are converted and both results dropped, so an assignment changes nothing in
    // the tree.
    Self<Tree>(self);
    (void)Scripting::GetInstanceIDFromScriptingWrapper(data);
}
bool Tree_get_hasSpeedTreeWind(ScriptingObjectPtr self)
{
    return Self<Tree>(self).HasSpeedTreeWind();
}

// Method is pasted into both the name and the symbol, so the two cannot drift apart: get_data
// gives "QueltEngine.Tree::get_data" and &Tree_get_data. The cast drops the signature.
#define TREE_ROW(Method)                                                                                               \
    {                                                                                                                  \
        "QueltEngine.Tree::" #Method, reinterpret_cast<const void*>(&Tree_##Method)                                    \
    }

const TerrainInternalCallRow kTreeRows[] = {
    TREE_ROW(get_data),
    TREE_ROW(set_data),
    TREE_ROW(get_hasSpeedTreeWind),
    {nullptr, nullptr},
};
#undef TREE_ROW
} // namespace

const TerrainInternalCallRow* GetTreeInternalCalls()
{
    return kTreeRows;
}

void RegisterTreeInternalCalls()
{
    // The null name is the loop's only end.
    for (const TerrainInternalCallRow* row = kTreeRows; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
