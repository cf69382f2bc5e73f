#pragma once
// The web module's downloads as the WWW script calls see them: the factory
// that the module installs at set-up and takes away at clean-up. Main thread.

class WebWWW;
class ScriptingWWW;

void InstallWWWScripting();
void UninstallWWWScripting();
// The script's view of a download; takes over one reference of it. Let go
// on another thread (the managed finaliser's), it hands that reference to
// the main thread's next release.
ScriptingWWW* NewScriptingWWW(WebWWW* download);
void ReleaseFinalizedWWWDownloads();
// The frame hook: those releases, then the streamed bundles' update.
void UpdateWWWDownloads();
