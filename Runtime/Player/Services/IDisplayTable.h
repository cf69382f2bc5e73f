#pragma once
// The shell's display table as the scripts see it: sizes, activation, moving
// a display's window and the display under a mouse position. The shell
// installs the real table at start-up; until then, and in tests, the stub
// has no displays: outputs stay unchanged, activation fails and no display
// holds a point. Main thread.

class IDisplayTable
{
public:
    virtual ~IDisplayTable() {}
    // Display i's current width and height when i is below the count;
    // otherwise the outputs stay unchanged.
    virtual void GetDisplayExtent(int, int*, int*) {}
    virtual bool ActivateDisplay(int, int, int, int) { return false; }
    virtual void SetDisplayParams(int, int, int, int, int) {}
    // The first active display holding the point (engine mouse convention),
    // with the point relative to it; 0 with the outputs unchanged when none.
    virtual int DisplayRelativeMouseAt(int, int, int*, int*) { return 0; }
};

// Never null: the stub when nothing else is installed.
IDisplayTable& GetDisplayTable();
// Null puts the stub back.
void SetDisplayTable(IDisplayTable* table);
