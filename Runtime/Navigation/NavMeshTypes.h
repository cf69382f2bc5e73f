#pragma once
// References and result words shared by the navigation mesh, its queries and
// everything above them.

#include <cstdint>

// 64-bit name of a polygon, tile or off-mesh connection; 0 names nothing.
// Bits 0-15 polygon (or connection slot), 16-19 type, 20-47 tile slot,
// 48-63 salt of the slot.
typedef uint64_t NavMeshPolyRef;

// Result word of the navigation mesh operations.
typedef uint32_t NavMeshStatus;

enum : NavMeshStatus
{
    kNavMeshFailure = 0x80000000u,
    kNavMeshSuccess = 0x40000000u,
    kNavMeshInProgress = 0x20000000u,
    kNavMeshStatusDetailMask = 0x00FFFFFFu,
    kNavMeshWrongMagic = 0x1u,
    kNavMeshWrongVersion = 0x2u,
    kNavMeshOutOfMemory = 0x4u,
    kNavMeshInvalidParam = 0x8u,
    kNavMeshBufferTooSmall = 0x10u,
    kNavMeshOutOfNodes = 0x20u,
    kNavMeshPartialResult = 0x40u,
};

inline bool NavMeshStatusFailed(NavMeshStatus s)
{
    return (s & kNavMeshFailure) != 0;
}
inline bool NavMeshStatusSucceeded(NavMeshStatus s)
{
    return (s & kNavMeshSuccess) != 0;
}
inline bool NavMeshStatusInProgress(NavMeshStatus s)
{
    return (s & kNavMeshInProgress) != 0;
}
inline bool NavMeshStatusDetail(NavMeshStatus s, NavMeshStatus detail)
{
    return (s & detail) != 0;
}

enum NavMeshPolyType : uint32_t
{
    kPolyTypeGround = 0,
    kPolyTypeOffMeshConnection = 1,
};

constexpr int kNavMeshSaltBits = 16;
constexpr int kNavMeshTileBits = 28;
constexpr int kNavMeshPolyBits = 16;
constexpr uint32_t kNavMeshMaxTileSlots = 1u << kNavMeshTileBits;

inline NavMeshPolyRef EncodePolyRef(uint32_t salt, uint32_t tile, uint32_t poly)
{
    return (NavMeshPolyRef(salt & 0xFFFFu) << 48) | (NavMeshPolyRef(tile & 0x0FFFFFFFu) << 20) |
           NavMeshPolyRef(poly & 0xFFFFu);
}
inline NavMeshPolyRef EncodeOffMeshRef(uint32_t salt, uint32_t slot)
{
    return (NavMeshPolyRef(salt & 0xFFFFu) << 48) | (NavMeshPolyRef(kPolyTypeOffMeshConnection) << 16) |
           NavMeshPolyRef(slot & 0xFFFFu);
}
inline uint32_t DecodePolyIdSalt(NavMeshPolyRef ref)
{
    return uint32_t(ref >> 48) & 0xFFFFu;
}
inline uint32_t DecodePolyIdTile(NavMeshPolyRef ref)
{
    return uint32_t(ref >> 20) & 0x0FFFFFFFu;
}
inline uint32_t DecodePolyIdPoly(NavMeshPolyRef ref)
{
    return uint32_t(ref) & 0xFFFFu;
}
inline uint32_t DecodePolyIdType(NavMeshPolyRef ref)
{
    return uint32_t(ref >> 16) & 0xFu;
}

// Salts skip 0, so that no live reference is ever 0.
inline uint32_t NextNavMeshSalt(uint32_t salt)
{
    return salt >= 0xFFFFu ? 1u : salt + 1u;
}
