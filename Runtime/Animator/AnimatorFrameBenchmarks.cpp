// A whole Animator frame of 1,000 (and 10,000) animated objects beside a
// legacy Animation playing the same clip on as many others, in one process. Each
// object is a root with a child "Cube"; the clip (2 s, looping) moves the
// cube along x = 1 + 2t, y = 0.5t^3 - t^2, z = 3. The animators play a
// one-state or a two-state controller on it (one controller asset shared by
// all); the frame is the director's clock and its frame passes (state
// machines, evaluation jobs, the write to the transforms). The legacy frame
// is the module's frame list. The job queue is either absent (one core: all
// on the main thread) or the player's (every core but one as workers).
// "ratio" is Animator frame time / legacy Animation frame time; the aim is
// within 2: the Animator also steps a state machine that the legacy
// component does not have.
// Both controllers are of the plain shape, so from the second frame on
// every animator steps and evaluates through its flat record
// (AnimatorFastPath.cpp): one sweep in the batch update advances the
// state's time, checks the transitions, samples the clip and writes the
// values, without the controller's graph; the director's walk only notes
// the step at the controller playable, and the write, the root motion pass
// and the change messages stay the generic ones. The all-cores rows run
// on the main thread like the one-core rows: a batch this small does not
// go to the workers.
// Last measured (a 15-core machine under a load of 14 to 20 from other
// builds and benchmarks, pinned to two of cores 9 to 12, this build and
// the one before the flat records interleaved, ten rounds): medians 1.73
// (two-state, all cores; 1.57 to 2.02 over the rounds) to 1.86 (two-state,
// one core; 1.70 to 2.28), the earlier build's 3.95 to 4.66 in the same
// rounds; this build's ratio over the earlier one's has medians of 0.39 to
// 0.44 on every row. When the other work presses on memory both builds'
// ratios climb (the Animator frame waits on memory more than the legacy
// frame does), so compare builds round by round. With root curves taken
// flat as well (these rows' clips move the child, so their path is the
// same), under the load of the whole test suite, three repetitions: 1.68
// to 2.14, medians 1.72 (one state, all cores) to 2.06.
// Where the time goes now (sampled, the two-state row on one core, shares
// of the Animator frame): the flat step 21% (the transitions 3%, the check
// that the record still holds 4%, where each animator's records are first
// touched), the flat evaluation 17% (sampling the clip and writing the
// values 12%), the write and the change messages 17%, the batch's own
// sweeps 17%, the director's walk (the controller playable only) 11%, the
// root motion pass 6%, the clocks the rest.
// Curves on the root go flat as well (the player's table row plays them:
// 1,000 movers whose clip moves their own position, 1.45 to 1.82 times the
// legacy Animations over twelve runs at load 17 to 58, 4.3 to 5.5 before):
// their motion (deltaPosition and the rest) is computed only when a script
// reads it. Still generic, and so at the earlier cost: layers, masks, blend
// trees, behaviours, events, root-motion nodes, applied root motion or an
// OnAnimatorMove handler over root curves, humans, override controllers,
// interruptible transitions and scripted jumps (their animators fall back
// to the graph for as long as they need it).
// At 10,000 (all cores) the batch steps and evaluates its flat records on
// the workers (AnimatorFastPath.cpp, the workers' sweep), in jobs of 512
// animators or more: 2.56 before, 1.77 to 1.95 after, at a load of 50 to
// 130 from other builds; the one-core row stays at about 2.5 (the main
// thread alone waits on every animator's records), and the 1,000 rows
// run as before (a batch of two jobs' worth at least goes to the workers).
// Tried before the flat records and not kept: stepping each animator's
// state machine just before its generic evaluation made the frame 1.45
// times slower (the generic step's and evaluation's code do not stay in
// the first-level caches together; the flat step and evaluation are small
// enough to run one after the other); asking for the graph's memory link
// by link ahead of the evaluation made it 10% slower; spreading 1,000
// such animators over 14 workers made it 1.3 to 1.5 times slower. With the
// flat records, evaluating each animator straight after its step (kept)
// took about a tenth off against a sweep per pass; asking for the records
// two or four animators ahead could not be told apart in the noise.
#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using namespace animator;
using namespace animator::testing;

constexpr float kClipLength = 2.0f;
constexpr uint32_t kGo = 402;

// Frames of exactly 1/60 s without sleeping.
class BenchClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

double CubeY(double t)
{
    return 0.5 * t * t * t - t * t;
}

// One state playing clip 0, no transitions.
AnimatorController& MakeOneStateController(AnimationBlobAllocator& blob, const Parameters& parameters,
                                           const TestClips& clips, std::vector<Object*>& objects)
{
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, blob);
    StateConstant* state =
        CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, 10, 20, 30, 0, true, blob);
    SelectorStateConstant* entry = Selector(blob, true, 700, {{0, {}}});
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, &entry, 1, 1, blob);
    return MakeTestControllerOver(machine, blob, parameters, clips, objects);
}

