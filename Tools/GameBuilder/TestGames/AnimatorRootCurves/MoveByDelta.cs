using QueltEngine;

// Moves its object by the Animator's root motion itself, as a game's
// OnAnimatorMove does.
public class MoveByDelta : MonoBehaviour
{
    Animator animator;

    void Awake() { animator = GetComponent<Animator>(); }

    void OnAnimatorMove() { transform.position += animator.deltaPosition; }
}
