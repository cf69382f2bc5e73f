/*
 * Resolves managed wrappers to native sprites and sprite renderers, then reads or changes them.
 * Small results are returned directly or written to the caller's memory, objects go back as
 * wrappers, and geometry goes back as newly built managed arrays. The geometry getters share one
 * source, the render data's shared geometry, which is created on first need, so a getter can
 * change native state. The packing bits in settingsRaw decide which packing and texture-rectangle
 * queries raise.
 */
#include "Runtime/ScriptBindings/SpriteBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdio>
#include <cstring>
#include <string>

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;
using ScriptBindings::WriteOut;

namespace
{
// Bits 0 and 1 of the settings: packed, and packed as rectangles.
bool PackedTight(const Sprite& sprite)
{
    const uint32_t settings = sprite.GetRenderData().settingsRaw;
    // An unpacked sprite gives false here, so its texture rectangle stays readable; only packed
    // with the rectangle bit clear gives true.
    return (settings & kSpritePacked) != 0 && (settings & kSpritePackingModeRectangle) == 0;
}

ScriptingArrayPtr Vector2Array(size_t count)
{
    return Scripting::NewManagedArray(GetCoreScriptingClasses().Vector2, sizeof(Vector2f), count);
}

// Gives null for a null or empty array, where element 0 does not exist. Otherwise the pointer aims
// into the managed array itself, not at a copy, so it is good only while that array is alive.
template <class T> const T* Elements(ScriptingArrayPtr array)
{
    return array != nullptr && size_t(Scripting::GetArrayLengthSafe(array)) != 0
               ? static_cast<const T*>(Scripting::GetArrayElementPtr(array, 0, sizeof(T)))
               : nullptr;
}

// Takes a non-const sprite because asking for the geometry may create it. The result is the
// address of a reference, so callers use it without a null check.
const SharedSpriteGeometry* GeometryOf(Sprite& sprite)
{
    return &sprite.GetRenderData().GetOrCreateSharedGeometry();
}
} // namespace

namespace SpriteICalls
{
ScriptingObjectPtr INTERNAL_CALL_Create(ScriptingObjectPtr textureWrapper, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int meshType, const Vector4f* border)
{
    Texture2D* texture = ObjectArgument<Texture2D>(textureWrapper);
    // No texture means no sprite: the script gets null instead of an exception.
    if (texture == nullptr)
        return nullptr;
    // The rectangle may touch the far edges: on a texture 64 wide, x 32 with width 32 passes, as
    // 64 > 64 is false, while width 33 raises. The check comes before the sprite is produced, so a
    // refused rectangle leaves no object behind.
    if (rect->x + rect->width > float(texture->GetDataWidth()) ||
        rect->y + rect->height > float(texture->GetDataHeight()))
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.",
                                          double(rect->x), double(rect->y), double(rect->width), double(rect->height),
                                          texture->GetDataWidth(), texture->GetDataHeight());
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    sprite->AwakeFromLoad(kAwakeCreatedFromCode);
    sprite->Initialize(texture, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border, false, nullptr);
    // The second awake runs after Initialize, so it works on the texture, rectangle and border
    // just given; the first one saw only the reset object.
    sprite->AwakeFromLoad(kAwakeCreatedFromCode);
    return WrapperFor(sprite);
}

void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out)
{
    WriteOut(out, Self<Sprite>(self).GetRect());
}

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    WriteOut(out, Self<Sprite>(self).GetBounds(Vector2f()));
}

float get_pixelsPerUnit(ScriptingObjectPtr self)
{
    return Self<Sprite>(self).GetPixelsToUnits();
}

ScriptingObjectPtr get_texture(ScriptingObjectPtr self)
{
    Texture2D* texture = Self<Sprite>(self).GetRenderData().texture;
    return WrapperFor(texture);
}

ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    Texture2D* texture = Self<Sprite>(self).GetRenderData().alphaTexture;
    return WrapperFor(texture);
}

bool get_packed(ScriptingObjectPtr self)
{
    // Does not raise for an unpacked sprite, so a script can ask this before the packing mode or
    // rotation, which do.
    return (Self<Sprite>(self).GetRenderData().settingsRaw & kSpritePacked) != 0;
}

int get_packingMode(ScriptingObjectPtr self)
{
    const uint32_t settings = Self<Sprite>(self).GetRenderData().settingsRaw;
    // The rectangle bit has meaning only together with the packed bit. Without this check an
    // unpacked sprite would report 0, the same answer as tight packing.
    if ((settings & kSpritePacked) == 0)
        Scripting::RaiseQueltException("Sprite is not packed.");
    return (settings & kSpritePackingModeRectangle) != 0 ? 1 : 0;
}

int get_packingRotation(ScriptingObjectPtr self)
{
    const Sprite& sprite = Self<Sprite>(self);
    if ((sprite.GetRenderData().settingsRaw & kSpritePacked) == 0)
        Scripting::RaiseQueltException("Sprite is not packed.");
    return sprite.GetRenderData().GetPackingRotation();
}

void INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* out)
{
    const Sprite& sprite = Self<Sprite>(self);
    // Raises before anything is written to out. Unpacked sprites and those packed as rectangles
    // both pass.
    if (PackedTight(sprite))
        Scripting::RaiseQueltException("Sprite is not rectangle-packed. TextureRect is invalid.");
    WriteOut(out, sprite.GetRenderData().textureRect);
}

void Internal_GetTextureRectOffset(ScriptingObjectPtr self, Vector2f* out)
{
    const Sprite& sprite = Self<Sprite>(self);
    if (PackedTight(sprite))
        Scripting::RaiseQueltException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    WriteOut(out, sprite.GetRenderData().textureRectOffset);
}

