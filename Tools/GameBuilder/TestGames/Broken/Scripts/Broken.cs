public class Broken : QueltEngine.MonoBehaviour
{ void Start() {
    Missing(); } }
