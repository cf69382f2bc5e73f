Shader "Test/FallbackOff" {
Fallback "Earlier"
SubShader { Pass { } }
Fallback Off
}