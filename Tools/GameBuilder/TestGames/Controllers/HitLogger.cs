using QueltEngine;

// Counts what the controller on its game object touches during moves.
public class HitLogger : MonoBehaviour
{
    public int floors;
    public int walls;
    public int others;
    public bool ownController = true;
    public Vector3 lastWallNormal;
    public Vector3 lastWallPoint;
    public Vector3 lastWallDirection;
    public float lastWallLength;
    public string lastWallObject = "";

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        ownController = ownController && hit.controller == GetComponent<CharacterController>();
        if (hit.collider.name == "Floor")
            ++floors;
        else if (hit.collider.name == "Wall")
        {
            ++walls;
            lastWallNormal = hit.normal;
            lastWallPoint = hit.point;
            lastWallDirection = hit.moveDirection;
            lastWallLength = hit.moveLength;
            lastWallObject = hit.gameObject.name;
        }
        else
            ++others;
    }
}
