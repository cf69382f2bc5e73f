#pragma once
// A device shader program for one program type; back-ends derive from it.

class GpuProgram
{
public:
    virtual ~GpuProgram() {}
};