// The scene: animator rigs and as many legacy rigs (or none), a time
// manager of its own and, for the threaded rows, the job queue.
class AnimatorFrameScene
{
public:
    AnimatorFrameScene(int stateCount, bool allCores, int objects, bool legacy = true)
        : m_Parameters(m_Blob, {{kGo, kBoolType}}), m_Objects(objects)
    {
        InitializeAnimatorClassesForTests();
        InitializeAnimationModuleLists();
        Animation::InitializeClass();
        CreateBehaviourManagers();
        Animation::SetWorldPlayingForTests(1);
        SetTimeManagerClock(&m_Clock);
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(60);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // The rows own the queue: one core means none at all.
        if (JobQueueExists())
        {
            m_Error = "a job queue runs already";
            return;
        }
        if (allCores)
        {
            CreateJobQueue();
            m_OwnsQueue = true;
        }

        AnimationClip* clip = MakeAnimatorClip();
        // Both states of the two-state controller play the one clip.
        m_Clips.m_Table.push_back(clip);
        AnimatorController& controller = stateCount == 1
                                             ? MakeOneStateController(m_Blob, m_Parameters, m_Clips, m_Assets)
                                             : MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kGo, m_Assets);
        for (int i = 0; i < objects; ++i)
        {
            Quelt::GameObject& rig = MakeRig();
            QueltStr error;
            Animator* animator = static_cast<Animator*>(AddComponentByName(rig, "Animator", &error));
            if (animator == nullptr)
            {
                m_Error = error.c_str();
                return;
            }
            animator->SetRuntimeAnimatorController(&controller);
            m_Animators.push_back(animator);
        }

        m_Legacy = MakeLegacyClip();
        for (int i = 0; i < (legacy ? objects : 0); ++i)
        {
            Quelt::GameObject& rig = MakeRig();
            QueltStr error;
            Animation* animation = static_cast<Animation*>(AddComponentByName(rig, "Animation", &error));
            if (animation == nullptr)
            {
                m_Error = error.c_str();
                return;
            }
            animation->SetClips({PPtr<AnimationClip>(m_Legacy)});
            animation->SetClip(m_Legacy);
            animation->Play("Move", Animation::kStopSameLayer);
        }
        // Bindings, graphs and the first evaluation out of the way.
        for (int frame = 0; frame < 3; ++frame)
        {
            AnimatorFrame();
            LegacyFrame();
        }
    }
    ~AnimatorFrameScene()
    {
        Unload();
        if (m_OwnsQueue)
            DestroyJobQueue();
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroySingleObject(*it);
        if (m_Legacy)
            DestroySingleObject(m_Legacy);
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetTimeManagerClock(nullptr);
        Animation::SetWorldPlayingForTests(-1);
    }

    const std::string& Error() const { return m_Error; }

    // Every rig goes, as a scene's unload destroys its roots, and the
    // director's next pass frees what they left.
    void Unload()
    {
        for (Quelt::GameObject* rig : m_Rigs)
            DestroyObjectHighLevel(rig);
        m_Rigs.clear();
        m_Cubes.clear();
        m_Animators.clear();
        GetDirectorManager().RunPass(2);
    }

    // The player loop's director steps of a frame.
    void AnimatorFrame()
    {
        NextFrame();
        DirectorManager& director = GetDirectorManager();
        director.AdvanceFrameTime();
        for (int pass = 2; pass <= 6; ++pass)
            director.RunPass(pass);
    }
    void LegacyFrame()
    {
        NextFrame();
        UpdateAnimationListsAt(m_Time->GetCurTime(), false);
    }
    // Where the first animated and the first legacy cube are, to check that
    // both ways did the work.
    Vector3f AnimatorCube() const { return Cube(0); }
    bool AnimatorFlat() const { return !m_Animators.empty() && m_Animators[0]->IsOnFastPath(); }
    Vector3f LegacyCube() const { return Cube(m_Objects); }

