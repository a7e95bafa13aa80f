// The luma plane of a picture that is about to be encoded.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "bt709.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 luma;
layout(binding = 0) uniform sampler2D picture;

void main() {
    luma = vec4(ToYCbCr(textureLod(picture, uv, 0.0).rgb).x);
}
