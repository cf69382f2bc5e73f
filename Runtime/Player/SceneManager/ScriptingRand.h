#pragma once
// The generator of the scripting Random API, seeded from the calendar time
// at static initialisation. Main thread (the cluster synchronisation reads and
// writes its state together with the time manager's).

class Rand;

Rand& GetScriptingRand();
