Shader "Test/FixedFunction" {
SubShader {
  Material { Diffuse (1,0,0,1) Ambient [_Amb] Specular (1,1,1) Emission (0,0,0,0) Shininess [_Shin] }
  Fog { Color (1,1,1,1) Mode Exp2 Density 0.5 Range 1, 100 }
  Pass {
    Lighting On SeparateSpecular On Color [_Color] ColorMaterial Emission
    ColorMask RGB AlphaTest Greater 0.5 LOD 200 GpuProgramID 12
    BindChannels { Bind "Vertex", vertex Bind "Normal", normal Bind "Tangent", texcoord2 Bind "Normal", color Bind "texcoord", attr2 }
    SetTexture [_MainTex] { ConstantColor (1,1,1,0.5) Combine texture * primary double, texture * primary double }
    SetTexture [_Second] { Combine previous lerp (texture) constant Matrix [quelt_LightmapMatrix] }
    SetTexture [_Third] { Combine one - texture + previous quad Matrix [_Other] }
    SetTexture [_Fourth]
  }
  Pass { AlphaTest [_Cmp] [_Ref] ColorMask 0 }
  Pass { AlphaTest On 0.25 ColorMask Off }
  Pass { AlphaTest Off ColorMask [_Mask] }
}
}