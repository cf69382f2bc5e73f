#include "Tools/GameBuilder/DemoGame.h"

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManagerAssemblyNames.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

void BuildDemoGame(GameBuilder& builder)
{
    const std::vector<Object*> managers = builder.CreateGlobalManagers();
    if (Object* settings = managers[ManagerContext::kPlayerSettings])
        static_cast<PlayerSettings*>(settings)->productName = kDemoProductName;
    if (Object* scripting = managers[ManagerContext::kMonoManager])
        SetScriptingManagerAssemblyNames(*scripting, {"QueltEngine.dll", "", kDemoScriptAssembly});
    builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
    PlaceBuiltinResourceFiles(builder);

    const QueltStr scene = GameBuilder::SceneFileName(0);
    const QueltStr shared = GameBuilder::SharedAssetsFileName(0);
    builder.GetPreloadData(shared.c_str());

    Quelt::GameObject& world = builder.CreateGameObject("World");
    Quelt::GameObject& ground = builder.CreateGameObject("Ground", &world);
    ground.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, -1.0f, 0.0f));
    Quelt::GameObject& tower = builder.CreateGameObject("Tower", &world);
    tower.QueryComponentTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 3.0f));
    Quelt::GameObject& flag = builder.CreateGameObject("Flag", &tower);
    flag.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 4.0f, 0.0f));
    Quelt::GameObject& camera = builder.CreateGameObject("Main Camera");
    camera.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, -10.0f));

    // The script asset and the one behaviour that runs it.
    MonoScript& script = builder.CreateObject<MonoScript>();
    script.SetName(kDemoScriptClass);
    script.SetNames(kDemoScriptClass, kDemoScriptNamespace, kDemoScriptAssembly);
    builder.Place(scene.c_str(), script);
    Quelt::GameObject& game = builder.CreateGameObject("Game");
    MonoBehaviour& behaviour = builder.CreateObject<MonoBehaviour>();
    game.AddComponentInternal(&behaviour);
    behaviour.SetScript(PPtr<MonoScript>(script.GetInstanceID()));

    builder.PlaceHierarchy(scene.c_str(), world);
    builder.PlaceHierarchy(scene.c_str(), camera);
    builder.PlaceHierarchy(scene.c_str(), game);
}

bool WriteDemoGame(const char* dataFolder, QueltStr* error)
{
    GameBuilder builder;
    BuildDemoGame(builder);
    return builder.WriteDataFolder(dataFolder, error) && CopyScriptingRuntime(dataFolder, error) &&
           CompileScriptAssembly({QUELT_DEMO_SCRIPTS_DIR "/DemoScript.cs"}, ManagedFolder(dataFolder).c_str(),
                                 kDemoScriptAssembly, error);
}
