// The records the animation module's calls fill field by field (with
// AnimatorStateInfo beside the state machine behaviours): their fields keep
// this order and width (the engine checks them on load).
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        float m_NormalizedTime;
        [MarshalAs(UnmanagedType.U1)]
        bool m_AnyState;
        int m_TransitionType;

        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_Name || hash == m_FullPath;
        }
        public bool IsUserName(string name) { return Animator.StringToHash(name) == m_UserName; }
        public int fullPathHash
        {
            get { return m_FullPath; }
        }
        public int nameHash
        {
            get { return m_Name; }
        }
        public int userNameHash
        {
            get { return m_UserName; }
        }
        public float normalizedTime
        {
            get { return m_NormalizedTime; }
        }
        public bool anyState
        {
            get { return m_AnyState; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorClipInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public AnimationClip clip
        {
            get { return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) : null; }
        }
        public float weight
        {
            get { return m_Weight; }
        }

        [System.Runtime.CompilerServices.MethodImpl(
            System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern AnimationClip
        ClipInstanceToScriptingObject(int instanceID);
    }

    public enum AnimatorControllerParameterType
    {
        Float = 1,
        Int = 3,
        Bool = 4,
        Trigger = 9
    }

    // One new instance per parameter of a controller.
    [StructLayout(LayoutKind.Sequential)]
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        [MarshalAs(UnmanagedType.U1)]
        internal bool m_DefaultBool;

        public string name
        {
            get { return m_Name; }
        }
        public int nameHash
        {
            get { return Animator.StringToHash(m_Name); }
        }
        public AnimatorControllerParameterType type
        {
            get { return m_Type; }
            set { m_Type = value; }
        }
        public float defaultFloat
        {
            get { return m_DefaultFloat; }
            set { m_DefaultFloat = value; }
        }
        public int defaultInt
        {
            get { return m_DefaultInt; }
            set { m_DefaultInt = value; }
        }
        public bool defaultBool
        {
            get { return m_DefaultBool; }
            set { m_DefaultBool = value; }
        }
    }
}
