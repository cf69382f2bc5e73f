// The frame record and play state the director hands to playables.
namespace QueltEngine.Experimental.Director
{
    // What the director hands a playable's callbacks each frame.
    public struct FrameData
    {
        internal int m_FrameID;
        internal double m_Time;
        internal double m_LastTime;
        internal float m_TimeScale;

        public int frameId
        {
            get { return m_FrameID; }
        }
        public double time
        {
            get { return m_Time; }
        }
        public double lastTime
        {
            get { return m_LastTime; }
        }
        public float timeScale
        {
            get { return m_TimeScale; }
        }
    }

    public enum PlayState
    {
        Paused = 0,
        Playing = 1
    }
}
