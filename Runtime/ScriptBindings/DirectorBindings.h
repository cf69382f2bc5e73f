/*
 * Keeps the director calls as a single list, a macro that applies another macro to every row, and
 * expands it here twice: into the fields of a function-pointer struct and into the declarations of
 * functions with the same names and signatures. The source file expands it a third time for the
 * function bodies, so a call is added, removed or retyped by one edit to the list. Control passes
 * from a function in DirectorICalls through the field of the same name in the table that
 * SetDirectorScriptCalls was last given.
 */
#pragma once
// The internal calls of "QueltEngine.Experimental.Director.DirectorPlayer"
// and "...Director.Playable": core binding files 43 and 44 register them,
// while the playables they drive belong to the animation module, which
// installs its implementations when it registers its own calls. Until then
// (a player without that module) each call does nothing and answers 0,
// false or null. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// X(class, method, result, parameters, arguments), in registration order.
#define QUELT_DIRECTOR_SCRIPT_CALLS(X)                                                                                 \
    X(DirectorPlayer, PlayInternal, void,                                                                              \
      (ScriptingObjectPtr self, ScriptingObjectPtr playable, ScriptingObjectPtr parameter),                            \
      (self, playable, parameter))                                                                                     \
    X(DirectorPlayer, Stop, void, (ScriptingObjectPtr self), (self))                                                   \
    X(DirectorPlayer, SetTime, void, (ScriptingObjectPtr self, double time), (self, time))                             \
    X(DirectorPlayer, GetTime, double, (ScriptingObjectPtr self), (self))                                              \
    X(DirectorPlayer, SetTimeUpdateMode, void, (ScriptingObjectPtr self, int mode), (self, mode))                      \
    X(DirectorPlayer, GetTimeUpdateMode, int, (ScriptingObjectPtr self), (self))                                       \
    X(Playable, GenerateUniqueId, int, (), ())                                                                         \
    X(Playable, InstantiateEnginePlayable, void, (ScriptingObjectPtr self), (self))                                    \
    X(Playable, ReleaseEnginePlayable, void, (ScriptingObjectPtr self), (self))                                        \
    X(Playable, GetUniqueIDInternal, intptr_t, (ScriptingObjectPtr self), (self))                                      \
    X(Playable, SetInputWeightInternal, bool, (ScriptingObjectPtr self, int index, float weight),                      \
      (self, index, weight))                                                                                           \
    X(Playable, GetInputWeightInternal, float, (ScriptingObjectPtr self, int index), (self, index))                    \
    X(Playable, get_time, double, (ScriptingObjectPtr self), (self))                                                   \
    X(Playable, set_time, void, (ScriptingObjectPtr self, double time), (self, time))                                  \
    X(Playable, get_state, int, (ScriptingObjectPtr self), (self))                                                     \
    X(Playable, set_state, void, (ScriptingObjectPtr self, int state), (self, state))                                  \
    X(Playable, ConnectInternal, bool,                                                                                 \
      (ScriptingObjectPtr source, ScriptingObjectPtr target, int sourceOutputPort, int targetInputPort),               \
      (source, target, sourceOutputPort, targetInputPort))                                                             \
    X(Playable, DisconnectInternal, void, (ScriptingObjectPtr target, int inputPort), (target, inputPort))             \
    X(Playable, GetInput, ScriptingObjectPtr, (ScriptingObjectPtr self, int index), (self, index))                     \
    X(Playable, GetOutput, ScriptingObjectPtr, (ScriptingObjectPtr self, int index), (self, index))                    \
    X(Playable, GetInputs, ScriptingArrayPtr, (ScriptingObjectPtr self), (self))                                       \
    X(Playable, GetOutputs, ScriptingArrayPtr, (ScriptingObjectPtr self), (self))                                      \
    X(Playable, GetInputsInternal, void, (ScriptingObjectPtr self, ScriptingObjectPtr list), (self, list))             \
    X(Playable, GetOutputsInternal, void, (ScriptingObjectPtr self, ScriptingObjectPtr list), (self, list))            \
    X(Playable, get_inputCount, int, (ScriptingObjectPtr self), (self))                                                \
    X(Playable, get_outputCount, int, (ScriptingObjectPtr self), (self))                                               \
    X(Playable, ClearInputs, void, (ScriptingObjectPtr self), (self))

// The module's implementations, one per call.
struct DirectorScriptCalls
{
// Makes one function-pointer field from a row: the GetInputWeightInternal row becomes float
// (*Playable_GetInputWeightInternal)(ScriptingObjectPtr self, int index). The class is part of the
// name because both classes share this struct. The parameters column brings its own parentheses,
// which lets a list with commas pass as one macro argument.
#define QUELT_DIRECTOR_CALL_MEMBER(cls, method, result, parameters, arguments) result(*cls##_##method) parameters;
    // The fields have no initialisers, so whoever builds a table zeroes it first or fills every
    // field. A null field is answered with the type's zero, but the forwarders call any other
    // value. Field order is row order, so moving a row shifts the meaning of a positional
    // initialiser.
    QUELT_DIRECTOR_SCRIPT_CALLS(QUELT_DIRECTOR_CALL_MEMBER)
#undef QUELT_DIRECTOR_CALL_MEMBER
};

// The table stays the caller's; null takes it away again.
void SetDirectorScriptCalls(const DirectorScriptCalls* calls);
// Null before the first SetDirectorScriptCalls and after a call with null. Otherwise it is the
// very pointer that was set, not a copy, so it is good only as long as its owner keeps the table
// alive.
const DirectorScriptCalls* GetDirectorScriptCalls();

namespace DirectorICalls
{
// The same row as a free function: ClearInputs becomes void
// Playable_ClearInputs(ScriptingObjectPtr self). The arguments column is needed only by the
// definitions, where it passes the parameters on by name.
#define QUELT_DIRECTOR_CALL_DECLARATION(cls, method, result, parameters, arguments) result cls##_##method parameters;
// The addresses of these functions do not depend on the table, so a pointer to one stays valid
// when a table is set, replaced or taken away.
QUELT_DIRECTOR_SCRIPT_CALLS(QUELT_DIRECTOR_CALL_DECLARATION)
#undef QUELT_DIRECTOR_CALL_DECLARATION
} // namespace DirectorICalls
