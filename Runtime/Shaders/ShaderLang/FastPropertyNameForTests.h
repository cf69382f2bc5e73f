#pragma once
// Gives a test a registry of its own: the process's registry is taken aside
// (so Init queues as before start-up) and given back when the test ends.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <gtest/gtest.h>

class FreshPropertyNameRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Previous = ShaderLang::ExchangePropertyNameRegistry(nullptr); }
    void TearDown() override
    {
        ShaderLang::CleanupPropertyNameRegistry();
        ShaderLang::ExchangePropertyNameRegistry(m_Previous);
        // The clean-up took the built-in name lists with it.
        InitBuiltinParamNames();
    }

private:
    ShaderLang::PropertyNameRegistry* m_Previous = nullptr;
};
