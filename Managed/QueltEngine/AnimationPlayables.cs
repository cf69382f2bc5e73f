// The animation playables that scripts build graphs of and play on an
// animator. Each makes its own native playable in place of the plain one.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine.Experimental.Director
{
    public class AnimationPlayable : Playable
    {
        public AnimationPlayable() : this(true) {}

        internal AnimationPlayable(bool callCPPConstructor) : base(false)
        {
            if (callCPPConstructor)
                InstantiateEnginePlayable();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable();
    }

    public class AnimationMixerPlayable : AnimationPlayable
    {
        public AnimationMixerPlayable() : base(false) { InstantiateEnginePlayable(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable();
    }

    public class AnimationClipPlayable : AnimationPlayable
    {
        public AnimationClipPlayable(AnimationClip clip) : base(false) { InstantiateEnginePlayable(clip); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable(AnimationClip clip);

        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public class AnimatorControllerPlayable : AnimationPlayable
    {
        public AnimatorControllerPlayable(RuntimeAnimatorController controller) : base(false)
        {
            InstantiateEnginePlayable(controller);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable(RuntimeAnimatorController controller);

        public extern RuntimeAnimatorController animatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int layerCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetLayerIndex(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerWeight(int layerIndex, float weight);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string ResolveHash(int hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInTransition(int layerIndex);

        public extern int parameterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AnimatorControllerParameter[] parameters
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1,
                                         float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer,
                                                float fixedTime);
        public void CrossFade(string stateName, float transitionDuration, int layer = -1,
                              float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayInFixedTime(int stateNameHash, int layer, float fixedTime);
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasState(int layerIndex, int stateID);

        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveID(int id);
    }
}
