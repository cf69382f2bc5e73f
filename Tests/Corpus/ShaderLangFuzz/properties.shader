Shader "Test/Properties" {
Properties {
  [HideInInspector] [MyAttr] [gamma] [Header(Main, x.y)] _Color ("Main Color", Color) = (1,0.5,0.25,1)
  [hdr] _Vec ("Vec", Vector) = (1,2,3)
  _FloatVec ("F", Float) = (4,5,6,7)
  _F ("F", Float) = 1.5
  _Int ("I", Int) = 3
  _R ("R", Range(0, 1)) = 0.5
  [NoScaleOffset] [Normal] [PerRendererData] [sRGB] _MainTex ("Tex", 2D) = "white" { TexGen SphereMap Matrix [_M] LightmapMode 3D }
  _Cube ("Cube", Cube) = "" {}
}
SubShader { Pass { } }
}