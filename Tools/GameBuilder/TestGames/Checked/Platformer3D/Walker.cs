using QueltEngine;

// A villager moved by its character controller: a step sideways in the
// air, a drop onto the floor, then a walk.
public class Walker : MonoBehaviour
{
    public float walkSpeed = 2f;

    CharacterController controller;
    int step;
    bool hitLogged;

    void Awake()
    {
        controller = GetComponent<CharacterController>();
    }

    void FixedUpdate()
    {
        ++step;
        if (step == 1)
        {
            CollisionFlags flags = controller.Move(new Vector3(0.5f, 0f, 0f));
            Check.Text("npc.air.flags", flags.ToString());
            Check.That("npc.air.position", transform.position);
            Check.That("npc.air.velocity", controller.velocity);
            Check.That("npc.air.grounded", controller.isGrounded);
        }
        else if (step == 2)
        {
            CollisionFlags flags = controller.Move(Vector3.down * 5f);
            Check.Text("npc.drop.flags", flags.ToString());
            Check.Text("npc.drop.collisionFlags", controller.collisionFlags.ToString());
            Check.That("npc.drop.height", transform.position.y);
            Check.That("npc.drop.grounded", controller.isGrounded);
        }
        else if (step == 3)
        {
            float x = transform.position.x;
            Check.That("npc.walk.grounded", controller.SimpleMove(Vector3.right * walkSpeed));
            Check.That("npc.walk.advance", transform.position.x - x);
        }
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (hitLogged)
            return;
        hitLogged = true;
        Check.Text("npc.hit.other", hit.gameObject.name);
        Check.That("npc.hit.normal", hit.normal);
        Check.That("npc.hit.moveDirection", hit.moveDirection);
    }
}
