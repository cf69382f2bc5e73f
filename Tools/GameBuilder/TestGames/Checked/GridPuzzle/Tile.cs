using QueltEngine;

// One cell of the board, made from the template.
public class Tile : MonoBehaviour
{
    public int column;
    public int row;
    public int score;
    public int resets;
    public int bonus;

    void OnMatched(int points) { score += points; }
    void OnBoardReset() { resets++; }
    void OnBonus(int points) { bonus += points; }
    void OnTileEvent(string what) { Board.heard.Add(name + ":" + what); }
}
