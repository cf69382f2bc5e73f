using QueltEngine;

// Waits until this many frames have begun after the one it was made in.
public class WaitForFrames : CustomYieldInstruction
{
    readonly int m_Until;

    public WaitForFrames(int frames)
    {
        m_Until = Time.frameCount + frames;
    }

    public override bool keepWaiting { get { return Time.frameCount < m_Until; } }
}
