// Building avatars at run time from a game object's hierarchy: a generic
// avatar (with an optional root-motion transform) or a humanoid avatar from
// a description of which transform plays which human bone. A failed build
// logs its reason and returns an avatar without data.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;

        public bool useDefaultValues
        {
            get { return m_UseDefaultValues != 0; }
            set { m_UseDefaultValues = value ? 1 : 0; }
        }
        public Vector3 min
        {
            get { return m_Min; }
            set { m_Min = value; }
        }
        public Vector3 max
        {
            get { return m_Max; }
            set { m_Max = value; }
        }
        public Vector3 center
        {
            get { return m_Center; }
            set { m_Center = value; }
        }
        public float axisLength
        {
            get { return m_AxisLength; }
            set { m_AxisLength = value; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;

        public string boneName
        {
            get { return m_BoneName; }
            set { m_BoneName = value; }
        }
        public string humanName
        {
            get { return m_HumanName; }
            set { m_HumanName = value; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SkeletonBone
    {
        public string name;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
        public int transformModified;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        internal float m_ArmTwist;
        internal float m_ForeArmTwist;
        internal float m_UpperLegTwist;
        internal float m_LegTwist;
        internal float m_ArmStretch;
        internal float m_LegStretch;
        internal float m_FeetSpacing;
        bool m_HasTranslationDoF;

        public float upperArmTwist
        {
            get { return m_ArmTwist; }
            set { m_ArmTwist = value; }
        }
        public float lowerArmTwist
        {
            get { return m_ForeArmTwist; }
            set { m_ForeArmTwist = value; }
        }
        public float upperLegTwist
        {
            get { return m_UpperLegTwist; }
            set { m_UpperLegTwist = value; }
        }
        public float lowerLegTwist
        {
            get { return m_LegTwist; }
            set { m_LegTwist = value; }
        }
        public float armStretch
        {
            get { return m_ArmStretch; }
            set { m_ArmStretch = value; }
        }
        public float legStretch
        {
            get { return m_LegStretch; }
            set { m_LegStretch = value; }
        }
        public float feetSpacing
        {
            get { return m_FeetSpacing; }
            set { m_FeetSpacing = value; }
        }
        public bool hasTranslationDoF
        {
            get { return m_HasTranslationDoF; }
            set { m_HasTranslationDoF = value; }
        }
    }

    public class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription monoHumanDescription)
        {
            if (go == null)
                throw new System.NullReferenceException();
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref monoHumanDescription);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go,
                                                                        ref HumanDescription monoHumanDescription);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
    }
}
