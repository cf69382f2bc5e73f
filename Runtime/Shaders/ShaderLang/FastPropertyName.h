#pragma once
// Interned shader property names. A name becomes one 32-bit index once;
// rendering code then stores and compares only the index. The top two bits
// say whether the name is one of the device's built-in values and which of
// its tables holds it, so a value lookup goes straight to the built-in block.
//
// The registry lives from start-up to shut-down. Names initialised before it
// exists (static objects) wait in a pending list and read -1 until start-up.
// Interning takes the registry's lock: the loading thread interns names
// while it reads materials.

#include <cstdint>

namespace ShaderLang
{
typedef int PropertyNameID;

// Kinds in bits 31-30; -1 (all ones) is tested first everywhere.
const uint32_t kPropertyNameKindMask = 0xC0000000u;
const uint32_t kPropertyNameBuiltinVector = 0x40000000u;
const uint32_t kPropertyNameBuiltinMatrix = 0x80000000u;
const uint32_t kPropertyNameBuiltinTexture = 0xC0000000u;
const uint32_t kPropertyNameNumberMask = 0x3FFFFFFFu;

struct FastPropertyName
{
    // -1: not initialised.
    PropertyNameID index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Before start-up the object is queued and keeps -1 until the registry
    // resolves it; the name must then stay valid until start-up.
    void Init(const char* name);
    // "<noninit>" for -1 and for numbers never handed out. Valid until
    // shut-down.
    const char* GetName() const;
    // The index of a name, interning it when new.
    static PropertyNameID IndexOf(const char* name);

    bool IsValid() const { return index != -1; }
    uint32_t Kind() const { return uint32_t(index) & kPropertyNameKindMask; }
    bool IsBuiltin() const { return index != -1 && Kind() != 0; }
    bool IsBuiltinVector() const { return index != -1 && Kind() == kPropertyNameBuiltinVector; }
    bool IsBuiltinMatrix() const { return index != -1 && Kind() == kPropertyNameBuiltinMatrix; }
    bool IsBuiltinTexture() const { return index != -1 && Kind() == kPropertyNameBuiltinTexture; }
    // The number within its kind.
    int Number() const { return int(uint32_t(index) & kPropertyNameNumberMask); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
};

// CRC-32 of the name's bytes, low 28 bits: how animated material properties
// store their names.
int PropertyNameHash(const char* name);
// The index of the name with that hash; the last match in name order wins.
// -1 when none has it, and without a registry.
void FindPropertyNameByHash(int hash, FastPropertyName& outName);

// The start-up and shut-down steps (static init and clean-up table).
void InitPropertyNameRegistry(void* = nullptr);
void CleanupPropertyNameRegistry(void* = nullptr);

class PropertyNameRegistry;
// Installs another registry in place of the process's (null: none, so that
// Init queues again) and returns the previous one. For tests that need a
// fresh registry and give the process's back afterwards.
PropertyNameRegistry* ExchangePropertyNameRegistry(PropertyNameRegistry* registry);
} // namespace ShaderLang
