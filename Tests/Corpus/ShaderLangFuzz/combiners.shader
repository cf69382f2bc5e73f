Shader "Test/Combiners" {
SubShader { Pass {
  SetTexture [_A] { Combine texture + - primary }
  SetTexture [_B] { Combine texture dot3 primary }
  SetTexture [_C] { Combine texture dot3rgba primary }
  SetTexture [_D] { Combine texture * primary + constant }
  SetTexture [_E] { Combine texture * primary + - constant }
  SetTexture [_F] { Combine texture * primary - constant }
  SetTexture [_G] { Combine texture - primary, previous }
} }
}