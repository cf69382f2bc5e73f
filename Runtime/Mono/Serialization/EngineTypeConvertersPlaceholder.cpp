// Stand-in until the engine value type, reference, curve, gradient and style
// converters land (they replace this file): such fields get no command.

#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

SerializationConverter GetEngineTypeFieldConverter(SerializationTransferKind, ManagedValueKind)
{
    return nullptr;
}
