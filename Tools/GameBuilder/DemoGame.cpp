/*
 * Turns the demo's description into a game, placed in a caller's builder or written out as a data
 * folder. Both ways read the same description and return false with the reason on failure.
 */
#include "Tools/GameBuilder/DemoGame.h"

#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <string>

const char* DemoDescriptionPath()
{
    return QUELT_DEMO_DESCRIPTION;
}

bool BuildDemoGame(GameBuilder& builder, QueltStr* error)
{
    std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName(kDemoScriptAssembly);
    std::string reason;
    if (BuildGameFromDescription(DemoDescriptionPath(), builder, *scripts, &reason))
        return true;
    // The reason is dropped for a caller that passes null, as the default argument does.
    if (error)
        *error = reason.c_str();
    return false;
}

bool WriteDemoGame(const char* dataFolder, QueltStr* error)
{
    GameDescriptionOptions options;
    // In place, and without loading the managed runtime into the caller.
    options.useManagedRuntime = false;
    std::string reason;
    if (WriteGameFromDescription(DemoDescriptionPath(), dataFolder, options, &reason))
        return true;
    if (error)
        *error = reason.c_str();
    return false;
}
