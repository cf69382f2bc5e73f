using System;
using System.Reflection;
using System.Runtime.InteropServices;
using QueltEngine;

namespace ScriptingTests
{
    // The animation module's script calls as scripts make them, each result
    // or exception written as text.
    public static class AnimationBindingScripts
    {
        [StructLayout(LayoutKind.Explicit)]
        struct RawBool
        {
            [FieldOffset(0)]
            public byte raw;
            [FieldOffset(0)]
            public bool value;
        }

        static string Describe(Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().Name + ":" + e.Message;
        }

        static string Try(Func<object> call)
        {
            try
            {
                object result = call();
                return result == null ? "null" : result.ToString();
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        static object Private(object target, string name, params object[] arguments)
        {
            Type type = target as Type ?? target.GetType();
            BindingFlags flags =
                BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance;
            return type.GetMethod(name, flags).Invoke(target is Type ? null : target, arguments);
        }

        public static string RecordSizes()
        {
            return Marshal.SizeOf(typeof(AnimatorStateInfo)) + " " + Marshal.SizeOf(typeof(AnimatorTransitionInfo)) +
                   " " + Marshal.SizeOf(typeof(AnimatorClipInfo)) + " " +
                   Marshal.SizeOf(typeof(AnimatorControllerParameter));
        }

        public static string ClipOfInfo(int instanceID)
        {
            object info = new AnimatorClipInfo();
            typeof(AnimatorClipInfo)
                .GetField("m_ClipInstanceID", BindingFlags.NonPublic | BindingFlags.Instance)
                .SetValue(info, instanceID);
            AnimationClip clip = ((AnimatorClipInfo)info).clip;
            return ReferenceEquals(clip, null) ? "null" : "clip";
        }

        public static string Hashes()
        {
            return Animator.StringToHash("Idle") + " " + Animator.StringToHash("Base Layer.Move") + " " +
                   Animator.StringToHash(null) + " " + Animator.StringToHash("");
        }

        // Out of bounds below, at the count, and the last state.
        public static string StatesByIndex(Animation animation)
        {
            int count = (int)Private(animation, "GetStateCount");
            string last = Try(() => ((AnimationState)Private(animation, "GetStateAtIndex", count - 1)).name);
            return count + " " + Try(() => Private(animation, "GetStateAtIndex", -1)) + " " +
                   Try(() => Private(animation, "GetStateAtIndex", count)) + " " +
                   Try(() => Private(animation, "GetStateAtIndex", int.MaxValue)) + " " + last;
        }

        // One wrapper per state, whichever call returns it.
        public static string SameState(Animation animation, string name)
        {
            AnimationState byName = animation[name];
            AnimationState byIndex = (AnimationState)Private(animation, "GetStateAtIndex", 0);
            return ReferenceEquals(byName, animation[name]) + " " + ReferenceEquals(byName, byIndex);
        }

        public static string NormalizedSpeed(Animation animation, string name)
        {
            AnimationState state = animation[name];
            state.normalizedSpeed = 2.0f;
            string a = state.speed.ToString("R") + " " + state.normalizedSpeed.ToString("R");
            state.normalizedTime = 0.5f;
            return a + " " + state.time.ToString("R") + " " + state.normalizedTime.ToString("R");
        }

        public static string AnimationBounds(Animation animation)
        {
            Bounds before = animation.localBounds;
            animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(8, 10, 12));
            Bounds after = animation.localBounds;
            return before.center + " " + before.extents + " " + after.center + " " + after.extents;
        }

        public static string Events(AnimationClip clip)
        {
            AnimationEvent first = new AnimationEvent();
            first.time = 0.5f;
            first.functionName = "Step";
            AnimationEvent second = new AnimationEvent();
            second.time = 0.25f;
            second.functionName = "Early";
            string result = Try(() =>
                                {
                                    clip.events = new AnimationEvent[] { first, second, null };
                                    return "set";
                                });
            result += " " + clip.events.Length;
            clip.events = new AnimationEvent[] { first, second };
            result += " " + clip.events.Length + ":" + clip.events[0].functionName;
            result += " " +
                      Try(() =>
                          {
                              clip.AddEvent(null);
                              return "added";
                          }) +
                      " " + clip.events.Length;
            clip.events = null;
            return result + " " + clip.events.Length;
        }

        public static string ClipFields(AnimationClip clip)
        {
            RawBool two = new RawBool();
            two.raw = 2;
            clip.legacy = two.value;
            RawBool back = new RawBool();
            back.value = clip.legacy;
            clip.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(8, 10, 12));
            return back.raw + " " + clip.localBounds.center + " " + clip.localBounds.extents + " " + clip.humanMotion +
                   " " +
                   Try(() =>
                       {
                           clip.SetCurve("", null, "m_LocalPosition.x", null);
                           return "set";
                       });
        }

