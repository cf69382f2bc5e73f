#pragma once
// The GUI's clip texture (16 x 16 alpha, transparent border) and its three
// materials over the built-in GUI shaders, made on first use. Main thread.

namespace Quelt
{
class Material;
}
class Object;
class Texture2D;

void InitializeGUIClipTexture();
// Null before InitializeGUIClipTexture.
Texture2D* GetGUIClipTexture();
// Null when the built-in shader is not there.
Quelt::Material* GetGUIBlitMaterial();
Quelt::Material* GetGUIBlendMaterial();
Quelt::Material* GetGUITextMaterial();

// The built-in skins by index 0 to 3 (entry 0, the game skin, loads on first
// use); null for an empty entry or another index.
Object* GetBuiltinGUISkin(int index);
Object* GetDefaultGUISkin();
