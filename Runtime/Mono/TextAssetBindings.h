#pragma once
// The script-side accessors; registered as internal calls by the scripting
// manager while a runtime is loaded.
void RegisterTextAssetBindings();
