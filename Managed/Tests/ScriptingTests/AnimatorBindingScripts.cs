using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using QueltEngine;

namespace ScriptingTests
{
    // The Animator's script calls as scripts make them, each result or
    // exception written as text.
    public static class AnimatorBindingScripts
    {
        [StructLayout(LayoutKind.Explicit)]
        struct RawBool
        {
            [FieldOffset(0)]
            public byte raw;
            [FieldOffset(0)]
            public bool value;
        }

        static bool BoolOfByte(byte raw)
        {
            RawBool b = new RawBool();
            b.raw = raw;
            return b.value;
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
                return result == null ? "null" : Text(result);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        static string Text(object value)
        {
            if (value is float)
                return ((float)value).ToString(CultureInfo.InvariantCulture);
            return value.ToString();
        }

        static object Private(object target, string name, params object[] arguments)
        {
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance;
            foreach (MethodInfo m in target.GetType().GetMethods(flags))
                if (m.Name == name && m.GetParameters().Length == arguments.Length)
                    return m.Invoke(target, arguments);
            throw new MissingMethodException(name);
        }

        static string State(AnimatorStateInfo s)
        {
            return s.fullPathHash + "/" + s.nameHash + "/" + s.shortNameHash + "/" + Text(s.normalizedTime) + "/" +
                   Text(s.length) + "/" + Text(s.speed) + "/" + Text(s.speedMultiplier) + "/" + s.tagHash + "/" +
                   s.loop;
        }

        // Parameters by name and by hash; missing names and mismatching types
        // change nothing and raise nothing.
        public static string Parameters(Animator a)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            a.SetBool("go", true);
            r.Add(Text(a.GetBool("go")));
            a.SetBool(Animator.StringToHash("go"), false);
            r.Add(Text(a.GetBool(Animator.StringToHash("go"))));
            a.SetBool("go", BoolOfByte(2));
            r.Add(Text(a.GetBool("go")));
            a.SetFloat("speed", 2.5f);
            r.Add(Text(a.GetFloat("speed")));
            a.SetFloat("speed", 1.0f, 0.5f, -1.0f);
            r.Add(Text(a.GetFloat(Animator.StringToHash("speed"))));
            a.SetFloat(Animator.StringToHash("speed"), 4.0f, 0.0f, 0.5f);
            r.Add(Text(a.GetFloat("speed")));
            a.SetInteger("count", 7);
            r.Add(Text(a.GetInteger("count")));
            a.SetInteger(Animator.StringToHash("count"), -3);
            r.Add(Text(a.GetInteger(Animator.StringToHash("count"))));
            a.SetTrigger("jump");
            r.Add(Text(a.GetBool("jump")));
            a.ResetTrigger(Animator.StringToHash("jump"));
            r.Add(Text(a.GetBool("jump")));
            a.SetTrigger(Animator.StringToHash("jump"));
            r.Add(Text(a.GetBool("jump")));
            a.ResetTrigger("jump");
            r.Add(Text(a.GetBool("jump")));
            // Missing parameters, wrong types and null names.
            a.SetTrigger("missing");
            a.SetFloat("go", 1.0f);
            a.SetBool(null, true);
            r.Add(Text(a.GetFloat("missing")) + "," + Text(a.GetInteger("go")) + "," + Text(a.GetBool(null)) + "," +
                  Text(a.GetBool("go")));
            r.Add(a.IsParameterControlledByCurve("go") + "," + a.IsParameterControlledByCurve("missing") + "," +
                  a.IsParameterControlledByCurve(Animator.StringToHash("speed")));
            System.Collections.Generic.List<string> list = new System.Collections.Generic.List<string>();
            foreach (AnimatorControllerParameter p in a.parameters)
                list.Add(p.name + ":" + (int)p.type + ":" + Text(p.defaultFloat) + ":" + p.defaultInt + ":" +
                         p.defaultBool);
            r.Add(a.parameterCount + "=" + string.Join(",", list.ToArray()));
            return string.Join(" ", r.ToArray());
        }

        public static string CurrentState(Animator a)
        {
            return State(a.GetCurrentAnimatorStateInfo(0)) + " " + State(a.GetNextAnimatorStateInfo(0)) + " " +
                   a.IsInTransition(0);
        }

