using QueltEngine;

// A second behaviour that runs coroutines for the table, so that stopping
// all of its coroutines leaves the table's own running.
public class CoroutineHelper : MonoBehaviour
{
}