        public static string NewAssets()
        {
            AnimationClip clip = new AnimationClip();
            AnimatorOverrideController overrides = new AnimatorOverrideController();
            overrides["missing"] = clip;
            return clip.length.ToString("R") + " " + (clip.legacy ? "legacy" : "animator") + " " +
                   overrides.clips.Length + " " + overrides.animationClips.Length + " " +
                   (overrides.runtimeAnimatorController == null) + " " + (overrides["missing"] == null) + " " +
                   (overrides[clip] == null);
        }

        // Every instance call on a destroyed clip, animation or state.
        public static string Destroyed(AnimationClip clip, Animation animation, AnimationState state,
                                       AnimatorOverrideController overrides, Avatar avatar)
        {
            string[] results = {
                Try(() => clip.length),
                Try(() => clip.frameRate),
                Try(() =>
                    {
                        clip.frameRate = 3;
                        return 0;
                    }),
                Try(() => clip.wrapMode),
                Try(() => clip.events),
                Try(() =>
                    {
                        clip.AddEvent(new AnimationEvent());
                        return 0;
                    }),
                Try(() =>
                    {
                        clip.ClearCurves();
                        return 0;
                    }),
                Try(() => clip.localBounds),
                Try(() => clip.legacy),
                Try(() => clip.humanMotion),
                Try(() =>
                    {
                        clip.EnsureQuaternionContinuity();
                        return 0;
                    }),
                Try(() => animation.clip),
                Try(() => animation.isPlaying),
                Try(() =>
                    {
                        animation.Stop();
                        return 0;
                    }),
                Try(() =>
                    {
                        animation.Rewind();
                        return 0;
                    }),
                Try(() =>
                    {
                        animation.Sample();
                        return 0;
                    }),
                Try(() =>
                    {
                        animation.SyncLayer(1);
                        return 0;
                    }),
                Try(() => animation.localBounds),
                Try(() => animation.GetClipCount()),
                Try(() => animation["a"]),
                Try(() => state.time),
                Try(() => state.normalizedTime),
                Try(() =>
                    {
                        state.speed = 1;
                        return 0;
                    }),
                Try(() => state.name),
                Try(() => state.clip),
                Try(() =>
                    {
                        state.AddMixingTransform(null);
                        return 0;
                    }),
                Try(() => overrides.clips),
                Try(() => overrides.runtimeAnimatorController),
                Try(() => overrides.animationClips),
                Try(() => avatar.isHuman),
                Try(() => Private(typeof(HumanTrait), "HasCollider", avatar, 0)),
            };
            return string.Join("|", results);
        }

        public static string AvatarBuilds(GameObject live)
        {
            return Try(() => AvatarBuilder.BuildGenericAvatar(null, "")) + " " +
                   Try(() => AvatarBuilder.BuildHumanAvatar(null, new HumanDescription())) + " " +
                   Try(() => Private(typeof(AvatarBuilder), "INTERNAL_CALL_BuildHumanAvatarMono", null,
                                     new HumanDescription())) +
                   " " + Try(() => AvatarBuilder.BuildGenericAvatar(live, "") != null);
        }

