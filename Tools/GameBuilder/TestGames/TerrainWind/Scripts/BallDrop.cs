using System.Globalization;
using QueltEngine;

// A ball with no renderer dropped into the hills' valley at (16, 40): once
// it has stopped moving, its height and the terrain's sampled height below
// it go to the log for the test to compare.
public class BallDrop : MonoBehaviour
{
    int steps, still;
    float lastY = float.MaxValue;
    bool logged;

    void FixedUpdate()
    {
        if (logged)
            return;
        ++steps;
        Vector3 ball = transform.position;
        still = Mathf.Abs(ball.y - lastY) < 1e-4f ? still + 1 : 0;
        lastY = ball.y;
        // Resting: a second without moving, or give the numbers anyway late.
        if (still < 50 && steps < 1000)
            return;
        logged = true;
        Terrain terrain = Terrain.activeTerrain;
        float ground = terrain.GetPosition().y + terrain.SampleHeight(ball);
        float radius = GetComponent<SphereCollider>().radius * transform.lossyScale.y;
        Debug.Log("Ball rests at " + F(ball.y) + " radius " + F(radius) + " over sampled " + F(ground) + " at " +
                  F(ball.x) + ", " + F(ball.z));
    }

    static string F(float value)
    {
        return value.ToString("F5", CultureInfo.InvariantCulture);
    }
}
