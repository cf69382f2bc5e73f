// The role of this process in a cluster of players that render one frame
// together.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public static class ClusterNetwork
    {
        public static extern bool isMasterOfCluster
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isDisconnected
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern int nodeIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
