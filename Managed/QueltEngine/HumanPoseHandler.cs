// Reading and writing the muscle-space pose of a humanoid hierarchy
// without an Animator. Dispose it on the main thread when done.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            m_Ptr = IntPtr.Zero;
            if (root == null)
                throw new ArgumentNullException("HumanPoseHandler root Transform is null");
            if (avatar == null)
                throw new ArgumentNullException("HumanPoseHandler avatar is null");
            if (!avatar.isValid)
                throw new ArgumentException("HumanPoseHandler avatar is invalid");
            if (!avatar.isHuman)
                throw new ArgumentException("HumanPoseHandler avatar is not human");
            Internal_HumanPoseHandler(avatar, root);
        }

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!INTERNAL_CALL_Internal_GetHumanPose(this, out humanPose.bodyPosition, out humanPose.bodyRotation,
                                                     humanPose.muscles))
                Debug.LogWarning("HumanPoseHandler is not initialized properly");
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation,
                                                     humanPose.muscles))
                Debug.LogWarning("HumanPoseHandler is not initialized properly");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_HumanPoseHandler(Avatar avatar, Transform root);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Internal_GetHumanPose(HumanPoseHandler self, out Vector3 bodyPosition,
                                                                       out Quaternion bodyRotation, float[] muscles);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Internal_SetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition,
                                                                       ref Quaternion bodyRotation, float[] muscles);
    }
}
