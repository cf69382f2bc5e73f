#pragma once
// A script behaviour's link into the render manager's list of behaviours
// that receive OnRenderObject after each camera. The scripting runtime sits
// above the rendering core: its behaviours carry a node of their own kind
// and link or unlink it as their script implements OnRenderObject. Main
// thread only.

#include "Runtime/Core/Containers/LinkedList.h"

class OnRenderObjectNode : public ListElement
{
public:
    // Runs the pending Start, then OnRenderObject when the script has it and
    // the game object is active.
    virtual void CallOnRenderObject() = 0;

protected:
    ~OnRenderObjectNode() = default;
};
