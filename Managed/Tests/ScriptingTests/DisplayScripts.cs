using System;
using QueltEngine;

namespace ScriptingTests
{
    // Display calls as a game makes them; results as text.
    public static class DisplayCalls
    {
        // The list the shell hands over once scripts run.
        public static string Recreate(int count)
        {
            IntPtr[] indices = new IntPtr[count];
            for (int i = 0; i < count; ++i)
                indices[i] = new IntPtr(i);
            typeof(Display)
                .GetMethod("RecreateDisplayList",
                           System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                .Invoke(null, new object[] { indices });
            return Display.displays.Length + "|" + (Display.main == Display.displays[0]);
        }

        public static string Sizes(int index)
        {
            Display d = Display.displays[index];
            return d.systemWidth + "x" + d.systemHeight + "|" + d.renderingWidth + "x" + d.renderingHeight;
        }

        public static string Act(int index)
        {
            Display d = Display.displays[index];
            d.Activate();
            d.Activate(1024, 768, 75);
            d.SetParams(640, 480, 5, 6);
            d.SetRenderingResolution(320, 200);
            RenderBuffer color = d.colorBuffer;
            return "ok";
        }

        public static string MouseAt(float x, float y)
        {
            Vector3 at = Display.RelativeMouseAt(new Vector3(x, y, 0));
            return at.x + "," + at.y + "," + at.z;
        }
    }
}
