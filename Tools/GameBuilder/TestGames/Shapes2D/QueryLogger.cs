using QueltEngine;

// Asks the 2D world a few questions at start and logs the answers: a ray
// down onto the box on layer 8, the same ray masked to layer 8 where no
// collider of that layer is, a ray onto the edge and a circle overlap.
public class QueryLogger : MonoBehaviour
{
    static string F(float v) { return v.ToString("0.000"); }

    void Start()
    {
        Vector2 down = new Vector2(0f, -1f);
        RaycastHit2D hit = Physics2D.Raycast(new Vector2(3f, 10f), down, 20f);
        Debug.Log("ray " + (hit ? hit.collider.name : "none") + " " + F(hit.distance) + " " + F(hit.point.x) + " " + F(hit.point.y));
        RaycastHit2D masked = Physics2D.Raycast(new Vector2(-3f, 10f), down, 20f, 1 << 8);
        Debug.Log("masked " + (masked ? masked.collider.name : "none"));
        RaycastHit2D ledge = Physics2D.Raycast(new Vector2(8f, 10f), down, 20f);
        Debug.Log("ledge " + (ledge ? ledge.collider.name : "none") + " " + F(ledge.distance));
        RaycastHit2D floor = Physics2D.Raycast(new Vector2(-1f, 10f), down, 20f, 1 << 0);
        Debug.Log("floor " + (floor ? floor.collider.name : "none") + " " + F(floor.distance));
        Debug.Log("overlap " + Physics2D.OverlapCircleAll(new Vector2(-3f, 3.25f), 0.3f).Length);
        Application.Quit();
    }
}
