Shader "Scripted/Unlit" {
Properties { _Color ("Color", Color) = (1,1,1,1) _MainTex ("Base", 2D) = "white" {} }
SubShader { Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
  Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Color [_Color] SetTexture [_MainTex] { combine texture * primary } }
}
Fallback Off
}
