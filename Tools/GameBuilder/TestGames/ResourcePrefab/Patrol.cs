using QueltEngine;

// An enemy that walks between its waypoints; says when it starts, so that
// a spawned copy is seen to run.
public class Patrol : MonoBehaviour
{
    public float speed = 1f;
    public Vector3[] waypoints;

    void Start()
    {
        Debug.Log("patrol " + name + " starts at speed " + speed + " over " + waypoints.Length + " waypoints");
    }
}
