Shader "Test/Depth" {
SubShader {
  Pass { ZTest Greater ZWrite Off Cull Front Offset -1, [_Units] }
  Pass { ZTest [_ZTest] ZWrite [_ZWrite] Cull [_Cull] }
  Pass { ZTest Off Cull Off AlphaToMask On }
}
}