private:
    void NextFrame()
    {
        m_Clock.now += 1.0 / 60.0;
        m_Time->Update();
    }
    Vector3f Cube(int rig) const { return m_Cubes[size_t(rig)]->GetComponent<Transform>().GetLocalPosition(); }
    Quelt::GameObject& MakeRig()
    {
        Quelt::GameObject& rig = CreateGameObject("Rig");
        Quelt::GameObject& cube = CreateGameObject("Cube");
        cube.GetComponent<Transform>().SetParent(&rig.GetComponent<Transform>(), Transform::kSetParentKeepLocal);
        m_Rigs.push_back(&rig);
        m_Cubes.push_back(&cube);
        return rig;
    }
    // The cube's curves as one streamed segment of cubics.
    AnimationClip* MakeAnimatorClip()
    {
        AnimationClip* clip = m_Clips.Make("Move", kClipLength);
        AnimationBlobAllocator blob;
        const std::vector<StreamFrame> frames = {
            {0.0f, {{0, 0.0f, 0.0f, 2.0f, 1.0f}, {1, 0.5f, -1.0f, 0.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
            {kClipLength,
             {{0, 0.0f, 0.0f, 0.0f, 1.0f + 2.0f * kClipLength},
              {1, 0.0f, 0.0f, 0.0f, float(CubeY(kClipLength))},
              {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
        };
        ClipMuscleConstant* muscle = BuildMuscleConstant(blob, BuildClip(blob, StreamWords(frames), 3));
        muscle->m_StopTime = kClipLength;
        muscle->m_LoopTime = true;
        clip->SetMuscleClip(muscle);
        GenericBinding position;
        position.path = ComputeStringCRC32("Cube");
        position.attribute = kBindPosition;
        position.classID = 4;
        clip->GetBindingConstant().genericBindings.push_back(position);
        return clip;
    }
    // The same cubics as Hermite keys: values and slopes at 0 and 2 s.
    static AnimationClip* MakeLegacyClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("Move");
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        const float t1 = kClipLength;
        KeyframeTpl<Vector3f> a(0.0f, Vector3f(1.0f, 0.0f, 3.0f));
        KeyframeTpl<Vector3f> b(t1, Vector3f(1.0f + 2.0f * t1, float(CubeY(t1)), 3.0f));
        a.inSlope = a.outSlope = Vector3f(2.0f, 0.0f, 0.0f);
        b.inSlope = b.outSlope = Vector3f(2.0f, 1.5f * t1 * t1 - 2.0f * t1, 0.0f);
        Vector3Curve curve;
        curve.path = "Cube";
        curve.curve.AddKey(a);
        curve.curve.AddKey(b);
        clip->GetPositionCurves().push_back(curve);
        clip->CurvesChanged();
        return clip;
    }

    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<Object*> m_Assets;
    int m_Objects;
    AnimationClip* m_Legacy = nullptr;
    std::vector<Quelt::GameObject*> m_Rigs;
    std::vector<Quelt::GameObject*> m_Cubes;
    std::vector<Animator*> m_Animators;
    BenchClock m_Clock;
    Object* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    bool m_OwnsQueue = false;
    std::string m_Error;
};

// Args: the controller's state count, and 1 for every core (0: one).
void AnimatorFrameRow(benchmark::State& state, int objects)
{
    const int stateCount = int(state.range(0));
    const bool allCores = state.range(1) != 0;
    AnimatorFrameScene scene(stateCount, allCores, objects);
    if (!scene.Error().empty())
    {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { scene.AnimatorFrame(); }, [&] { scene.LegacyFrame(); });
    // Both ways moved their cubes (z is the clip's constant 3).
    if (scene.AnimatorCube().z != 3.0f || scene.LegacyCube().z != 3.0f)
    {
        state.SkipWithError("a cube was not animated");
        return;
    }
    if (!scene.AnimatorFlat())
    {
        state.SkipWithError("the animators went through their graphs");
        return;
    }
    bench::ReportRatio(state, seconds, "legacy Animation", 2.0);
    // Frame times beside the ratio, to compare one core with all.
    const double frames = double(state.iterations());
    state.counters["animator_ms"] = frames > 0.0 ? 1000.0 * seconds.engine / frames : 0.0;
    state.counters["legacy_ms"] = frames > 0.0 ? 1000.0 * seconds.peer / frames : 0.0;
    state.counters["workers"] = double(allCores ? GetJobQueueThreadCount() : 0);
}
void BM_AnimatorFrameOf1000Animators(benchmark::State& state)
{
    AnimatorFrameRow(state, 1000);
}
void BM_AnimatorFrameOf10000Animators(benchmark::State& state)
{
    AnimatorFrameRow(state, 10000);
}
BENCHMARK(BM_AnimatorFrameOf10000Animators)
    ->ArgNames({"states", "allCores"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorFrameOf1000Animators)
    ->ArgNames({"states", "allCores"})
    ->Args({2, 1})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// Unloading a scene of animators: 20,000 two-state rigs destroyed beside
// 10,000, each scene played for its three frames first (one core; the
// teardown runs no jobs). A teardown linear in the animators gives 2; the
// aim is 2.5. (Each animator's clean-up used to search the director's
// player and entry lists: 20,000 took 2.7 s, 13 times 10,000's time.)
void BM_AnimatorUnloadOf20000Animators(benchmark::State& state)
{
    std::string error;
    auto unload = [&error](int objects)
    {
        AnimatorFrameScene scene(2, false, objects, false);
        if (!scene.Error().empty())
        {
            error = scene.Error();
            return 0.0;
        }
        auto work = [&scene] { scene.Unload(); };
        return bench::Seconds(work);
    };
    bench::BesideSeconds seconds;
    // Only the unloads are timed, in alternating order.
    for (auto _ : state)
    {
        if (bench::EngineFirst())
        {
            seconds.engine += unload(20000);
            seconds.peer += unload(10000);
        }
        else
        {
            seconds.peer += unload(10000);
            seconds.engine += unload(20000);
        }
    }
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::ReportRatio(state, seconds, "10,000 Animators unloaded", 2.5);
    const double rounds = double(state.iterations());
    state.counters["unload_20000_ms"] = rounds > 0.0 ? 1000.0 * seconds.engine / rounds : 0.0;
    state.counters["unload_10000_ms"] = rounds > 0.0 ? 1000.0 * seconds.peer / rounds : 0.0;
}
BENCHMARK(BM_AnimatorUnloadOf20000Animators)->Unit(benchmark::kMillisecond);
} // namespace
