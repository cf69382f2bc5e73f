#pragma once
// Tests of coroutines, messages, invocations and queries: a scripting
// manager loaded with the engine and test assemblies, a delayed-call manager
// on the test's own clock, and game objects whose script behaviours carry
// instances of the test scripts. A frame runs the delayed-call passes in the
// player loop's order. Main thread.

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

class ScriptBehaviourTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        Quelt::GameObject::InitializeClass();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        namespace fs = std::filesystem;
        m_Folder = fs::temp_directory_path() / ("quelt-scripts-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        m_PreviousFolder = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());

        m_Mono = Make<MonoManager>();
        ASSERT_NE(m_Mono, nullptr);
        m_Mono->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        ASSERT_EQ(m_Mono->ReloadAssembly(), MonoManager::kAssembliesLoaded);

        m_PreviousCalls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Calls, nullptr);
        m_Calls->SetTimeSource(&m_Clock);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        m_Ready = true;
        Trace();
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            for (int id : m_Roots)
                if (Object* object = Object::IDToPointer(id))
                    DestroyObjectHighLevel(object);
            m_Calls->ClearAll();
            SetManagerInContext(ManagerContext::kDelayedCallManager, m_PreviousCalls);
            DestroySingleObject(m_Calls);
            GetFileSystem()->SetCurrentDirectory(m_PreviousFolder.c_str());
            FinalizeUnreachableTestObjects();
        }
        ProducedObjectsTestBase::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // An active game object (under parent, when given) with one behaviour
    // per script class named, each with a new instance of its class.
    Quelt::GameObject& MakeObject(const char* name, std::vector<const char*> scripts,
                                  Quelt::GameObject* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        for (const char* script : scripts)
        {
            Quelt::Component* component = AddComponentWithRequirements(go, ClassID(MonoBehaviour), nullptr, nullptr);
            EXPECT_NE(component, nullptr);
            ScriptingClassPtr klass = TestClass(script);
            EXPECT_NE(klass, nullptr) << script;
            static_cast<MonoBehaviour*>(component)->SetScriptClass(klass);
            EXPECT_NE(static_cast<MonoBehaviour*>(component)->GetInstance(), nullptr) << script;
        }
        if (parent)
            go.GetComponent<Transform>().SetParent(&parent->GetComponent<Transform>());
        else
            m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    static MonoBehaviour& BehaviourOf(Quelt::GameObject& go, int index = 0)
    {
        int seen = 0;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (go.GetComponentClassIDAtIndex(i) == ClassID(MonoBehaviour) && seen++ == index)
                return static_cast<MonoBehaviour&>(go.GetComponentAtIndex(i));
        ADD_FAILURE() << "no behaviour " << index;
        return static_cast<MonoBehaviour&>(go.GetComponentAtIndex(0));
    }
    static ScriptingMethodMono Method(MonoBehaviour& behaviour, const char* name)
    {
        return Scripting::FindMethod(Scripting::GetObjectClass(behaviour.GetInstance()), name,
                                     Scripting::kInstanceOnly);
    }
    static void SetField(MonoBehaviour& behaviour, const char* name, void* value)
    {
        ScriptingObjectPtr instance = behaviour.GetInstance();
        MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(instance), name);
        ASSERT_NE(field, nullptr) << name;
        gMono.mono_field_set_value(instance, field, value);
    }
    static void SetObjectField(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr value)
    {
        SetField(behaviour, name, value);
    }
    static void SetTag(MonoBehaviour& behaviour, const char* tag)
    {
        SetField(behaviour, "tag", Scripting::NewManagedString(tag));
    }
    // The words the scripts added since the last call.
    static std::string Trace() { return TestString(CallTestMethod("Trace", "Take")); }

    // One frame in the player loop's order: frame start, the fixed steps,
    // the update (what the callback does), the passes after the update and
    // the late update, end of frame. Returns the words of each pass that had
    // any, as "pass: words; ...".
    template <class Update = void (*)()>
    std::string Frame(double deltaTime, int fixedSteps = 1, Update update = nullptr)
    {
        ++m_Clock.frame;
        m_Clock.frameTime += deltaTime;
        std::string passes;
        auto note = [&](const char* name)
        {
            const std::string words = Trace();
            if (!words.empty())
                passes += (passes.empty() ? "" : "; ") + std::string(name) + ": " + words;
        };
        auto pass = [&](const char* name, int mode)
        {
            m_Calls->RunDueCalls(mode);
            note(name);
        };
        pass("start", DelayedCallManager::kDelayedFrameStart);
        for (int i = 0; i < fixedSteps; ++i)
        {
            m_Clock.fixedTime += deltaTime / fixedSteps;
            m_Clock.inFixedStep = true;
            pass("fixed", DelayedCallManager::kDelayedFixedStep);
            m_Clock.inFixedStep = false;
        }
        if constexpr (!std::is_same_v<Update, void (*)()>)
            update();
        else if (update)
            update();
        note("update");
        pass("after update", DelayedCallManager::kDelayedFrameStep);
        pass("after late", DelayedCallManager::kDelayedFrameStep);
        pass("end", DelayedCallManager::kDelayedFrameEnd);
        return passes;
    }

    DelayedCallTestClock m_Clock;
    MonoManager* m_Mono = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Object* m_PreviousCalls = nullptr;
    std::vector<int> m_Roots;
    std::filesystem::path m_Folder;
    std::string m_PreviousFolder;
    bool m_Ready = false;
};
