#pragma once
// The web module's downloads as the WWW script calls see them: the factory
// that the module installs at set-up and takes away at clean-up. Main thread.

class WebWWW;
class ScriptingWWW;

void InstallWWWScripting();
void UninstallWWWScripting();
// The script's view of a download; takes over one reference of it.
ScriptingWWW* NewScriptingWWW(WebWWW* download);
