#pragma once
// Small worlds that show, one each, what the engine's Box2D patches change.
// Built twice: into the tests against the patched Box2D, and into a module
// against Debian's stock library that the tests open on their own.

extern "C"
{
    struct Box2DScenario
    {
        const char* name;
        double (*run)();
    };

    // The scenarios, ended by a row with a null name.
    typedef const Box2DScenario* (*Box2DScenariosFunction)();
    const Box2DScenario* QueltBox2DScenarios();
}
