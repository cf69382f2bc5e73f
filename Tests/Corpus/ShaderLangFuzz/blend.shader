Shader "Test/Blend" {
SubShader {
  Pass { Blend SrcAlpha OneMinusSrcAlpha, One Zero BlendOp RevSub, Max }
  Pass { Blend [_Src] [_Dst] BlendOp Add }
  Pass { Blend DstColor Zero Blend Off }
}
}