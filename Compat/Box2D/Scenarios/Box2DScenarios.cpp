#include "Compat/Box2D/Scenarios/Box2DScenarios.h"

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <vector>

namespace
{
const float kStep = 1.0f / 60.0f;

b2Body* AddGround(b2World& world)
{
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(5.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    ground->CreateFixture(&box, 0.0f);
    return ground;
}

b2Body* AddBody(b2World& world, b2BodyType type, float x, float y)
{
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    return world.CreateBody(&def);
}

// A ball hits the ground at about 2.4 units per second with full restitution
// after the threshold was raised to 10 at run time: no bounce is left.
double RaisedThresholdBounce()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2Body* ground = AddGround(world);
    ground->GetFixtureList()->SetRestitution(1.0f);
    b2Body* ball = AddBody(world, b2_dynamicBody, 0.0f, 0.8f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    def.restitution = 1.0f;
    ball->CreateFixture(&def);
#ifdef QUELT_BOX2D_PATCHED
    const float saved = b2_velocityThreshold;
    b2_velocityThreshold = 10.0f;
#endif
    float highestUpward = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        world.Step(kStep, 8, 3);
        highestUpward = std::max(highestUpward, ball->GetLinearVelocity().y);
    }
#ifdef QUELT_BOX2D_PATCHED
    b2_velocityThreshold = saved;
#endif
    return highestUpward;
}

// A fixture created without a mass reset leaves the mass that was set.
double FixtureWithoutMassReset()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBody(world, b2_dynamicBody, 0.0f, 0.0f);
    b2MassData mass;
    mass.mass = 7.0f;
    mass.center.SetZero();
    mass.I = 1.0f;
    body->SetMassData(&mass);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2FixtureDef def;
    def.shape = &box;
    def.density = 1.0f;
#ifdef QUELT_BOX2D_PATCHED
    body->CreateFixture(&def, false);
#else
    body->CreateFixture(&def);
#endif
    return body->GetMass();
}

// A unit box and a trigger circle of the same density: the mass reset
// counts the box alone.
double TriggerAddsNoMass()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBody(world, b2_dynamicBody, 0.0f, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    def.isSensor = true;
    body->CreateFixture(&def);
    body->ResetMassData();
    return body->GetMass();
}

// Setting an angular velocity on a body with fixed rotation.
double FixedRotationAngularVelocity()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBody(world, b2_dynamicBody, 0.0f, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    body->SetFixedRotation(true);
    body->SetAngularVelocity(5.0f);
    return body->GetAngularVelocity();
}

// A box resting on the ground whose contact is switched off once, in the
// first pre-solve: where it is a second later.
class DisableOnce : public b2ContactListener
{
public:
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        if (m_Done)
            return;
        m_Done = true;
#ifdef QUELT_BOX2D_PATCHED
        contact->SetDisabledForLifetime(true);
#else
        contact->SetEnabled(false);
#endif
    }

private:
    bool m_Done = false;
};

double ContactDisabledForLifetime()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    DisableOnce listener;
    world.SetContactListener(&listener);
    AddGround(world);
    b2Body* box = AddBody(world, b2_dynamicBody, 0.0f, 0.5f);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    box->CreateFixture(&shape, 1.0f);
    for (int i = 0; i < 60; ++i)
        world.Step(kStep, 8, 3);
    return box->GetPosition().y;
}

// A kinematic trigger over a static box with a filter that allows every
// pair: how many contacts begin.
class CountBegins : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { ++count; }
    int count = 0;
};

class AllowAll : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture*, b2Fixture*) override { return true; }
};

double KinematicTriggerOverStatic()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    CountBegins listener;
    AllowAll filter;
    world.SetContactListener(&listener);
    world.SetContactFilter(&filter);
    AddGround(world);
    b2Body* trigger = AddBody(world, b2_kinematicBody, 0.0f, 0.2f);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef def;
    def.shape = &shape;
    def.isSensor = true;
    trigger->CreateFixture(&def);
    for (int i = 0; i < 3; ++i)
        world.Step(kStep, 8, 3);
    return listener.count;
}

// A box dropped onto an open chain without ghost vertices, running left to
// right: it rests on top (y about 0.5) only when the chain is two-sided.
double ChainWithoutGhostsIsTwoSided()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2Body* ground = AddBody(world, b2_staticBody, 0.0f, 0.0f);
    const b2Vec2 points[2] = {b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f)};
    b2ChainShape chain;
#ifdef QUELT_BOX2D_PATCHED
    chain.CreateChain(points, 2);
#else
    chain.CreateChain(points, 2, points[0], points[1]);
#endif
    ground->CreateFixture(&chain, 0.0f);
    b2Body* box = AddBody(world, b2_dynamicBody, 0.0f, 1.0f);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    box->CreateFixture(&shape, 1.0f);
    for (int i = 0; i < 90; ++i)
        world.Step(kStep, 8, 3);
    return box->GetPosition().y;
}

