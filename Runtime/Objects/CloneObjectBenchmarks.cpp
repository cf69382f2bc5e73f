/*
 * Times cloning a hierarchy of 1000 game objects against building the same hierarchy by hand, and
 * reports both rates and their ratio. One source tree is built through MakeNode before the timed
 * loop and cloned in each iteration. DestroyHierarchy frees the clone and the hand-built peer
 * inside their own timed spans, so both sides pay for tear-down. The object model has to be set up
 * before the first node is produced.
 */
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Objects/CloneObjectTestClasses.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

QUELT_REGISTER_CORE_CLASS(CloneTestComponent, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CloneTestComponent)

namespace
{
using Quelt::GameObject;

constexpr int kHierarchySize = 1000;
constexpr int kChildrenPerNode = 10;

template <class T> T* ProduceDefault()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// One game object with a transform and a component referring to its parent's
// game object, built the direct way.
Transform* MakeNode(Transform* parent, int32_t value)
{
    GameObject& go = *ProduceDefault<GameObject>();
    go.Reset();
    go.SetName("Node");
    go.AwakeFromLoad(kAwakeCreatedFromCode);
    Transform* t = ProduceDefault<Transform>();
    t->Reset();
    go.AddComponentInternal(t);
    CloneTestComponent* c = ProduceDefault<CloneTestComponent>();
    c->m_Value = value;
    // Only the root has no target, so 999 of the 1000 components hold a reference into their own
    // tree.
    c->m_Target = parent ? &parent->GetGameObject() : nullptr;
    go.AddComponentInternal(c);
    if (parent)
        t->SetParent(parent, Transform::kSetParentNoMessages);
    return t;
}

// kHierarchySize game objects, breadth first, kChildrenPerNode per node.
Transform* BuildHierarchy()
{
    std::vector<Transform*> nodes;
    nodes.reserve(kHierarchySize);
    nodes.push_back(MakeNode(nullptr, 0));
    // Breadth-first parent index: nodes 1 to 10 get parent 0, node 11 gets 1, node 999 gets 99.
    // The index is below i, so the parent has already been built.
    for (int i = 1; i < kHierarchySize; ++i)
        nodes.push_back(MakeNode(nodes[size_t((i - 1) / kChildrenPerNode)], i));
    return nodes[0];
}

// Unlinks and frees a whole subtree, children first.
void DestroyHierarchy(Transform& t)
{
    // A destroyed child does not remove itself from this list, so the count and the remaining
    // indices stay valid during the loop. The stale entries are cleared right after it.
    for (int i = t.GetChildrenCount() - 1; i >= 0; --i)
        DestroyHierarchy(t.GetChild(i));
    t.GetChildrenInternal().clear();
    t.GetParentPtrInternal() = nullptr;
    Transform::UnlinkFromSceneRoots(t);
    GameObject& go = t.GetGameObject();
    // The transform is itself one of these components, so t must not be used once this loop has
    // run; go was fetched beforehand for that reason. MakeNode adds the transform first, so it
    // goes last.
    while (go.GetComponentCount() > 0)
    {
        Quelt::Component* component = go.GetComponentPtrAtIndex(go.GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
    }
    DestroySingleObject(&go);
}

// Engine: instantiate the hierarchy and destroy it. Peer: build the same
// hierarchy directly and destroy it. Ratio = engine time / peer time.
void BM_InstantiateHierarchy(benchmark::State& state)
{
    EnsureObjectModelForTests();
    GameObject::InitializeClass();
    Transform* source = BuildHierarchy();
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0.0;
    double peerSeconds = 0.0;
    for (auto _ : state)
    {
        // The framework's own time covers both halves of an iteration, so the comparison rests on
        // these three clock readings and the counters made from them.
        const Clock::time_point start = Clock::now();
        Object* clone = CloneObjectAndRename(source->GetGameObject());
        Transform* cloneRoot = static_cast<GameObject*>(clone)->QueryComponentTransform<Transform>();
        DestroyHierarchy(*cloneRoot);
        const Clock::time_point middle = Clock::now();
        Transform* peer = BuildHierarchy();
        DestroyHierarchy(*peer);
        const Clock::time_point end = Clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        peerSeconds += std::chrono::duration<double>(end - middle).count();
    }
    DestroyHierarchy(*source);
    // With 100 iterations this is 100000 objects; 0.5 engine seconds would give 200000 per second.
    // Zero elapsed time yields 0 instead of a division by zero.
    const double objects = double(kHierarchySize) * double(state.iterations());
    state.counters["engine_objects_per_second"] = engineSeconds > 0.0 ? objects / engineSeconds : 0.0;
    state.counters["peer_objects_per_second"] = peerSeconds > 0.0 ? objects / peerSeconds : 0.0;
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
    bench::ReportPeer(state, "building the hierarchy directly", bench::kNoAim);
}
BENCHMARK(BM_InstantiateHierarchy)->Iterations(100)->Unit(benchmark::kMillisecond);
} // namespace
