// The Animator component as scripts see it: properties, parameters, layers
// and states, IK, target matching and the recorder. The overloads supply
// the default layers, times and damping; the engine gets them as given.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum AvatarIKGoal
    {
        LeftFoot = 0,
        RightFoot = 1,
        LeftHand = 2,
        RightHand = 3
    }

    public enum AvatarIKHint
    {
        LeftKnee = 0,
        RightKnee = 1,
        LeftElbow = 2,
        RightElbow = 3
    }

    public enum AvatarTarget
    {
        Root = 0,
        Body = 1,
        LeftFoot = 2,
        RightFoot = 3,
        LeftHand = 4,
        RightHand = 5
    }

    public enum AnimatorUpdateMode
    {
        Normal = 0,
        AnimatePhysics = 1,
        UnscaledTime = 2
    }

    public enum AnimatorCullingMode
    {
        AlwaysAnimate = 0,
        CullUpdateTransforms = 1,
        CullCompletely = 2
    }

    public enum AnimatorRecorderMode
    {
        Offline = 0,
        Playback = 1,
        Record = 2
    }

    public enum HumanBodyBones
    {
        Hips = 0,
        LeftUpperLeg,
        RightUpperLeg,
        LeftLowerLeg,
        RightLowerLeg,
        LeftFoot,
        RightFoot,
        Spine,
        Chest,
        Neck,
        Head,
        LeftShoulder,
        RightShoulder,
        LeftUpperArm,
        RightUpperArm,
        LeftLowerArm,
        RightLowerArm,
        LeftHand,
        RightHand,
        LeftToes,
        RightToes,
        LeftEye,
        RightEye,
        Jaw,
        LeftThumbProximal,
        LeftThumbIntermediate,
        LeftThumbDistal,
        LeftIndexProximal,
        LeftIndexIntermediate,
        LeftIndexDistal,
        LeftMiddleProximal,
        LeftMiddleIntermediate,
        LeftMiddleDistal,
        LeftRingProximal,
        LeftRingIntermediate,
        LeftRingDistal,
        LeftLittleProximal,
        LeftLittleIntermediate,
        LeftLittleDistal,
        RightThumbProximal,
        RightThumbIntermediate,
        RightThumbDistal,
        RightIndexProximal,
        RightIndexIntermediate,
        RightIndexDistal,
        RightMiddleProximal,
        RightMiddleIntermediate,
        RightMiddleDistal,
        RightRingProximal,
        RightRingIntermediate,
        RightRingDistal,
        RightLittleProximal,
        RightLittleIntermediate,
        RightLittleDistal,
        LastBone
    }

    // Which parts of a target match count: position per axis and rotation.
    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }
        public Vector3 positionXYZWeight
        {
            get { return m_PositionXYZWeight; }
            set { m_PositionXYZWeight = value; }
        }
        public float rotationWeight
        {
            get { return m_RotationWeight; }
            set { m_RotationWeight = value; }
        }
    }

    public class Animator : Experimental.Director.DirectorPlayer
    {
        // The CRC-32 of the name's UTF-8 bytes (0 for null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        // ---- the animator and its avatar ----
        public extern bool isOptimizable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isHuman
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool hasRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern bool isRootPositionOrRotationControlledByCurves
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float humanScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isInitialized
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool hasTransformHierarchy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float gravityWeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float leftFeetBottomHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float rightFeetBottomHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool applyRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool linearVelocityBlending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorUpdateMode updateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool allowConstantClipSamplingOptimization
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stabilizeFeet
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float feetPivotActive
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pivotWeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool layersAffectMassCenter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorCullingMode cullingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool logWarnings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fireEvents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Avatar avatar
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform avatarRoot
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isMatchingTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int layerCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AnimatorControllerParameter[] parameters
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int parameterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // One of parameters, in the controller's order.
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (all == null || index < 0 || index >= all.Length)
                throw new IndexOutOfRangeException("Animator.GetParameter: index " + index +
                                                   " is not below parameterCount " + (all == null ? 0 : all.Length));
            return all[index];
        }

        // ---- root motion and pose ----
        public Vector3 deltaPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_deltaPosition(out v);
                return v;
            }
        }
        public Quaternion deltaRotation
        {
            get {
                Quaternion q;
                INTERNAL_get_deltaRotation(out q);
                return q;
            }
        }
        public Vector3 velocity
        {
            get {
                Vector3 v;
                INTERNAL_get_velocity(out v);
                return v;
            }
        }
        public Vector3 angularVelocity
        {
            get {
                Vector3 v;
                INTERNAL_get_angularVelocity(out v);
                return v;
            }
        }
        public Vector3 rootPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_rootPosition(out v);
                return v;
            }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        public Quaternion rootRotation
        {
            get {
                Quaternion q;
                INTERNAL_get_rootRotation(out q);
                return q;
            }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        public Vector3 bodyPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_bodyPosition(out v);
                return v;
            }
            set { INTERNAL_set_bodyPosition(ref value); }
        }
        public Quaternion bodyRotation
        {
            get {
                Quaternion q;
                INTERNAL_get_bodyRotation(out q);
                return q;
            }
            set { INTERNAL_set_bodyRotation(ref value); }
        }
        public Vector3 pivotPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_pivotPosition(out v);
                return v;
            }
        }
        public Vector3 targetPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_targetPosition(out v);
                return v;
            }
        }
        public Quaternion targetRotation
        {
            get {
                Quaternion q;
                INTERNAL_get_targetRotation(out q);
                return q;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_deltaPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_deltaRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rootPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rootRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bodyPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_bodyPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bodyRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_bodyRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivotPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetRotation(out Quaternion value);

        // ---- IK goals, hints and look-at (during OnAnimatorIK) ----
        public Vector3 GetIKPosition(AvatarIKGoal goal)
        {
            Vector3 v;
            INTERNAL_CALL_GetIKPositionInternal(this, goal, out v);
            return v;
        }
        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
        {
            INTERNAL_CALL_SetIKPositionInternal(this, goal, ref goalPosition);
        }
        public Quaternion GetIKRotation(AvatarIKGoal goal)
        {
            Quaternion q;
            INTERNAL_CALL_GetIKRotationInternal(this, goal, out q);
            return q;
        }
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation)
        {
            INTERNAL_CALL_SetIKRotationInternal(this, goal, ref goalRotation);
        }
        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(AvatarIKHint hint)
        {
            Vector3 v;
            INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out v);
            return v;
        }
        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition)
        {
            INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition);
        }
        public float GetIKHintPositionWeight(AvatarIKHint hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(AvatarIKHint hint, float value)
        {
            SetIKHintPositionWeightInternal(hint, value);
        }
        public void SetLookAtPosition(Vector3 lookAtPosition)
        {
            INTERNAL_CALL_SetLookAtPositionInternal(this, ref lookAtPosition);
        }
        public void SetLookAtWeight(float weight) { SetLookAtWeightInternal(weight, 0.0f, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, 1.0f, 0.0f, 0.5f);
        }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, 0.0f, 0.5f);
        }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, 0.5f);
        }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
                                    float clampWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }
        public void SetBoneLocalRotation(HumanBodyBones humanBoneId, Quaternion rotation)
        {
            INTERNAL_CALL_SetBoneLocalRotationInternal(this, humanBoneId, ref rotation);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKPositionInternal(Animator self, AvatarIKGoal goal, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKPositionInternal(Animator self, AvatarIKGoal goal,
                                                               ref Vector3 goalPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKRotationInternal(Animator self, AvatarIKGoal goal, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKRotationInternal(Animator self, AvatarIKGoal goal,
                                                               ref Quaternion goalRotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetIKPositionWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKPositionWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetIKRotationWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKRotationWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKHintPositionInternal(Animator self, AvatarIKHint hint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKHintPositionInternal(Animator self, AvatarIKHint hint,
                                                                   ref Vector3 hintPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetHintWeightPositionInternal(AvatarIKHint hint);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKHintPositionWeightInternal(AvatarIKHint hint, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLookAtPositionInternal(Animator self, ref Vector3 lookAtPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetLookAtWeightInternal(float weight, float bodyWeight, float headWeight, float eyesWeight,
                                            float clampWeight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetBoneLocalRotationInternal(Animator self, HumanBodyBones humanBoneId,
                                                                      ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool CheckIfInIKPassInternal();

        // ---- state machine behaviours ----
        // clang-format off
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour { return (T[])GetBehaviours(typeof(T)); }
        // clang-format on
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern ScriptableObject GetBehaviour(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern ScriptableObject[] GetBehaviours(Type type);

        // ---- layers, states, transitions and clips ----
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
        public extern bool IsInTransition(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasState(int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string ResolveHash(int hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string GetStats();

        // ---- playing states ----
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1,
                                         float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer,
                                                float fixedTime);
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration)
        {
            CrossFadeInFixedTime(stateNameHash, transitionDuration, -1, 0.0f);
        }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer)
        {
            CrossFadeInFixedTime(stateNameHash, transitionDuration, layer, 0.0f);
        }
        public void CrossFade(string stateName, float transitionDuration, int layer = -1,
                              float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        public void CrossFade(int stateNameHash, float transitionDuration)
        {
            CrossFade(stateNameHash, transitionDuration, -1, float.NegativeInfinity);
        }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer)
        {
            CrossFade(stateNameHash, transitionDuration, layer, float.NegativeInfinity);
        }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayInFixedTime(int stateNameHash, int layer, float fixedTime);
        public void PlayInFixedTime(int stateNameHash) { PlayInFixedTime(stateNameHash, -1, float.NegativeInfinity); }
        public void PlayInFixedTime(int stateNameHash, int layer)
        {
            PlayInFixedTime(stateNameHash, layer, float.NegativeInfinity);
        }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, int layer, float normalizedTime);
        public void Play(int stateNameHash) { Play(stateNameHash, -1, float.NegativeInfinity); }
        public void Play(int stateNameHash, int layer) { Play(stateNameHash, layer, float.NegativeInfinity); }

        // ---- target matching ----
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                                MatchTargetWeightMask weightMask, float startNormalizedTime,
                                float targetNormalizedTime = 1.0f)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask,
                                      startNormalizedTime, targetNormalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MatchTarget(Animator self, ref Vector3 matchPosition,
                                                     ref Quaternion matchRotation, AvatarTarget targetBodyPart,
                                                     ref MatchTargetWeightMask weightMask, float startNormalizedTime,
                                                     float targetNormalizedTime);
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InterruptMatchTarget(bool completeMatch);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTarget(AvatarTarget targetIndex, float targetNormalizedTime);

        // ---- transforms of the avatar ----
        // Kept for old scripts: always false.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsControlled(Transform transform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsBoneTransform(Transform transform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetBoneTransform(HumanBodyBones humanBoneId);

        // ---- the recorder ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopPlayback();
        public extern float playbackTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartRecording(int frameCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopRecording();
        public extern float recorderStartTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float recorderStopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorRecorderMode recorderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // ---- parameters: a missing or mismatching one changes nothing ----
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime)
        {
            SetFloatStringDamp(name, value, dampTime, deltaTime);
        }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime)
        {
            SetFloatIDDamp(id, value, dampTime, deltaTime);
        }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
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
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatStringDamp(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatIDDamp(int id, float value, float dampTime, float deltaTime);

        // ---- driving the animator from a script ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update(float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Rebind();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ApplyBuiltinRootMotion();
    }
}
