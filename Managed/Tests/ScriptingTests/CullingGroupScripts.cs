// Scripts that use a culling group as a game does: spheres in their own
// array, a state-changed callback that writes what it hears, collections
// between frames. Each reports as one text.
using System;
using System.Reflection;
using System.Text;
using System.Threading;
using QueltEngine;

namespace ScriptingTests
{
    public static class CullingGroupScripts
    {
        static CullingGroup s_Group;
        static CullingGroup s_Throwing;
        static BoundingSphere[] s_Spheres;
        static StringBuilder s_Events = new StringBuilder();
        static object[] s_Garbage;

        static string Caught(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        public static string Create(Camera camera, int count)
        {
            s_Group = new CullingGroup();
            s_Group.targetCamera = camera;
            // Small enough for the nursery, so that a collection would move it.
            s_Spheres = new BoundingSphere[count];
            for (int i = 0; i < count; i++)
                s_Spheres[i] = new BoundingSphere(new Vector3(0, 0, 5 + i), 0.5f);
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingDistances(new float[] { 6.0f, float.PositiveInfinity });
            s_Group.onStateChanged = e =>
                s_Events.Append(e.index).Append(e.isVisible ? "v" : "i").Append(e.currentDistance).Append(' ');
            return s_Group.targetCamera == camera && s_Group.enabled ? "ok" : "not set up";
        }

        // A second group on the same camera whose handler throws.
        public static string CreateThrowing(Camera camera)
        {
            s_Throwing = new CullingGroup();
            s_Throwing.targetCamera = camera;
            s_Throwing.SetBoundingSpheres(new BoundingSphere[] { new BoundingSphere(new Vector3(0, 0, 5), 1) });
            s_Throwing.onStateChanged = e =>
            { throw new InvalidOperationException("handler failed"); };
            return "ok";
        }

        // Fills the nursery and collects, so that young objects move.
        public static string Churn(int rounds)
        {
            for (int r = 0; r < rounds; r++)
            {
                s_Garbage = new object[2000];
                for (int i = 0; i < s_Garbage.Length; i++)
                    s_Garbage[i] = new byte[48 + (i % 7) * 8];
                GC.Collect(0);
                GC.Collect();
            }
            s_Garbage = null;
            GC.Collect();
            return "ok";
        }

        public static string Move(int index, float z)
        {
            s_Spheres[index].position = new Vector3(0, 0, z);
            return "ok";
        }

        public static string TakeEvents()
        {
            string text = s_Events.ToString().Trim();
            s_Events.Length = 0;
            return text;
        }

        public static string States()
        {
            var text = new StringBuilder();
            for (int i = 0; i < s_Spheres.Length; i++)
                text.Append(s_Group.IsVisible(i) ? "v" : "i").Append(s_Group.GetDistance(i)).Append(' ');
            int[] visible = new int[8];
            text.Append("visible:").Append(s_Group.QueryIndices(true, visible, 0));
            return text.ToString();
        }

        public static string Misuse()
        {
            int[] result = new int[2];
            return Caught(() => s_Group.IsVisible(s_Spheres.Length)) + "|" + Caught(() => s_Group.GetDistance(-1)) +
                   "|" + Caught(() => s_Group.QueryIndices(true, result, -1)) + "|" +
                   Caught(() => s_Group.SetBoundingSphereCount(-1)) + "|" +
                   Caught(() => s_Group.SetBoundingSphereCount(s_Spheres.Length + 1)) + "|" +
                   Caught(() => s_Group.SetBoundingDistances(new float[] { 5, 4 }));
        }

        public static string DisposeAll()
        {
            if (s_Group != null)
                s_Group.Dispose();
            if (s_Throwing != null)
                s_Throwing.Dispose();
            s_Group = null;
            s_Throwing = null;
            s_Spheres = null;
            s_Events.Length = 0;
            return "ok";
        }

        public static string DisposeTwice()
        {
            CullingGroup group = s_Group;
            group.Dispose();
            group.Dispose();
            return Caught(() => group.IsVisible(0)) + "|" + Caught(() => group.enabled = true);
        }

        // What the finalizer does for a group nobody disposed, on a thread
        // of its own as the finalizer runs it.
        public static string FinalizeOnAnotherThread()
        {
            CullingGroup group = s_Throwing;
            MethodInfo failure =
                typeof(CullingGroup).GetMethod("FinalizerFailure", BindingFlags.Instance | BindingFlags.NonPublic);
            var thread = new Thread(() => failure.Invoke(group, null));
            thread.Start();
            thread.Join();
            return Caught(() => group.IsVisible(0));
        }
    }
}
