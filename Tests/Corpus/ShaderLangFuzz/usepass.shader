Shader "Test/UsePass" {
SubShader { UsePass "Other/Shader/FORWARD" Pass { } }
}