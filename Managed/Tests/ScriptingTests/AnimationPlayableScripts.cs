using System;
using QueltEngine;
using QueltEngine.Experimental.Director;

namespace ScriptingTests
{
    // The animation playables and the animator utility as scripts use them,
    // each result or exception written as text.
    public static class AnimationPlayableScripts
    {
        static string Try(Func<object> call)
        {
            try
            {
                object result = call();
                return result == null ? "null" : result.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static string F(float v) { return v.ToString("R"); }

        // A clip playable under a mixer at weight 1, set to time, played
        // on the animator.
        public static string PlayClipThroughMixer(Animator animator, AnimationClip clip, float time)
        {
            AnimationClipPlayable clipPlayable = new AnimationClipPlayable(clip);
            AnimationMixerPlayable mixer = new AnimationMixerPlayable();
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            r.Add(Playable.Connect(clipPlayable, mixer).ToString());
            r.Add(mixer.SetInputWeight(0, 1.0f).ToString());
            clipPlayable.time = time;
            r.Add((clipPlayable.clip == clip) + "/" + F(clipPlayable.speed));
            animator.Play(mixer);
            r.Add((mixer.GetInput(0) == clipPlayable) + "/" + (mixer is AnimationPlayable));
            return string.Join(" ", r.ToArray());
        }

        // A graph of plain playables (no animation) on an animator, and a
        // mixer with a plain playable among its inputs.
        public static AnimationMixerPlayable PlayPlainGraph(Animator animator, AnimationClip clip)
        {
            Playable plain = new Playable();
            animator.Play(plain);
            AnimationMixerPlayable mixer = new AnimationMixerPlayable();
            AnimationClipPlayable clipPlayable = new AnimationClipPlayable(clip);
            Playable.Connect(new Playable(), mixer);
            Playable.Connect(clipPlayable, mixer);
            mixer.SetInputWeight(0, 1.0f);
            mixer.SetInputWeight(1, 1.0f);
            clipPlayable.time = 0.5;
            return mixer;
        }
        public static void PlayOn(Animator animator, Playable playable) { animator.Play(playable); }
        public static AnimationClipPlayable PlayClip(Animator animator, AnimationClip clip)
        {
            AnimationClipPlayable p = new AnimationClipPlayable(clip);
            animator.Play(p);
            return p;
        }
        public static string ClipOf(AnimationClipPlayable p) { return Try(() => p.clip == null ? "null" : "clip"); }
        public static void Release(Playable playable) { playable.Dispose(); }

        // Speed, clip and the exceptions of released and missing playables.
        public static string ClipPlayables(AnimationClip clip)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            AnimationClipPlayable a = new AnimationClipPlayable(clip);
            r.Add(F(a.speed));
            a.speed = -2.5f;
            r.Add(F(a.speed) + "/" + (a.clip == clip));
            AnimationClipPlayable none = new AnimationClipPlayable(null);
            r.Add((none.clip == null) + "/" + F(none.speed));
            AnimationPlayable plain = new AnimationPlayable();
            AnimationMixerPlayable mixer = new AnimationMixerPlayable();
            r.Add(Playable.Connect(plain, mixer) + "/" + mixer.inputCount);
            a.Dispose();
            r.Add(Try(() => a.speed) + "/" +
                  Try(() =>
                      {
                          a.speed = 1.0f;
                          return "set";
                      }) +
                  "/" + Try(() => a.clip == null));
            return string.Join(" ", r.ToArray());
        }

        public static string ControllerParameters(RuntimeAnimatorController controller)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            AnimatorControllerPlayable p = new AnimatorControllerPlayable(controller);
            r.Add((p.animatorController == controller) + "/" + p.layerCount + "/" + p.parameterCount + "/" +
                  p.parameters.Length + "/" + p.parameters[0].type);
            r.Add(p.GetBool("go").ToString());
            p.SetBool("go", true);
            r.Add(p.GetBool("go") + "/" + p.GetBool(Animator.StringToHash("go")));
            p.ResetTrigger("go");
            r.Add(p.GetBool("go").ToString());
            p.SetTrigger("go");
            r.Add(p.GetBool("go").ToString());
            p.SetTrigger("nope");
            p.SetFloat(12345, 1.0f);
            r.Add(F(p.GetFloat("go")));
            r.Add(p.IsParameterControlledByCurve("go") + "/" + p.IsParameterControlledByCurve("nope"));
            p.SetLayerWeight(0, 0.5f);
            p.SetLayerWeight(-1, 0.75f);
            r.Add(F(p.GetLayerWeight(0)) + "/" + F(p.GetLayerWeight(-1)) + "/" + F(p.GetLayerWeight(int.MaxValue)));
            r.Add(p.HasState(0, 10) + "/" + p.HasState(0, 99) + "/" + p.HasState(7, 10));
            AnimatorStateInfo s = p.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo bad = p.GetCurrentAnimatorStateInfo(int.MinValue);
            r.Add(s.shortNameHash + "/" + s.fullPathHash + "/" + bad.shortNameHash + "/" + F(bad.length));
            r.Add(p.GetCurrentAnimatorClipInfo(0).Length + "/" + p.GetNextAnimatorClipInfo(0).Length + "/" +
                  p.GetCurrentAnimatorClipInfo(-5).Length);
            r.Add(p.IsInTransition(0) + "/" + p.GetAnimatorTransitionInfo(0).nameHash);
            p.Play(11, 0, 0.0f);
            r.Add(AnimatorControllerPlayable.StringToHash("go") == Animator.StringToHash("go") ? "hash" : "nohash");
            return string.Join(" ", r.ToArray());
        }

