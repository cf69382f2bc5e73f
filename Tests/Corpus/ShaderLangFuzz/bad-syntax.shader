Shader "Test/Bad" {
SubShader { ZWrite Off }
}