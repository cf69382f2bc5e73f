// A human pose of the T-pose rig (54 mapped bones, every muscle set) made
// into local and global skeleton poses, 1000 times, beside GLM doing the
// core of the same work for the same bones: each bone's rotation from its
// three muscle angles between its pre- and post-rotation (glm::quat of the
// Euler angles, std::sin and std::cos), then the local-to-global walk.
// "ratio" is engine time / GLM time; the engine also folds missing bones,
// finds the body frame and places the hips, so the aim is at most 3.0.
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/JointAxes.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace
{
struct HumanBenchNode
{
    int parent;
    glm::quat pre, postInverse;
    glm::vec3 min, max, t;
};

void BM_HumanPoseToSkeletonPose_TPoseRig(benchmark::State& state)
{
    using namespace animator;
    HumanRigTesting::RigHuman r;
    HumanRigTesting::BuildRigHuman(r, HumanRigTesting::LoadRig());
    const Human& h = *r.human;
    const Skeleton& s = r.skeleton();
    HumanPose pose;
    for (int i = 0; i < HumanTrait::kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.01f * float(i % 17) - 0.08f;
    for (int i = 0; i < HumanTrait::kHandMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.02f * float(i % 5);
    HumanPose work;
    constexpr int kRuns = 1000;

    std::vector<HumanBenchNode> nodes(s.m_Count);
    std::vector<glm::vec3> muscles(s.m_Count, glm::vec3(0.1f, -0.05f, 0.2f));
    for (uint32_t i = 0; i < s.m_Count; ++i)
    {
        HumanBenchNode& n = nodes[i];
        n.parent = s.m_Node[i].m_ParentId;
        const xform& l = h.m_SkeletonPose->m_X[i];
        n.t = glm::vec3(l.t.x, l.t.y, l.t.z);
        const int32_t a = s.m_Node[i].m_AxesId;
        if (a < 0)
            continue;
        const Axes& axes = s.m_AxesArray[a];
        n.pre = glm::quat(axes.m_PreQ.w, axes.m_PreQ.x, axes.m_PreQ.y, axes.m_PreQ.z);
        n.postInverse = glm::conjugate(glm::quat(axes.m_PostQ.w, axes.m_PostQ.x, axes.m_PostQ.y, axes.m_PostQ.z));
        n.min = glm::vec3(axes.m_Limit.m_Min.x, axes.m_Limit.m_Min.y, axes.m_Limit.m_Min.z);
        n.max = glm::vec3(axes.m_Limit.m_Max.x, axes.m_Limit.m_Max.y, axes.m_Limit.m_Max.z);
    }
    std::vector<glm::quat> localQ(s.m_Count), globalQ(s.m_Count);
    std::vector<glm::vec3> globalT(s.m_Count);

    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int k = 0; k < kRuns; ++k)
            {
                HumanPoseToSkeletonPose(h, pose, nullptr, XFormIdentity(), work, *r.local, *r.global);
                SkeletonPoseComputeGlobal(s, *r.local, *r.global);
            }
            benchmark::DoNotOptimize(r.global->m_X.Get());
        },
        [&]
        {
            for (int k = 0; k < kRuns; ++k)
            {
                for (uint32_t i = 0; i < s.m_Count; ++i)
                {
                    const HumanBenchNode& n = nodes[i];
                    const glm::vec3 m = muscles[i];
                    const glm::vec3 angles(m.x < 0 ? -m.x * n.min.x : m.x * n.max.x,
                                           m.y < 0 ? -m.y * n.min.y : m.y * n.max.y,
                                           m.z < 0 ? -m.z * n.min.z : m.z * n.max.z);
                    localQ[i] = glm::normalize(n.pre * glm::quat(angles) * n.postInverse);
                }
                for (int pass = 0; pass < 2; ++pass)
                    for (uint32_t i = 0; i < s.m_Count; ++i)
                    {
                        const HumanBenchNode& n = nodes[i];
                        if (n.parent < 0)
                        {
                            globalQ[i] = localQ[i];
                            globalT[i] = n.t;
                            continue;
                        }
                        globalT[i] = globalT[n.parent] + globalQ[n.parent] * n.t;
                        globalQ[i] = glm::normalize(globalQ[n.parent] * localQ[i]);
                    }
            }
            benchmark::DoNotOptimize(globalT.data());
        });
    bench::ReportRatio(state, seconds, "glm", 3.0);
    state.counters["poses"] = double(kRuns);
}
BENCHMARK(BM_HumanPoseToSkeletonPose_TPoseRig)->Unit(benchmark::kMillisecond);
} // namespace
