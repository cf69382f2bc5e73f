using QueltEngine;
using System;
using System.Collections;
using System.Threading;

class ThrowsWhenFinalized
{
    ~ThrowsWhenFinalized()
    {
        throw new InvalidOperationException("thrown by a finalizer");
    }
}

// Misbehaves in its Start or second Update as its class says (the classes
// below; no serialized field, which a builder without the managed runtime
// could not write), logs its frames and quits the player at its fifth
// Update.
public class Misbehaviour : MonoBehaviour
{
    string mode;
    int updates;
    int depth;

    void Start()
    {
        mode = GetType().Name;
        Debug.Log("Misbehaviour Start " + mode);
        if (mode == "EndlessMessage")
            SendMessage("Echo");
        else if (mode == "DeepCoroutines")
            StartCoroutine(Nest(100000));
        else if (mode == "DeepEnumerators")
            StartCoroutine(NestEnumerator(100000));
        else if (mode == "ThrowingThread")
        {
            Thread thread = new Thread(() => { throw new InvalidOperationException("thrown on a script thread"); });
            thread.Start();
            thread.Join();
        }
        else if (mode == "ThrowingFinalizer")
        {
            MakeGarbage();
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Debug.Log("Misbehaviour Start done");
    }

    static void MakeGarbage()
    {
        new ThrowsWhenFinalized();
    }

    void Echo()
    {
        ++depth;
        SendMessage("Echo");
    }

    IEnumerator Nest(int n)
    {
        ++depth;
        if (n > 0)
            yield return StartCoroutine(Nest(n - 1));
    }

    IEnumerator NestEnumerator(int n)
    {
        ++depth;
        if (n > 0)
            yield return NestEnumerator(n - 1);
    }

    void Update()
    {
        ++updates;
        Debug.Log("Misbehaviour Update " + updates);
        if (updates == 2 && mode == "EnvironmentExit")
        {
            Environment.Exit(3);
            Debug.Log("Misbehaviour after Exit");
        }
        if (updates == 2 && mode == "HungUpdate")
            while (true)
            {
            }
        if (updates == 5)
            Application.Quit();
    }

    void OnApplicationQuit()
    {
        Debug.Log("Misbehaviour OnApplicationQuit");
    }
}

public class EndlessMessage : Misbehaviour
{
}

public class DeepCoroutines : Misbehaviour
{
}

public class DeepEnumerators : Misbehaviour
{
}

public class ThrowingThread : Misbehaviour
{
}

public class ThrowingFinalizer : Misbehaviour
{
}

public class EnvironmentExit : Misbehaviour
{
}

public class HungUpdate : Misbehaviour
{
}
