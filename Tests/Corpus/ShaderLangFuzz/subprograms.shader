Shader "Test/SubPrograms" {
SubShader { Pass {
  Program "vp" {
    SubProgram "opengl " { "gl code" }
    SubProgram "d3d11 " { Keywords { "A" "B" } "dx code" GpuProgramIndex 7 Bind "vertex" Vertex Bind "texcoord1" TexCoord1 Bind "tangent" ATTR3
      Vector 0 [_Color] Vector 1 [_V3] 3 Float 2 [_F] ScalarInt 3 [_I] VectorHalf 4 [_H] 2 Matrix 5 [_M] Matrix 6 [_M3] 3 MatrixHalf 7 [_MH]
      ConstBuffer "CB" 20 Vector 0 [_InCB] Matrix 16 [_MInCB]
      BindCB "CB" 2 SetBuffer 1 [_Buf]
      SetTexture 0 [_MainTex] 2D 1 SetTexture 3 [_Cube] CUBE SetTexture [_Auto] 3D
    }
    SubProgram { "any" }
  }
  Program "fp" { SubProgram "d3d9 " { "d3d9 only" } }
} }
}