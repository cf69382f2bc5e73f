using QueltEngine;

// The light above a tile: a child that hears broadcasts and sends upwards.
public class Marker : MonoBehaviour
{
    public int resets;

    void OnBoardReset() { resets++; }
    void OnTileEvent(string what) { Board.heard.Add(name + ":" + what); }
}
