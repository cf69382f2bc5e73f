Shader "Test/Directives" {
/* outer /* inner */ still comment */
#warning watch this
#line 40
SubShader { Pass { } }
}