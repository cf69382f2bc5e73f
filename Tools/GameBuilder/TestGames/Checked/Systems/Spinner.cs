using QueltEngine;

// Turns the turntable; also runs in the editor so that it can be lined up there.
[ExecuteInEditMode]
[AddComponentMenu("Systems/Spinner")]
public class Spinner : MonoBehaviour
{
    [Range(0, 360)] public float degreesPerSecond = 90f;

    void Update()
    {
        transform.Rotate(0f, degreesPerSecond * Time.deltaTime, 0f);
    }
}
