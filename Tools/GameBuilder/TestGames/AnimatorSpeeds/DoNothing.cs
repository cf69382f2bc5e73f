using QueltEngine;

// A behaviour that does nothing: its presence alone keeps the Animator on
// its graph.
public class DoNothing : StateMachineBehaviour
{
}
