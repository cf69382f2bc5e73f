// The exception the engine raises for its own failures.
using System;

namespace QueltEngine
{
    // Raised by the engine for its own failures. Native code creates it by
    // name with the parameterless constructor.
    [Serializable]
    public class QueltException : Exception
    {
        public QueltException() : base("A Quelt error has occurred.") {}
        public QueltException(string message) : base(message) {}
        public QueltException(string message, Exception inner) : base(message, inner) {}
    }
}
