#pragma once
// The hand-registered script calls of the engine's own classes: the log
// handler, Application.Quit, coroutines, messages and invocations, and the
// component queries. Registered when the scripting manager starts with a
// runtime loaded; main thread.

void RegisterScriptingEngineBindings();
