// Stand-in until the array and list converters land (they replace this
// file): array and list fields get no command, except arrays of nested
// objects, whose element converter lives with the nested-object converters.

#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

SerializationConverter GetArrayDriver(SerializationTransferKind)
{
    return nullptr;
}

SerializationConverter GetArrayElementConverter(SerializationTransferKind, ManagedValueKind)
{
    return nullptr;
}

ScriptingClassPtr GetListElementClass(ScriptingClassPtr)
{
    return nullptr;
}