        public static AnimatorControllerPlayable PlayController(Animator animator, RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable p = new AnimatorControllerPlayable(controller);
            animator.Play(p);
            return p;
        }
        public static string StateOf(AnimatorControllerPlayable p)
        {
            AnimatorClipInfo[] clips = p.GetCurrentAnimatorClipInfo(0);
            string r = p.GetCurrentAnimatorStateInfo(0).fullPathHash + "/" + p.IsInTransition(0) + "/" + clips.Length;
            foreach (AnimatorClipInfo c in clips)
                r += "/" + F(c.weight) + "/" + (c.clip != null);
            return r;
        }
        public static void Go(AnimatorControllerPlayable p) { p.SetBool("go", true); }

        public static string ControllerWithout()
        {
            AnimatorControllerPlayable p = new AnimatorControllerPlayable(null);
            AnimatorStateInfo s = p.GetCurrentAnimatorStateInfo(0);
            return (p.animatorController == null) + "/" + p.layerCount + "/" + p.parameterCount + "/" +
                   p.parameters.Length + "/" + s.fullPathHash + "/" + F(s.normalizedTime) + "/" + p.GetBool("go") +
                   "/" + p.GetLayerName(0).Length;
        }

        // Every call of a released controller playable raises "GetRef".
        public static string ReleasedController(RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable p = new AnimatorControllerPlayable(controller);
            p.Dispose();
            Func<object>[] calls = {
                () => p.animatorController,
                () => p.layerCount,
                () => p.GetLayerName(0),
                () => p.GetLayerIndex("x"),
                () => p.GetLayerWeight(0),
                () =>
                {
                    p.SetLayerWeight(0, 1);
                    return 0;
                },
                () => p.GetCurrentAnimatorStateInfo(0),
                () => p.GetNextAnimatorStateInfo(0),
                () => p.GetAnimatorTransitionInfo(0),
                () => p.GetCurrentAnimatorClipInfo(0),
                () => p.GetNextAnimatorClipInfo(0),
                () => p.IsInTransition(0),
                () => p.parameterCount,
                () => p.parameters,
                () =>
                {
                    p.CrossFadeInFixedTime(1, 0, 0, 0);
                    return 0;
                },
                () =>
                {
                    p.CrossFade(1, 0, 0, 0);
                    return 0;
                },
                () =>
                {
                    p.PlayInFixedTime(1, 0, 0);
                    return 0;
                },
                () =>
                {
                    p.Play(1, 0, 0);
                    return 0;
                },
                () => p.HasState(0, 1),
                () =>
                {
                    p.SetFloat("go", 1);
                    return 0;
                },
                () =>
                {
                    p.SetFloat(1, 1);
                    return 0;
                },
                () => p.GetFloat("go"),
                () => p.GetFloat(1),
                () =>
                {
                    p.SetBool("go", true);
                    return 0;
                },
                () =>
                {
                    p.SetBool(1, true);
                    return 0;
                },
                () => p.GetBool("go"),
                () => p.GetBool(1),
                () =>
                {
                    p.SetInteger("go", 1);
                    return 0;
                },
                () =>
                {
                    p.SetInteger(1, 1);
                    return 0;
                },
                () => p.GetInteger("go"),
                () => p.GetInteger(1),
                () =>
                {
                    p.SetTrigger("go");
                    return 0;
                },
                () =>
                {
                    p.SetTrigger(1);
                    return 0;
                },
                () =>
                {
                    p.ResetTrigger("go");
                    return 0;
                },
                () =>
                {
                    p.ResetTrigger(1);
                    return 0;
                },
                () => p.IsParameterControlledByCurve("go"),
                () => p.IsParameterControlledByCurve(1),
            };
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            foreach (Func<object> call in calls)
                r.Add(Try(call));
            r.Add(AnimatorControllerPlayable.StringToHash(null).ToString());
            return calls.Length + " " + string.Join("|", r.ToArray());
        }

        public static string Sample(AnimationClip clip, GameObject go, float time)
        {
            return Try(() =>
                       {
                           clip.SampleAnimation(go, time);
                           return "done";
                       });
        }

        // exposed: comma-separated paths; null passes no array.
        public static string Optimize(GameObject go, string exposed)
        {
            string[] names = exposed == null ? null : exposed.Split(',');
            return Try(() =>
                       {
                           AnimatorUtility.OptimizeTransformHierarchy(go, names);
                           return "done";
                       });
        }
        public static string Deoptimize(GameObject go)
        {
            return Try(() =>
                       {
                           AnimatorUtility.DeoptimizeTransformHierarchy(go);
                           return "done";
                       });
        }
    }
}
