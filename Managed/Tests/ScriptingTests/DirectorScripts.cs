using QueltEngine.Experimental.Director;

namespace ScriptingTests
{
    // Playables with some of the four director callbacks.
    public class ProcessingPlayable : Playable
    {
        void ProcessFrame(FrameData info, object playerData)
        {
            Trace.Add("process:" + info.frameId + "@" + info.time.ToString("R") + (playerData == null ? "" : ":data"));
        }
    }

    public class PreparingPlayable : Playable
    {
        void PrepareFrame(FrameData info) { Trace.Add("prepare:" + info.frameId); }
    }

    public class SilentPlayable : Playable
    {
        public int unused;
    }

    public class TimedPlayable : Playable
    {
        void OnSetTime(float time) { Trace.Add("time:" + time.ToString("R")); }

        void OnSetPlayState(PlayState state) { Trace.Add("state:" + state); }
    }

    // Generic classes share the callbacks of their first plain base.
    public class GenericPlayable<T> : TimedPlayable
    {
    }

    public class ClosedPlayable : GenericPlayable<int>
    {
    }
}