        static string Clips(Animator a)
        {
            AnimatorClipInfo[] clips = a.GetCurrentAnimatorClipInfo(0);
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (AnimatorClipInfo c in clips)
                names.Add((ReferenceEquals(c.clip, null) ? "null" : "clip") + ":" + Text(c.weight));
            return "clips=" + clips.Length + ":" + string.Join(",", names.ToArray()) + "/" +
                   a.GetNextAnimatorClipInfo(0).Length;
        }

        // The layer, its states and clips, one step, then "go" set and one
        // more step.
        public static string States(Animator a)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            r.Add(a.layerCount + ":" + a.GetLayerName(0) + ":" + a.GetLayerIndex(a.GetLayerName(0)) + ":" +
                  Text(a.GetLayerWeight(0)));
            r.Add(CurrentState(a));
            r.Add(a.HasState(0, 31) + "," + a.HasState(0, 32));
            r.Add(Clips(a));
            r.Add(Private(a, "ResolveHash", Animator.StringToHash("go")) + "|" + Private(a, "ResolveHash", 12345) +
                  "|");
            a.Update(0.25f);
            r.Add(CurrentState(a));
            r.Add(Clips(a));
            a.SetBool("go", true);
            a.Update(0.25f);
            r.Add(CurrentState(a));
            r.Add(Clips(a));
            return string.Join(" ", r.ToArray());
        }

