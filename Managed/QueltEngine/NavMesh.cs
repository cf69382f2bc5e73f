// Navigation: the mesh queries, paths, agents, obstacles and off-mesh links.
// The navigation module registers the calls; without it they are not bound.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2
    }
    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4
    }
    public enum NavMeshObstacleShape
    {
        Capsule = 0,
        Box = 1
    }
    public enum OffMeshLinkType
    {
        LinkTypeManual = 0,
        LinkTypeDropDown = 1,
        LinkTypeJumpAcross = 2
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;
        public Vector3 position
        {
            get { return m_Position; }
            set { m_Position = value; }
        }
        public Vector3 normal
        {
            get { return m_Normal; }
            set { m_Normal = value; }
        }
        public float distance
        {
            get { return m_Distance; }
            set { m_Distance = value; }
        }
        public int mask
        {
            get { return m_Mask; }
            set { m_Mask = value; }
        }
        public bool hit
        {
            get { return m_Hit != 0; }
            set { m_Hit = value ? 1 : 0; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
        [Obsolete("Use areas instead.")]
        public int[] layers
        {
            get { return areas; }
        }
    }

    public sealed class NavMesh
    {
        public const int AllAreas = -1;

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }
        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }
        public static NavMeshTriangulation CalculateTriangulation() { return TriangulateInternal(); }
        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }
        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool
        INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                               int areaMask, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                        float maxDistance, int areaMask);
        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLayerCost(int layer, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAreaCost(int areaIndex, float cost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetLayerCost(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAreaCost(int areaIndex);
        [Obsolete("Use GetAreaFromName instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNavMeshLayerFromName(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAreaFromName(string areaName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NavMeshTriangulation TriangulateInternal();
        [Obsolete("Use CalculateTriangulation instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Triangulate(out Vector3[] vertices, out int[] indices);
        [Obsolete("No longer needed.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddOffMeshLinks();
        [Obsolete("No longer needed.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RestoreNavMesh();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetAvoidancePredictionTime(float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetPathfindingIterationsPerFrame(int iter);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetPathfindingIterationsPerFrame();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshPath
    {
        internal IntPtr m_Ptr;
        internal Vector3[] m_corners;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern NavMeshPath();
        ~NavMeshPath()
        {
            DestroyNavMeshPath();
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyNavMeshPath();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetCornersNonAlloc(Vector3[] results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector3[] CalculateCornersInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ClearCornersInternal();
        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }
        void CalculateCorners()
        {
            if (m_corners == null)
                m_corners = CalculateCornersInternal();
        }
        public Vector3[] corners
        {
            get {
                CalculateCorners();
                return m_corners;
            }
        }
        public extern NavMeshPathStatus status
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    // The record of an off-mesh link, 40 bytes as the native one.
    [StructLayout(LayoutKind.Sequential)]
    public struct OffMeshLinkData
    {
        int m_Valid;
        int m_Activated;
        int m_InstanceID;
        OffMeshLinkType m_LinkType;
        Vector3 m_StartPos;
        Vector3 m_EndPos;
        public bool valid
        {
            get { return m_Valid != 0; }
        }
        public bool activated
        {
            get { return m_Activated != 0; }
        }
        public OffMeshLinkType linkType
        {
            get { return m_LinkType; }
        }
        public Vector3 startPos
        {
            get { return m_StartPos; }
        }
        public Vector3 endPos
        {
            get { return m_EndPos; }
        }
        public OffMeshLink offMeshLink
        {
            get { return GetOffMeshLinkInternal(m_InstanceID); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern OffMeshLink GetOffMeshLinkInternal(int instanceID);
    }

    public sealed class NavMeshAgent : Behaviour
    {
        public bool SetDestination(Vector3 target) { return INTERNAL_CALL_SetDestination(this, ref target); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetDestination(NavMeshAgent self, ref Vector3 target);
        public Vector3 destination
        {
            get {
                Vector3 v;
                INTERNAL_get_destination(out v);
                return v;
            }
            set { INTERNAL_set_destination(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_destination(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_destination(ref Vector3 value);
        public extern float stoppingDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 velocity
        {
            get {
                Vector3 v;
                INTERNAL_get_velocity(out v);
                return v;
            }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);
        public Vector3 nextPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_nextPosition(out v);
                return v;
            }
            set { INTERNAL_set_nextPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_nextPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_nextPosition(ref Vector3 value);
        public Vector3 steeringTarget
        {
            get {
                Vector3 v;
                INTERNAL_get_steeringTarget(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_steeringTarget(out Vector3 value);
        public Vector3 desiredVelocity
        {
            get {
                Vector3 v;
                INTERNAL_get_desiredVelocity(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_desiredVelocity(out Vector3 value);
        public extern float remainingDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float baseOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isOnOffMeshLink
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ActivateCurrentOffMeshLink(bool activated);
        public OffMeshLinkData currentOffMeshLinkData
        {
            get {
                OffMeshLinkData d;
                GetCurrentOffMeshLinkDataInternal(out d);
                return d;
            }
        }
        public OffMeshLinkData nextOffMeshLinkData
        {
            get {
                OffMeshLinkData d;
                GetNextOffMeshLinkDataInternal(out d);
                return d;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void
        GetCurrentOffMeshLinkDataInternal(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetNextOffMeshLinkDataInternal(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CompleteOffMeshLink();
        public extern bool autoTraverseOffMeshLink
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoBraking
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoRepath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool hasPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool pathPending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isPathStale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern NavMeshPathStatus pathStatus
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Vector3 pathEndPosition
        {
            get {
                Vector3 v;
                INTERNAL_get_pathEndPosition(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pathEndPosition(out Vector3 value);
        // The agent is placed anew: it is no longer stopped.
        public bool Warp(Vector3 newPosition)
        {
            m_Stopped = false;
            return INTERNAL_CALL_Warp(this, ref newPosition);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Warp(NavMeshAgent self, ref Vector3 newPosition);
        public void Move(Vector3 offset) { INTERNAL_CALL_Move(this, ref offset); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Move(NavMeshAgent self, ref Vector3 offset);
        // A stopped agent keeps its path and brakes; it goes on along it once
        // resumed. The engine clears the stop with the path (ResetPath) and
        // when the agent is placed anew (Warp); it keeps the flag to itself,
        // so the getter follows these calls.
        public bool isStopped
        {
            get { return m_Stopped; }
            set {
                if (value)
                    StopInternal();
                else
                    Resume(this);
                m_Stopped = value;
            }
        }
        bool m_Stopped;
        public void Stop() { isStopped = true; }
        public void Resume() { isStopped = false; }
        public void ResetPath()
        {
            ResetPath(this);
            m_Stopped = false;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Resume(NavMeshAgent self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResetPath(NavMeshAgent self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPath(NavMeshPath path);
        public NavMeshPath path
        {
            get {
                NavMeshPath p = new NavMeshPath();
                CopyPathTo(p);
                return p;
            }
            set {
                if (value == null)
                    throw new NullReferenceException();
                SetPath(value);
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void CopyPathTo(NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool FindClosestEdge(out NavMeshHit hit);
        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit)
        {
            return INTERNAL_CALL_Raycast(this, ref targetPosition, out hit);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(NavMeshAgent self, ref Vector3 targetPosition, out NavMeshHit hit);
        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(this, ref targetPosition, path);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(NavMeshAgent self, ref Vector3 targetPosition,
                                                               NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SamplePathPosition(int areaMask, float maxDistance, out NavMeshHit hit);
        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerCost(int layer, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAreaCost(int areaIndex, float areaCost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerCost(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAreaCost(int areaIndex);
        [Obsolete("Use areaMask instead.")]
        public extern int walkableMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int areaMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float acceleration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int avoidancePriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ObstacleAvoidanceType obstacleAvoidanceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updatePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updateRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isOnNavMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class NavMeshObstacle : Behaviour
    {
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 velocity
        {
            get {
                Vector3 v;
                INTERNAL_get_velocity(out v);
                return v;
            }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);
        public extern bool carving
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool carveOnlyStationary
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float carvingMoveThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float carvingTimeToStationary
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern NavMeshObstacleShape shape
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 center
        {
            get {
                Vector3 v;
                INTERNAL_get_center(out v);
                return v;
            }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);
        public Vector3 size
        {
            get {
                Vector3 v;
                INTERNAL_get_size(out v);
                return v;
            }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void FitExtents();
    }

    public sealed class OffMeshLink : Component
    {
        public extern bool activated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool occupied
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float costOverride
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool biDirectional
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdatePositions();
        [Obsolete("Use area instead.")]
        public extern int navMeshLayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int area
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoUpdatePositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform startTransform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform endTransform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
