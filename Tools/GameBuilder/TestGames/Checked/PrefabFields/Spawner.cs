using System.Collections.Generic;
using QueltEngine;

// A level script whose prefabs come in through its fields, as the
// description names them: a GameObject, a component of a prefab's root, a
// script class of it, and arrays and lists of them. It spawns each kind with
// Instantiate and checks what the copies hold.
public class Spawner : MonoBehaviour
{
    public GameObject ball;
    public BoxCollider crate;
    public Ball ballScript;
    public Transform ballTransform;
    public GameObject[] pickups;
    public List<Collider> colliders;
    public Transform target;

    void Start()
    {
        Check.Text("field.ball", ball == null ? "null" : ball.name);
        Check.Text("field.crate", crate == null ? "null" : crate.gameObject.name);
        Check.That("field.ball_script_is_the_ball_root", ballScript != null && ballScript.gameObject == ball);
        Check.That("field.ball_transform_is_the_ball_root", ballTransform == ball.transform);
        Check.That("field.pickups", pickups.Length);
        Check.That("field.pickup0_is_the_ball", pickups[0] == ball);
        Check.Text("field.pickup1", pickups[1].name);
        Check.That("field.pickup2_is_null", pickups[2] == null);
        Check.That("field.colliders", colliders.Count);
        Check.That("field.collider0_is_a_sphere", colliders[0] is SphereCollider);
        Check.That("field.collider1_is_the_crate", colliders[1] == crate);

        GameObject b = (GameObject)Instantiate(ball, target.position + new Vector3(1, 2, 0), Quaternion.identity);
        Check.Text("ball.name", b.name);
        Check.That("ball.is_a_copy", b != ball);
        Check.That("ball.position", b.transform.position);
        Check.That("ball.children", b.transform.childCount);
        Check.That("ball.shine_position", b.transform.Find("Shine").position);
        Check.That("ball.radius", b.GetComponent<SphereCollider>().radius);
        Check.That("ball.bounce", b.GetComponent<Ball>().bounce);
        Check.Text("ball.colour", b.GetComponent<Ball>().colour);

        BoxCollider c = Instantiate(crate);
        Check.Text("crate.type", c.GetType().Name);
        Check.Text("crate.name", c.gameObject.name);
        Check.That("crate.is_a_copy", c.gameObject != crate.gameObject);
        Check.That("crate.size", c.size);
        Check.That("crate.scale", c.transform.localScale);
        Check.That("crate.bounds_size", c.bounds.size);

        Ball s = Instantiate(ballScript);
        Check.Text("script.name", s.name);
        Check.That("script.bounce", s.bounce);
        Check.Text("script.colour", s.colour);
        Check.That("script.children", s.transform.childCount);
        Check.That("script.has_a_sphere", s.GetComponent<SphereCollider>() != null);

        // The prefab itself is untouched by its copies.
        Check.Text("prefab.ball_name_after", ball.name);
        Check.That("prefab.ball_position_after", ball.transform.position);
    }

    void Update()
    {
        Application.Quit();
    }
}