        // The handler's constructor checks its avatar in C#; the native call
        // is reached past it.
        public static string PoseHandler(Avatar avatar, Transform root)
        {
            HumanPoseHandler handler =
                (HumanPoseHandler)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(
                    typeof(HumanPoseHandler));
            string result = Try(() => Private(handler, "Internal_HumanPoseHandler", null, root));
            if (avatar == null)
                return result;
            Private(handler, "Internal_HumanPoseHandler", avatar, root);
            Vector3 position = new Vector3(0, 0, 0);
            Quaternion rotation = new Quaternion(0, 0, 0, 1);
            object[] get = { handler, position, rotation, null };
            result += " " + Try(() => Private(typeof(HumanPoseHandler), "INTERNAL_CALL_Internal_GetHumanPose", get));
            get[3] = new float[91];
            result += " " + Try(() => Private(typeof(HumanPoseHandler), "INTERNAL_CALL_Internal_GetHumanPose", get));
            object[] set = { handler, position, rotation, new float[3] };
            result += " " + Try(() => Private(typeof(HumanPoseHandler), "INTERNAL_CALL_Internal_SetHumanPose", set));
            get[3] = new float[92];
            result += " " + Try(() => Private(typeof(HumanPoseHandler), "INTERNAL_CALL_Internal_GetHumanPose", get));
            handler.Dispose();
            handler.Dispose();
            result += " " + Try(() => Private(typeof(HumanPoseHandler), "INTERNAL_CALL_Internal_GetHumanPose", get));
            return result;
        }
    }
}

namespace ScriptingTests
{
    public static class AnimationBindingLookups
    {
        public static AnimationState StateOf(QueltEngine.Animation animation, string name) { return animation[name]; }
    }
}

namespace ScriptingTests
{
    using QueltEngine.Experimental.Director;

    public static class DirectorBindingScripts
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

        public static string Graph()
        {
            MethodInfo generate =
                typeof(Playable).GetMethod("GenerateUniqueId", BindingFlags.NonPublic | BindingFlags.Static);
            int first = (int)generate.Invoke(null, null);
            int second = (int)generate.Invoke(null, null);
            Playable a = new Playable();
            Playable b = new Playable();
            Playable root = new Playable();
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            r.Add((second - first).ToString());
            r.Add(Playable.Connect(a, root).ToString());
            r.Add(Playable.Connect(b, root).ToString());
            r.Add(root.inputCount + "/" + a.outputCount);
            r.Add((root.GetInput(-1) == null) + "/" + (root.GetInput(root.inputCount) == null) + "/" +
                  (root.GetInput(1) == b) + "/" + (a.GetOutput(0) == root));
            r.Add(root.SetInputWeight(1, 0.25f) + "/" + root.GetInputWeight(1).ToString("R") + "/" +
                  root.GetInputWeight(7).ToString("R"));
            r.Add(root.SetInputWeight(1, -1.0f) + "/" + root.GetInputWeight(1).ToString("R"));
            Playable[] inputs = root.GetInputs();
            r.Add(inputs.Length + "/" + (inputs[0] == a));
            System.Collections.Generic.List<Playable> list = new System.Collections.Generic.List<Playable>();
            list.Add(root);
            list.Add(root);
            list.Add(root);
            root.GetInputs(list);
            r.Add(list.Count + "/" + (list[0] == a) + "/" + (list[1] == b));
            r.Add(Try(() =>
                      {
                          root.GetOutputs(null);
                          return "filled";
                      }));
            Playable.Disconnect(root, root.inputCount);
            r.Add((root.GetInput(0) == a).ToString());
            Playable.Disconnect(root, 0);
            r.Add((root.GetInput(0) == null) + "/" + root.inputCount);
            r.Add(Playable.Connect(null, null).ToString());
            b.Dispose();
            r.Add(Try(() => b.inputCount) + "/" + Try(() => b.time) + "/" + Try(() => b.GetInputs()) + "/" +
                  Try(() =>
                      {
                          b.ClearInputs();
                          return 0;
                      }));
            b.Dispose();
            Playable.Disconnect(b, 0);
            r.Add(Playable.Connect(b, null).ToString());
            return string.Join(" ", r.ToArray());
        }
    }
}