// A 1 Hz spring (no gravity, no damping) between the ground and a body whose
// mass doubles after the joint was made: the frequency measured from the
// swing stays 1 Hz when the stiffness follows the current mass each step
// (stock: a stiffness fixed at creation gives 1/sqrt(2) Hz).
double SpringFrequencyAfterMassDoubles()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddBody(world, b2_staticBody, 0.0f, 0.0f);
    b2Body* body = AddBody(world, b2_dynamicBody, 0.0f, -2.5f);
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    body->CreateFixture(&circle, 1.0f);
    b2DistanceJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.localAnchorA.SetZero();
    def.localAnchorB.SetZero();
    def.length = 2.0f;
    def.minLength = 2.0f;
    def.maxLength = 2.0f;
#ifdef QUELT_BOX2D_PATCHED
    def.frequencyHz = 1.0f;
    def.dampingRatio = 0.0f;
#else
    def.minLength = 0.0f;
    def.maxLength = 100.0f;
    b2LinearStiffness(def.stiffness, def.damping, 1.0f, 0.0f, ground, body);
#endif
    world.CreateJoint(&def);
    b2MassData mass;
    body->GetMassData(&mass);
    mass.mass *= 2.0f;
    mass.I *= 2.0f;
    body->SetMassData(&mass);
    const float h = 1.0f / 240.0f;
    float previous = body->GetPosition().y + 2.0f;
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (int i = 1; i <= 240 * 5; ++i)
    {
        world.Step(h, 8, 3);
        const float d = body->GetPosition().y + 2.0f;
        if (previous < 0.0f && d >= 0.0f)
        {
            const double t = h * (i - 1 + previous / (previous - d));
            if (firstCrossing < 0.0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
        previous = d;
    }
    return crossings > 1 ? (crossings - 1) / (lastCrossing - firstCrossing) : 0.0;
}

// A mouse joint that holds a body-local anchor (1, 0) of a body at the
// origin and pulls it to the target (0, 0): the body ends near x = -1
// (stock: the anchor is the target's point, so nothing moves).
double MouseJointLocalAnchor()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddBody(world, b2_staticBody, 0.0f, 0.0f);
    b2Body* body = AddBody(world, b2_dynamicBody, 0.0f, 0.0f);
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    body->CreateFixture(&circle, 1.0f);
    body->SetFixedRotation(true);
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target.Set(0.0f, 0.0f);
    def.maxForce = 1000.0f;
#ifdef QUELT_BOX2D_PATCHED
    def.useLocalAnchorB = true;
    def.localAnchorB.Set(1.0f, 0.0f);
    def.frequencyHz = 5.0f;
    def.dampingRatio = 1.0f;
#else
    b2LinearStiffness(def.stiffness, def.damping, 5.0f, 1.0f, ground, body);
#endif
    world.CreateJoint(&def);
    for (int i = 0; i < 180; ++i)
        world.Step(kStep, 8, 3);
    return body->GetPosition().x;
}

// The frequency (Hz) of a value sampled every h seconds, from its upward
// zero crossings.
double CrossingFrequency(const float* values, int count, float h)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
        if (values[i - 1] < 0.0f && values[i] >= 0.0f)
        {
            const double t = h * (i - 1 + values[i - 1] / (values[i - 1] - values[i]));
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) / (last - first) : 0.0;
}

// A 1 Hz wheel suspension and a 1 Hz soft weld whose bodies double their
// mass and inertia after the joints were made: both still swing at 1 Hz
// when the stiffness follows the current masses (stock: 1/sqrt(2) Hz).
// The two frequencies are returned as their mean.
double WheelAndWeldFrequenciesAfterMassDoubles()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddBody(world, b2_staticBody, 0.0f, 0.0f);
    b2Body* wheel = AddBody(world, b2_dynamicBody, 0.0f, 0.3f);
    b2Body* welded = AddBody(world, b2_dynamicBody, 5.0f, 0.0f);
    welded->SetTransform(b2Vec2(5.0f, 0.0f), 0.2f);
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    wheel->CreateFixture(&circle, 1.0f);
    welded->CreateFixture(&circle, 1.0f);
    b2WheelJointDef w;
    w.bodyA = ground;
    w.bodyB = wheel;
    w.localAnchorA.SetZero();
    w.localAnchorB.SetZero();
    w.localAxisA.Set(0.0f, 1.0f);
    b2WeldJointDef d;
    d.bodyA = ground;
    d.bodyB = welded;
    d.localAnchorA.Set(5.0f, 0.0f);
    d.localAnchorB.SetZero();
    d.referenceAngle = 0.0f;
#ifdef QUELT_BOX2D_PATCHED
    w.frequencyHz = 1.0f;
    w.dampingRatio = 0.0f;
    d.frequencyHz = 1.0f;
    d.dampingRatio = 0.0f;
