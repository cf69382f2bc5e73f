// The wind driver on a tree prefab and on each game object of its LOD
// levels. The terrain module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class Tree : Component
    {
        // Tree data exists in the editor only: always null in a game.
        public extern ScriptableObject data
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // A wind asset is assigned and loads.
        public extern bool hasSpeedTreeWind
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
