// The chroma plane of a picture that is about to be encoded.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "bt709.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 chroma;
layout(binding = 0) uniform sampler2D picture;

// Chroma lies on the even columns, between two rows. `uv` is where four pixels meet, so two taps
// weigh three columns 1, 2, 1.
void main() {
    vec2 left = uv - vec2(1.0 / float(textureSize(picture, 0).x), 0.0);
    vec3 mean = 0.5 * (textureLod(picture, left, 0.0).rgb + textureLod(picture, uv, 0.0).rgb);
    chroma = vec4(ToYCbCr(mean).yz, 0.0, 1.0);
}
