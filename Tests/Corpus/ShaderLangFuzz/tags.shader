Shader "Test/Tags" {
SubShader {
  Tags { "Queue" = "Geometry" "RenderType" = "Opaque" "RenderType" = "Transparent" }
  LOD 300
  Name "first"
  Pass { Tags { "Queue" = "Transparent" LightMode = ForwardBase } }
  Pass { Name "Second" }
}
}