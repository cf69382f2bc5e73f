#pragma once
// A test fixture that produces objects of registered classes and destroys
// them after each test. Main thread.

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <vector>

class ProducedObjectsTestBase : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    // Null when the class cannot be produced.
    template <class T> T* Make()
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
            m_Objects.push_back(object);
        return static_cast<T*>(object);
    }

    std::vector<Object*> m_Objects;
};
