// A character's skeleton (and, for a humanoid, its human) as the animator
// evaluates it. Animators and scripts refer to one.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed partial class Avatar : Object
    {
        private Avatar() {}

        public extern bool isValid
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isHuman
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float GetAxisLength(int humanId);

        internal Quaternion GetPreRotation(int humanId)
        {
            Quaternion q;
            INTERNAL_CALL_GetPreRotation(this, humanId, out q);
            return q;
        }
        internal Quaternion GetPostRotation(int humanId)
        {
            Quaternion q;
            INTERNAL_CALL_GetPostRotation(this, humanId, out q);
            return q;
        }
        internal Vector3 GetLimitSign(int humanId)
        {
            Vector3 v;
            INTERNAL_CALL_GetLimitSign(this, humanId, out v);
            return v;
        }
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion r;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out r);
            return r;
        }
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion r;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out r);
            return r;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetPreRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetPostRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetLimitSign(Avatar self, int humanId, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ,
                                                            ref Quaternion q, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw,
                                                           out Quaternion value);
    }
}
