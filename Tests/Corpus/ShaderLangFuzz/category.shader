Shader "Test/Category" {
Category {
  ZWrite Off Cull Front
  Category { Blend SrcAlpha OneMinusSrcAlpha
    SubShader { Pass { } }
  }
  SubShader { Pass { } }
}
SubShader { Pass { } }
}