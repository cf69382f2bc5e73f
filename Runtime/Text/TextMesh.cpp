/*
 * Turns a component's text and settings into a mesh in the component's own space and gives it to
 * the renderer on the same game object. ApplyToMesh does the work: it asks TextMeshGenerator for a
 * cached layout and copies that, transformed, into the component's private mesh, so one cached
 * layout can serve several components. SetupMeshRenderer is the lighter path, which connects mesh
 * and material without laying out text. The private mesh is made on demand and remembered by
 * pointer and instance ID together, so clean-up can tell whether it still exists.
 */
#include "Runtime/Text/TextMesh.h"

#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"

QUELT_IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

// The mesh is not released here; MainThreadCleanup does that.
TextMesh::~TextMesh() = default;

void TextMesh::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(TextMesh), kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<TextMesh*>(receiver)->SetupMeshRenderer(); },
        ClassID(Component));
}

void TextMesh::MainThreadCleanup()
{
    // Objects die in no fixed order at shut-down: the mesh may be gone.
    if (m_Mesh != nullptr && Object::IDToPointer(m_MeshID) == m_Mesh)
        DestroySingleObject(m_Mesh);
    // Cleared so that a second clean-up finds nothing to destroy.
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

// Writes the fields directly instead of through the setters, so no rebuild runs here.
void TextMesh::Reset()
{
    Super::Reset();
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_TabSize = 4.0f;
}

// An inactive component skips both steps. The setters have no such check and rebuild the mesh even
// then.
void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kAwakeCreatedFromCode);
        m_Mesh->SetHideFlags(61);
        // Kept beside the pointer because a pointer alone cannot show that its object has been
        // destroyed.
        m_MeshID = m_Mesh->GetInstanceID();
    }
    return m_Mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = static_cast<Font*>(PPtrBase::Dereference(m_Font.GetInstanceID())))
        return font;
    return GetDefaultTextFont();
}

// Rebuilds the private mesh from the current fields. Nothing is wrapped, since the wrap width
// passed on is 0, and each early return leaves the mesh and the rebuild count as they were.
void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    // No font to lay out with: the mesh keeps what it had.
    if (font == nullptr)
        return;
    UTF16String text(m_Text.c_str());
    // The generator belongs to the cache and may be collected later, so the pointer is used within
    // this call and not stored.
    TextMeshGenerator* generator = TextMeshGenerator::Get(
        reinterpret_cast<const uint16_t*>(text.GetText()), text.GetLength(), font, m_Anchor, m_Alignment, 0.0f,
        m_TabSize, m_LineSpacing, m_RichText, false, m_Color, 1.0f, m_FontSize, m_FontStyle);
    if (generator == nullptr || generator->GetMesh() == nullptr)
        return;
    ++m_Rebuilds;
    const float w = generator->GetBounds().width, h = generator->GetBounds().height;
    // The negative width and doubled height make GetTextOffset place the anchor at the origin.
    // With w = 40, h = 10 and anchor 4 (column 1, row 1) it gives x = -40 / 2 = -20 and y = (20 -
    // 10) / 2 = 5.
    const Vector2f o = generator->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float x = o.x;
    // Alignments 1 and 2 move the text back by half or all of its width: in the example above,
    // alignment 1 gives -20 + 20 = 0.
    if (m_Alignment == 1)
        x += w * 0.5f;
    else if (m_Alignment == 2)
        x += w;
    const float s = m_CharacterSize * font->m_PixelScale;
    Matrix4x4f m;
    // The text offset is in layout units and needs the factor s; m_OffsetZ is applied unscaled.
    m.SetTranslate(Vector3f(s * x, s * o.y, m_OffsetZ));
    // Layout y grows downwards from line to line, so the negative factor turns the text y up.
    m.Scale(Vector3f(s, -s, s));
    mesh->CopyTransformed(*generator->GetMesh(), m);
    AABB box;
    // The box goes through the same matrix as the vertices, so the two keep matching.
    TransformAABB(generator->GetMesh()->GetLocalAABB(), m, box);
    mesh->SetLocalAABB(box);
    if (GetGameObjectPtr() != nullptr)
        if (MeshRenderer* renderer = GetGameObject().QueryComponentExactType<MeshRenderer>())
            renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
}

// Does nothing without a game object, while inactive, or when there is no MeshRenderer beside the
// component.
void TextMesh::SetupMeshRenderer()
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    MeshRenderer* renderer = GetGameObject().QueryComponentExactType<MeshRenderer>();
    if (renderer == nullptr)
        return;
    renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()->GetInstanceID()));
    // The font's material only fills a first slot whose material does not resolve. A material
    // already assigned stays, and a renderer without slots gets none.
    if (renderer->GetMaterialCount() > 0 && PPtrBase::Dereference(renderer->GetMaterial(0).GetInstanceID()) == nullptr)
        if (Font* font = GetFont())
            renderer->SetMaterial(font->m_DefaultMaterial, 0);
}

void TextMesh::SetText(const QueltStr& text)
{
    if (text.size() == m_Text.size() && std::memcmp(text.data(), m_Text.data(), text.size()) == 0)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    if (font.GetInstanceID() == m_Font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

// Each setter stores the value first, because ApplyToMesh reads the field. The comparison is
// exact, so any difference in a float causes a rebuild.
#define TEXT_MESH_SETTER(Name, Type, member)                                                                           \
    void TextMesh::Set##Name(Type value)                                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        ApplyToMesh();                                                                                                 \
    }
TEXT_MESH_SETTER(FontSize, int, m_FontSize)
TEXT_MESH_SETTER(FontStyle, int, m_FontStyle)
TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(TabSize, float, m_TabSize)
TEXT_MESH_SETTER(RichText, bool, m_RichText)
#undef TEXT_MESH_SETTER

void TextMesh::SetAlignment(int alignment)
{
    // Narrowed before the comparison so that it is checked in the form it is stored in: 65537
    // becomes 1 and counts as unchanged if 1 is set.
    const int16_t narrow = int16_t(alignment);
    if (narrow == m_Alignment)
        return;
    m_Alignment = narrow;
    ApplyToMesh();
}

void TextMesh::SetAnchor(int anchor)
{
    const int16_t narrow = int16_t(anchor);
    if (narrow == m_Anchor)
        return;
    m_Anchor = narrow;
    ApplyToMesh();
}

void TextMesh::SetColor(const ColorRGBA32& color)
{
    if (color.r == m_Color.r && color.g == m_Color.g && color.b == m_Color.b && color.a == m_Color.a)
        return;
    m_Color = color;
    ApplyToMesh();
}

void ApplyToAllTextMeshes()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    // The list is complete before the first rebuild, because ApplyToMesh may itself produce Mesh
    // objects.
    Object::FindObjectsOfType(ClassID(TextMesh), meshes, false);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
