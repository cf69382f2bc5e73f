Shader "Test/Fallback" {
SubShader { Pass { } }
Fallback "Diffuse", 1
Dependency "Base" = "Test/Base"
Dependency "Add" = "Test/Add"
CustomEditor "MyEditor"
}