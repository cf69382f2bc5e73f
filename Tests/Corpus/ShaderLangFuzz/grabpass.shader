Shader "Test/GrabPass" {
SubShader {
  GrabPass { }
  GrabPass { "_Named" Name "grabber" Tags { "LightMode" = "Always" } "_Last" }
  Pass { }
}
}