Shader "Test/HugeBuffer" {
SubShader { Pass {
  Program "vp" { SubProgram { "code" ConstBuffer "CB" 99999999999999999999 Vector 0 [_InCB] BindCB "CB" 2 } }
  Program "fp" { SubProgram { "code" } }
} }
}