void Internal_GetPivot(ScriptingObjectPtr self, Vector2f* out)
{
    WriteOut(out, Self<Sprite>(self).GetPivot());
}

void INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* out)
{
    WriteOut(out, Self<Sprite>(self).GetBorder());
}

ScriptingArrayPtr get_vertices(ScriptingObjectPtr self)
{
    const SharedSpriteGeometry* geometry = GeometryOf(Self<Sprite>(self));
    ScriptingArrayPtr array = Vector2Array(geometry->vertices.size());
    for (size_t i = 0; i < geometry->vertices.size(); ++i)
    {
        // Each stored vertex holds a position and a uv, so the x and y pairs are picked out one by
        // one; a block copy would carry the other fields along.
        const Vector2f v(geometry->vertices[i].position.x, geometry->vertices[i].position.y);
        std::memcpy(Scripting::GetArrayElementPtr(array, i, sizeof(Vector2f)), &v, sizeof(v));
    }
    return array;
}

ScriptingArrayPtr get_triangles(ScriptingObjectPtr self)
{
    const SharedSpriteGeometry* geometry = GeometryOf(Self<Sprite>(self));
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().uInt16,
                                                         sizeof(uint16_t), geometry->indices.size());
    // An empty array has no element 0 to point at, so the copy is skipped and the empty array is
    // returned. Otherwise one block copy is enough, since both sides hold plain 16-bit values: six
    // indices take 12 bytes.
    if (!geometry->indices.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(uint16_t)), geometry->indices.data(),
                    geometry->indices.size() * sizeof(uint16_t));
    return array;
}

ScriptingArrayPtr get_uv(ScriptingObjectPtr self)
{
    Sprite& sprite = Self<Sprite>(self);
    // Has to come before the copy below, which would otherwise hand out uv values from before the
    // refresh.
    sprite.GetRenderData().RefreshUVs(false);
    const SharedSpriteGeometry* geometry = GeometryOf(sprite);
    ScriptingArrayPtr array = Vector2Array(geometry->vertices.size());
    for (size_t i = 0; i < geometry->vertices.size(); ++i)
        std::memcpy(Scripting::GetArrayElementPtr(array, i, sizeof(Vector2f)), geometry->vertices[i].uv,
                    sizeof(Vector2f));
    return array;
}

void OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles)
{
    Sprite& sprite = Self<Sprite>(self);
    // Only a sprite with the tight-mesh bit takes script geometry. For others the error is logged
    // against the sprite's instance ID and the call returns without raising, the geometry
    // unchanged.
    if ((sprite.GetRenderData().settingsRaw & kSpriteMeshTight) == 0)
    {
        const std::string message =
            std::string("Not allowed to override geometry on sprite '") + sprite.GetName() + "'";
        ErrorStringObject(message.c_str(), sprite.GetInstanceID());
        return;
    }
    // Lengths stay in size_t until they are capped; a direct cast of 0x80000000 to int would come
    // out negative.
    const size_t vertexCount = size_t(Scripting::GetArrayLengthSafe(vertices));
    const size_t indexCount = size_t(Scripting::GetArrayLengthSafe(triangles));
    // Counts past what an int holds read as too large.
    sprite.OverrideGeometry(Elements<Vector2f>(vertices), vertexCount > 0x7FFFFFFF ? 0x7FFFFFFF : int(vertexCount),
                            Elements<uint16_t>(triangles), indexCount > 0x7FFFFFFF ? 0x7FFFFFFF : int(indexCount));
}

ScriptingObjectPtr GetSprite_INTERNAL(ScriptingObjectPtr self)
{
    const PPtr<Sprite> sprite = Self<SpriteRenderer>(self).GetSprite();
    // Instance ID 0 stands for no sprite and gives null without resolving the reference. Any other
    // ID is resolved to the object by the cast.
    return sprite.GetInstanceID() != 0 ? WrapperFor(static_cast<Sprite*>(sprite)) : nullptr;
}

void SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    SpriteRenderer& renderer = Self<SpriteRenderer>(self);
    // Only the instance ID is taken from the wrapper, so the sprite itself is not resolved here.
    // Null becomes ID 0, which GetSprite_INTERNAL reads as no sprite.
    renderer.SetSprite(PPtr<Sprite>(sprite != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(sprite) : 0));
}

void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    WriteOut(out, Self<SpriteRenderer>(self).GetColor());
}

void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    Self<SpriteRenderer>(self).SetColor(*color);
}

bool get_flipX(ScriptingObjectPtr self)
{
    return Self<SpriteRenderer>(self).GetFlipX();
}

void set_flipX(ScriptingObjectPtr self, bool flip)
{
    Self<SpriteRenderer>(self).SetFlipX(flip);
}

bool get_flipY(ScriptingObjectPtr self)
{
    return Self<SpriteRenderer>(self).GetFlipY();
}

void set_flipY(ScriptingObjectPtr self, bool flip)
{
    Self<SpriteRenderer>(self).SetFlipY(flip);
}

void DataUtility_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    // The sprite is an ordinary argument here, yet it is resolved through Self as in the instance
    // calls, so a bad one meets the same handling.
    WriteOut(out, Self<Sprite>(sprite).GetOuterUV());
}

void DataUtility_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    WriteOut(out, Self<Sprite>(sprite).GetInnerUV());
}

void DataUtility_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f* out)
{
    WriteOut(out, Self<Sprite>(sprite).GetPadding());
}

void DataUtility_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out)
{
    const Vector4f& border = Self<Sprite>(sprite).GetBorder();
    // Adds opposite sides of the border, x with z for the width and y with w for the height: a
    // border of (4, 3, 6, 5) gives (10, 8).
    WriteOut(out, Vector2f(border.x + border.z, border.y + border.w));
}
} // namespace SpriteICalls
