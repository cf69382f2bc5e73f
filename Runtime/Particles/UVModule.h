#pragma once
// UVModule (texture sheet animation): writes each particle's position in a
// sheet of tilesX by tilesY tiles, through the whole sheet or along one row,
// from a curve of its normalized age repeated "cycles" times. Update runs
// in the geometry job and writes only the job's sheet buffer.

#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>

class ParticleArrays;

enum : uint32_t
{
    kParticleRandomSheetFrame = 0x13740583u,
    kParticleRandomSheetRow = 0xAF502044u,
};

class UVModule : public ParticleModule
{
public:
    UVModule();

    void CheckConsistency();
    void Update(const ParticleArrays& particles, float* sheet, size_t first, size_t end) const;
    // Script setters of the tile counts store at least 1, so the renderer
    // never divides by zero.
    void SetTilesX(int v) { tilesX = v < 1 ? 1 : v; }
    void SetTilesY(int v) { tilesY = v < 1 ? 1 : v; }

    static const char* GetTypeString() { return "UVModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxCurve frameOverTime;
    int tilesX;
    int tilesY;
    int animationType;
    int rowIndex;
    float cycles;
    bool randomRow;
};
