// Scripts that ask reflection probes for renders and blend cubemaps; each
// reports what it saw as one text.
using System;
using QueltEngine;

namespace ScriptingTests
{
    public static class ReflectionProbeScripts
    {
        // A request into the target, a second while it is pending.
        public static string RequestTwice(ReflectionProbe probe, RenderTexture target)
        {
            int first = probe.RenderProbe(target);
            int second = probe.RenderProbe();
            return first + "," + second + "," + probe.IsFinishedRendering(first);
        }

        public static string Finished(ReflectionProbe probe, int renderId)
        {
            return probe.IsFinishedRendering(renderId).ToString();
        }

        public static string Blend(Texture src, Texture dst, float blend, RenderTexture target)
        {
            return ReflectionProbe.BlendCubemap(src, dst, blend, target).ToString();
        }

        public static string CatchBlendWithoutTarget(Texture src)
        {
            try
            {
                ReflectionProbe.BlendCubemap(src, src, 1f, null);
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }
    }
}
