// The controllers an animator runs: the compiled controller asset, and the
// override controller that replaces some of another controller's clips.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public class RuntimeAnimatorController : Object
    {
        public extern AnimationClip[] animationClips
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class AnimatorController : RuntimeAnimatorController
    {
    }

    public sealed class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimationSet(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationSet(AnimatorOverrideController self);

        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }
        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetClipByName(string name, AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationClip Internal_GetClip(AnimationClip originalClip, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetClip(AnimationClip originalClip, AnimationClip overrideClip);

        public AnimationClipPair[] clips
        {
            get {
                AnimationClip[] originals = GetOriginalClips();
                AnimationClip[] overrides = GetOverrideClips();
                AnimationClipPair[] pairs = new AnimationClipPair[originals.Length];
                for (int i = 0; i < originals.Length; ++i)
                {
                    pairs[i] = new AnimationClipPair();
                    pairs[i].originalClip = originals[i];
                    pairs[i].overrideClip = i < overrides.Length ? overrides[i] : null;
                }
                return pairs;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip[] GetOriginalClips();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationClip[] GetOverrideClips();
    }

    public sealed class AnimationClipPair
    {
        public AnimationClip originalClip;
        public AnimationClip overrideClip;
    }
}
