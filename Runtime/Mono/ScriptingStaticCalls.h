#pragma once
// The scripting runtime's answer to the player runtime's static-call
// service: classes by name from the loaded assemblies, methods by name up
// the base classes, and calls through the method invoker. The runtime's
// load installs it; its unload removes it. Main thread.

class IScriptingStaticCalls;

IScriptingStaticCalls& GetMonoScriptingStaticCalls();
