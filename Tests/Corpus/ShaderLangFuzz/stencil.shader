Shader "Test/Stencil" {
SubShader {
  Stencil { Ref 2 ReadMask [_Read] WriteMask 7 Comp Equal Pass Replace Fail IncrWrap ZFail DecrSat
            CompFront Less PassFront Invert FailFront Zero ZFailFront Keep
            CompBack [_Comp] PassBack IncrSat FailBack DecrWrap ZFailBack Replace }
  Pass { }
}
}