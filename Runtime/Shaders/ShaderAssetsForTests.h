#pragma once
// For the tests of shader assets and materials: the object model, a main
// device that makes programs (and, when asked, records display lists that
// count their calls), the built-in error shader made from text, and the
// shared pass context. Every object made through Make or MakeShader is
// destroyed at the end of the test.

#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <string>

// Two programs that every renderer runs.
inline std::string ShaderProgramsForTests()
{
    return "Program \"vp\" { SubProgram { \"v\" Bind \"vertex\" Vertex } } Program \"fp\" { SubProgram { \"f\" } }";
}

inline std::string ErrorShaderTextForTests()
{
    return "Shader \"Hidden/InternalErrorShader\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }";
}

// Counts replays and live lists.
class CountingDisplayList final : public GfxDisplayList
{
public:
    explicit CountingDisplayList(int& live, int& calls) : m_Live(live), m_Calls(calls) { ++m_Live; }
    ~CountingDisplayList() override { --m_Live; }
    void Call(const ShaderPropertySheet*) override { ++m_Calls; }

private:
    int& m_Live;
    int& m_Calls;
};

// A device that agrees to record when told to, as the threaded client does.
class RecordingShaderTestDevice : public ShaderTestGfxDevice
{
public:
    bool BeginRecording() override
    {
        if (!records)
            return false;
        ++recordings;
        return true;
    }
    bool EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet*) override
    {
        *outDisplayList = QUELT_NEW(CountingDisplayList, kMemGfxDevice)(liveLists, listCalls);
        return true;
    }
    void CountSetPassCall() override { ++setPassCalls; }

    bool records = false;
    int recordings = 0;
    int liveLists = 0;
    int listCalls = 0;
    int setPassCalls = 0;
};

// The fixture over any device a test needs as the main one (a test of
// device-level drawing brings its own recording device).
template <class TestDevice> class ShaderAssetTestOn : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        // The class set-up that the engine's start runs.
        Shader::InitializeClass();
        Quelt::Material::InitializeClass();
        CreateSharedPassContext();
        s_Current = this;
        m_PreviousLookup = SetBuiltinShaderLookup(&Lookup);
        m_ErrorShader = MakeShader(ErrorShaderTextForTests());
        Shader::GetErrorShader();
    }
    void TearDown() override
    {
        Quelt::Material::ResetAllMaterialsCachedPasses();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != m_ErrorShader)
                DestroySingleObject(*it);
        m_Objects.clear();
        Shader::CleanupDefaultShader();
        DestroySingleObject(m_ErrorShader);
        SetBuiltinShaderLookup(m_PreviousLookup);
        s_Current = nullptr;
    }

    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = Make<Shader>();
        shader->SetScript(QueltStr(text.c_str()));
        return shader;
    }
    Quelt::Material* MakeMaterial(Shader* shader)
    {
        Quelt::Material* material = Make<Quelt::Material>();
        material->Reset();
        material->AwakeFromLoad(kAwakeCreatedFromCode);
        if (shader != nullptr)
            material->SetShader(shader);
        return material;
    }
    // Objects made by the code under test, destroyed with the rest.
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    static Shader* Lookup(const char* fileName)
    {
        if (s_Current == nullptr)
            return nullptr;
        if (std::string(fileName) == "Internal-ErrorShader.shader")
            return s_Current->m_ErrorShader;
        if (std::string(fileName) == "Internal-Clear.shader")
            return s_Current->m_ClearShader;
        if (std::string(fileName) == "Internal-BlitCopy.shader")
            return s_Current->m_BlitCopyShader;
        return nullptr;
    }

    TestDevice m_Device;
    ScopedMainGfxDevice m_Main{m_Device};
    Shader* m_ErrorShader = nullptr;
    Shader* m_ClearShader = nullptr;
    Shader* m_BlitCopyShader = nullptr;
    BuiltinShaderLookup m_PreviousLookup = nullptr;
    static inline ShaderAssetTestOn* s_Current = nullptr;
};

typedef ShaderAssetTestOn<RecordingShaderTestDevice> ShaderAssetTest;