        static object ArgumentFor(Type type)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            if (type == typeof(Type))
                return typeof(StateMachineBehaviour);
            if (type == typeof(string))
                return "go";
            return type.IsValueType ? Activator.CreateInstance(type) : null;
        }

        // Every internal call that takes the animator, on a destroyed one:
        // the count, the calls raising NullReferenceException with an empty
        // message, and each call that did something else.
        public static string Destroyed(Animator a)
        {
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance |
                                 BindingFlags.Static | BindingFlags.DeclaredOnly;
            int count = 0, raised = 0;
            System.Collections.Generic.List<string> others = new System.Collections.Generic.List<string>();
            foreach (MethodInfo m in typeof(Animator).GetMethods(flags))
            {
                if ((m.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = m.GetParameters();
                bool selfFirst = m.IsStatic && parameters.Length > 0 && parameters[0].ParameterType == typeof(Animator);
                if (m.IsStatic && !selfFirst)
                    continue;
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                    arguments[i] = ArgumentFor(parameters[i].ParameterType);
                if (selfFirst)
                    arguments[0] = a;
                ++count;
                try
                {
                    m.Invoke(m.IsStatic ? null : a, arguments);
                    others.Add(m.Name);
                }
                catch (TargetInvocationException e)
                {
                    if (e.InnerException is NullReferenceException && e.InnerException.Message == "")
                        ++raised;
                    else
                        others.Add(m.Name + ":" + Describe(e));
                }
            }
            others.Sort(string.CompareOrdinal);
            return count + " " + raised + " " + string.Join(",", others.ToArray());
        }

        // Layers outside the controller's: below, above and far off.
        public static string Layers(Animator a)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            foreach (int layer in new int[] { -1, 1, int.MaxValue, int.MinValue })
            {
                a.SetLayerWeight(layer, 0.5f);
                a.Play(31, layer, 0.0f);
                a.CrossFade(31, 0.1f, layer, 0.0f);
                a.PlayInFixedTime(31, layer, 0.0f);
                a.CrossFadeInFixedTime(31, 0.1f, layer, 0.0f);
                r.Add(Text(a.GetLayerWeight(layer)) + ":" + a.GetLayerName(layer).Length + ":" +
                      a.IsInTransition(layer) + ":" + a.HasState(layer, 30) + ":" +
                      a.GetCurrentAnimatorStateInfo(layer).fullPathHash + ":" +
                      a.GetNextAnimatorStateInfo(layer).fullPathHash + ":" +
                      a.GetAnimatorTransitionInfo(layer).fullPathHash + ":" +
                      a.GetCurrentAnimatorClipInfo(layer).Length + ":" + a.GetNextAnimatorClipInfo(layer).Length);
            }
            r.Add(Text(a.GetLayerWeight(0)) + ":" + a.GetCurrentAnimatorStateInfo(0).fullPathHash);
            return string.Join(" ", r.ToArray());
        }

        // Null objects, types and names.
        public static string Nulls(Animator a)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            r.Add(Try(() => Private(a, "GetBehaviour", new object[] { null })));
            r.Add(Try(() => Private(a, "GetBehaviours", new object[] { null })));
            r.Add(Try(() => a.GetLayerIndex(null)));
            r.Add(Try(() => Private(a, "IsBoneTransform", new object[] { null })));
            r.Add(Try(() => a.IsControlled(null)));
            r.Add(Try(() => a.GetBoneTransform((HumanBodyBones)(-1))));
            r.Add(Try(() => a.GetBoneTransform(HumanBodyBones.LastBone)));
            r.Add(Try(() =>
                      {
                          a.SetTrigger(null);
                          a.ResetTrigger(null);
                          return a.GetInteger(null);
                      }));
            r.Add(Try(() =>
                      {
                          a.avatar = null;
                          return a.avatar;
                      }));
            r.Add(Try(() =>
                      {
                          a.runtimeAnimatorController = null;
                          return a.runtimeAnimatorController;
                      }));
            r.Add(Try(() => a.layerCount));
            return string.Join(" ", r.ToArray());
        }

        // The behaviours of a class: count, then whether each is of it.
        public static string Behaviours(Animator a)
        {
            BaseState[] all = a.GetBehaviours<BaseState>();
            DerivedState[] derived = a.GetBehaviours<DerivedState>();
            BaseState first = a.GetBehaviour<BaseState>();
            System.Collections.Generic.Dictionary<BaseState, bool> seen =
                new System.Collections.Generic.Dictionary<BaseState, bool>();
            foreach (BaseState b in all)
                seen[b] = true;
            int distinct = seen.Count;
            return all.Length + " " + distinct + " " + derived.Length + " " + all.GetType().Name + " " +
                   derived.GetType().Name + " " + (first != null && ReferenceEquals(first, all[0])) + " " +
                   (a.GetBehaviour<SharedState>() == null) + " " + a.GetBehaviours<SharedState>().Length;
        }

        public static string LookAt(Animator a, float weight, float body, float head, float eyes, float clamp)
        {
            a.SetLookAtWeight(weight, body, head, eyes, clamp);
            return a.isHuman + " " + a.isOptimizable + " " +
                   ReferenceEquals(a.GetBoneTransform(HumanBodyBones.Hips), null);
        }

        // A goal set during the IK pass reads back as set.
        public static string Goals(Animator a)
        {
            Quaternion q = new Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
            a.SetIKRotation(AvatarIKGoal.LeftHand, q);
            a.SetIKPosition(AvatarIKGoal.RightFoot, new Vector3(1.0f, 2.0f, 3.0f));
            a.SetIKPositionWeight((AvatarIKGoal)7, 1.0f);
            a.SetIKHintPositionWeight(AvatarIKHint.LeftElbow, 0.25f);
            Quaternion r = a.GetIKRotation(AvatarIKGoal.LeftHand);
            Vector3 p = a.GetIKPosition(AvatarIKGoal.RightFoot);
            return (Math.Abs(r.x - q.x) + Math.Abs(r.y - q.y) + Math.Abs(r.z - q.z) + Math.Abs(r.w - q.w) < 1e-5f) +
                   " " + Text(p.x) + "," + Text(p.y) + "," + Text(p.z) + " " +
                   Text(a.GetIKPositionWeight((AvatarIKGoal)7)) + " " +
                   Text(a.GetIKHintPositionWeight(AvatarIKHint.LeftElbow)) + " " +
                   Private(a, "CheckIfInIKPassInternal");
        }

        // Each property written through its setter and read back through
        // its getter.
        public static string Properties(Animator a)
        {
            a.applyRootMotion = true;
            a.linearVelocityBlending = true;
            a.updateMode = AnimatorUpdateMode.UnscaledTime;
            a.cullingMode = AnimatorCullingMode.CullCompletely;
            a.speed = 1.5f;
            a.logWarnings = false;
            a.fireEvents = false;
            a.allowConstantClipSamplingOptimization = false;
            a.feetPivotActive = 0.25f;
            a.stabilizeFeet = true;
            a.layersAffectMassCenter = true;
            a.rootPosition = new Vector3(1.0f, 2.0f, 3.0f);
            Vector3 root = a.rootPosition;
            return a.applyRootMotion + " " + a.linearVelocityBlending + " " + a.updateMode + " " + a.cullingMode + " " +
                   Text(a.speed) + " " + a.logWarnings + " " + a.fireEvents + " " +
                   a.allowConstantClipSamplingOptimization + " " + Text(a.feetPivotActive) + " " + a.stabilizeFeet +
                   " " + a.layersAffectMassCenter + " " + Text(root.x) + "," + Text(root.y) + "," + Text(root.z) + " " +
                   a.isInitialized + " " + a.hasTransformHierarchy + " " + Text(a.humanScale) + " " +
                   Text(a.pivotWeight) + " " + a.isMatchingTarget + " " + a.recorderMode + " " +
                   (a.runtimeAnimatorController != null) + " " + !ReferenceEquals(a.avatarRoot, null) + " " +
                   ((string)Private(a, "GetStats")).Split('\n')[0];
        }

        // The hash overload: default layer and time come from here.
        public static string PlayHash(Animator a, int hash)
        {
            a.Play(hash);
            a.Update(0.1f);
            return a.GetCurrentAnimatorStateInfo(0).fullPathHash.ToString();
        }

        public static string BehavioursOfAnyClass(Animator a)
        {
            return Try(() => a.GetBehaviours<StateMachineBehaviour>().Length);
        }

        // The recorder driven from a script; the time setters do nothing.
        public static string Recorder(Animator a)
        {
            System.Collections.Generic.List<string> r = new System.Collections.Generic.List<string>();
            a.StartRecording(3);
            r.Add(a.recorderMode.ToString());
            for (int i = 0; i < 4; ++i)
                a.Update(0.5f);
            a.StopRecording();
            a.recorderStartTime = 100.0f;
            a.recorderStopTime = 100.0f;
            r.Add(a.recorderMode + ":" + Text(a.recorderStartTime) + ":" + Text(a.recorderStopTime));
            a.StartPlayback();
            a.playbackTime = 1.25f;
            r.Add(a.recorderMode + ":" + Text(a.playbackTime));
            a.StopPlayback();
            r.Add(a.recorderMode + ":" + Text(a.playbackTime));
            return string.Join(" ", r.ToArray());
        }

        static AnimatorClipInfo[] s_KeptClips;

        // Whether the first clip info kept by ClipIDs still gives its clip.
        public static string KeptClip() { return ReferenceEquals(s_KeptClips[0].clip, null) ? "null" : "clip"; }

        // The current clip infos' instance IDs; the infos are kept.
        public static string ClipIDs(Animator a)
        {
            System.Collections.Generic.List<string> ids = new System.Collections.Generic.List<string>();
            FieldInfo field =
                typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
            AnimatorClipInfo[] clips = a.GetCurrentAnimatorClipInfo(0);
            foreach (AnimatorClipInfo c in clips)
                ids.Add(field.GetValue(c).ToString());
            if (clips.Length > 0)
                s_KeptClips = clips;
            return clips.Length + ":" + string.Join(",", ids.ToArray());
        }

        // What a script reads from the state record.
        public static string StateNames(int fullPath, int path, int name, int tag)
        {
            object boxed = new AnimatorStateInfo();
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
            typeof(AnimatorStateInfo).GetField("m_FullPath", flags).SetValue(boxed, fullPath);
            typeof(AnimatorStateInfo).GetField("m_Path", flags).SetValue(boxed, path);
            typeof(AnimatorStateInfo).GetField("m_Name", flags).SetValue(boxed, name);
            typeof(AnimatorStateInfo).GetField("m_Tag", flags).SetValue(boxed, tag);
            AnimatorStateInfo info = (AnimatorStateInfo)boxed;
            return info.IsName("Base Layer.Move") + " " + info.IsName("Layer.Move") + " " + info.IsName("Move") + " " +
                   info.IsName("Idle") + " " + info.IsName(null) + " " + info.IsTag("moving") + " " +
                   info.IsTag("Move");
        }
    }
}
