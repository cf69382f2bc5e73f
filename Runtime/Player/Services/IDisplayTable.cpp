#include "Runtime/Player/Services/IDisplayTable.h"

namespace
{
IDisplayTable gStubTable;
IDisplayTable* gTable = nullptr;
} // namespace

IDisplayTable& GetDisplayTable()
{
    return gTable != nullptr ? *gTable : gStubTable;
}

void SetDisplayTable(IDisplayTable* table)
{
    gTable = table;
}
