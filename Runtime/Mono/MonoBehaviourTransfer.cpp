// The stored form of a script behaviour: its engine fields, then the
// script's own fields through the managed-field serialization.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <type_traits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
template <class T>
constexpr bool kIsReader = std::is_same_v<T, StreamedBinaryRead<false>> ||
                           std::is_same_v<T, StreamedBinaryRead<true>> || std::is_same_v<T, SafeBinaryRead>;
}

template <class TransferFunction> void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    ScriptingObjectPtr instance = GetInstance();
    typename ScriptFieldsTransfer<TransferFunction>::Function* hook = ScriptFieldsTransfer<TransferFunction>::hook;
    if (instance == nullptr)
        return;
    if (hook != nullptr)
        hook(transfer, *this, instance, GetScriptClass(), m_ScriptCache);
    // The byte-swapping writer moves no managed fields.
    else if constexpr (!std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>)
        TransferScriptingObject(transfer, instance, GetScriptClass(), m_ScriptCache);
}

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        if (transfer.IsReadingPPtr())
            SetScript(script);
        TransferScriptFields(transfer);
    }
    else if constexpr (kIsReader<TransferFunction>)
    {
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script", TransferMetaFlags(0));
        transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
        // The fields must land in an instance of the script's class.
        SetScript(script);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            if (ScriptingClassPtr klass = GetScriptClass())
                transfer.OverrideRootTypeName(Scripting::GetClassName(klass));
        TransferScriptFields(transfer);
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script", TransferMetaFlags(0));
        transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
        TransferScriptFields(transfer);
    }
}
