using System.Text;
using QueltEngine.Experimental.Networking;

// Takes a body in the pieces its buffer allows and writes them down.
public class ChunkCounter : DownloadHandlerScript
{
    public readonly StringBuilder pieces = new StringBuilder();
    public int received;
    public int announced;
    public bool completed;

    public ChunkCounter(byte[] buffer) : base(buffer) {}

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        if (pieces.Length > 0)
            pieces.Append('|');
        pieces.Append(Encoding.ASCII.GetString(data, 0, dataLength));
        received += dataLength;
        return true;
    }

    protected override void ReceiveContentLength(int contentLength) { announced = contentLength; }

    protected override void CompleteContent() { completed = true; }
}
