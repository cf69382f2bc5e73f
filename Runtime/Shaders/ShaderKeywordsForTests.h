#pragma once
// Gives a test a fresh keyword registry (only the built-in names) and gives
// the process's back when the test ends.

#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

class FreshShaderKeywordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = ExchangeShaderKeywordRegistry(nullptr);
        InitShaderKeywords();
    }
    void TearDown() override
    {
        CleanupShaderKeywords();
        ExchangeShaderKeywordRegistry(m_Previous);
    }

private:
    ShaderKeywordRegistry* m_Previous = nullptr;
};
