// State machine behaviours: scripts attached to the states of an animator
// controller. The engine calls the message methods that a derived class
// declares (or overrides); those declared here are never called.
namespace QueltEngine
{
    // Filled by the engine field by field: nine 32-bit fields in this order.
    public struct AnimatorStateInfo
    {
#pragma warning disable 649
        int m_Name;
        int m_Path;
        int m_FullPath;
        float m_NormalizedTime;
        float m_Length;
        float m_Speed;
        float m_SpeedMultiplier;
        int m_Tag;
        int m_Loop;
#pragma warning restore 649

        // Whether the state is the named one: its full path, path or name.
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_FullPath || hash == m_Path || hash == m_Name;
        }
        public bool IsTag(string tag) { return Animator.StringToHash(tag) == m_Tag; }
        public int shortNameHash
        {
            get { return m_Name; }
        }
        // The path hash (layer name and state name).
        public int nameHash
        {
            get { return m_Path; }
        }
        public int fullPathHash
        {
            get { return m_FullPath; }
        }
        public float normalizedTime
        {
            get { return m_NormalizedTime; }
        }
        public float length
        {
            get { return m_Length; }
        }
        public float speed
        {
            get { return m_Speed; }
        }
        public float speedMultiplier
        {
            get { return m_SpeedMultiplier; }
        }
        public int tagHash
        {
            get { return m_Tag; }
        }
        public bool loop
        {
            get { return m_Loop != 0; }
        }
    }

    public class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}

        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                         Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                          Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                      Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash,
                                                Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash,
                                               Experimental.Director.AnimatorControllerPlayable controller)
        {
        }
    }
}