#else
    b2LinearStiffness(w.stiffness, w.damping, 1.0f, 0.0f, ground, wheel);
    b2AngularStiffness(d.stiffness, d.damping, 1.0f, 0.0f, ground, welded);
#endif
    world.CreateJoint(&w);
    world.CreateJoint(&d);
    for (b2Body* body : {wheel, welded})
    {
        b2MassData mass;
        body->GetMassData(&mass);
        mass.mass *= 2.0f;
        mass.I *= 2.0f;
        body->SetMassData(&mass);
    }
    const float h = 1.0f / 240.0f;
    const int n = 240 * 5;
    std::vector<float> heights, angles;
    for (int i = 0; i < n; ++i)
    {
        world.Step(h, 8, 3);
        heights.push_back(wheel->GetPosition().y);
        angles.push_back(welded->GetAngle());
    }
    return 0.5 * (CrossingFrequency(heights.data(), n, h) + CrossingFrequency(angles.data(), n, h));
}
} // namespace

// Box2D's process-wide call counters, where the library still has them.
extern int32 b2_gjkCalls __attribute__((weak));
extern int32 b2_toiCalls __attribute__((weak));

namespace
{
// How far one distance query and one time-of-impact query move the global
// counters: shared state that concurrent queries would race on.
double GlobalQueryCounters()
{
    b2CircleShape a, b;
    a.m_radius = b.m_radius = 0.5f;
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA.Set(b2Vec2(0.0f, 0.0f), 0.0f);
    input.transformB.Set(b2Vec2(3.0f, 0.0f), 0.0f);
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    const int gjkBefore = &b2_gjkCalls != nullptr ? b2_gjkCalls : 0;
    b2Distance(&output, &cache, &input);
    const int gjkMoved = &b2_gjkCalls != nullptr ? b2_gjkCalls - gjkBefore : 0;
    b2TOIInput toi;
    toi.proxyA = input.proxyA;
    toi.proxyB = input.proxyB;
    toi.sweepA.localCenter.SetZero();
    toi.sweepA.c0.Set(0.0f, 0.0f);
    toi.sweepA.c.Set(2.0f, 0.0f);
    toi.sweepA.a0 = toi.sweepA.a = toi.sweepA.alpha0 = 0.0f;
    toi.sweepB = toi.sweepA;
    toi.sweepB.c0.Set(3.0f, 0.0f);
    toi.sweepB.c.Set(3.0f, 0.0f);
    toi.tMax = 1.0f;
    b2TOIOutput toiOutput;
    const int toiBefore = &b2_toiCalls != nullptr ? b2_toiCalls : 0;
    b2TimeOfImpact(&toiOutput, &toi);
    const int toiMoved = &b2_toiCalls != nullptr ? b2_toiCalls - toiBefore : 0;
    return double(gjkMoved + toiMoved);
}

// Forty circles on one point, with the budget at 100 contacts: the first
// step adds 100 of the 780 pairs and says that it left some out.
double ContactBudget()
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < 40; ++i)
        AddBody(world, b2_dynamicBody, 0.0f, 0.0f)->CreateFixture(&circle, 1.0f);
#ifdef QUELT_BOX2D_PATCHED
    const int32 saved = b2_maxContacts;
    b2_maxContacts = 100;
#endif
    world.Step(kStep, 8, 3);
    double result = double(world.GetContactCount());
#ifdef QUELT_BOX2D_PATCHED
    b2_maxContacts = saved;
    result += world.GetContactManager().m_pairsLeftOut ? 0.5 : 0.0;
#endif
    return result;
}

const Box2DScenario kScenarios[] = {
    {"ContactBudget", &ContactBudget},
    {"ChainWithoutGhostsIsTwoSided", &ChainWithoutGhostsIsTwoSided},
    {"SpringFrequencyAfterMassDoubles", &SpringFrequencyAfterMassDoubles},
    {"MouseJointLocalAnchor", &MouseJointLocalAnchor},
    {"WheelAndWeldFrequenciesAfterMassDoubles", &WheelAndWeldFrequenciesAfterMassDoubles},
    {"GlobalQueryCounters", &GlobalQueryCounters},
    {"RaisedThresholdBounce", &RaisedThresholdBounce},
    {"FixtureWithoutMassReset", &FixtureWithoutMassReset},
    {"TriggerAddsNoMass", &TriggerAddsNoMass},
    {"FixedRotationAngularVelocity", &FixedRotationAngularVelocity},
    {"ContactDisabledForLifetime", &ContactDisabledForLifetime},
    {"KinematicTriggerOverStatic", &KinematicTriggerOverStatic},
    {nullptr, nullptr},
};
} // namespace

extern "C" __attribute__((visibility("default"))) const Box2DScenario* QueltBox2DScenarios()
{
    return kScenarios;
}
