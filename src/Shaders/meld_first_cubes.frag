// Blends the coarsest level of the two lenses' pyramids.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"

layout(location = 0) in vec2 uv;
layout(binding = 0) uniform samplerCube front;
layout(binding = 1) uniform samplerCube back;
layout(binding = 2) uniform samplerCube mask;

vec3 FaceColor(int face, vec2 p) {
    vec3 d = Direction(face, p);
    return mix(textureLod(back, d, 0.0).rgb, textureLod(front, d, 0.0).rgb,
               textureLod(mask, d, 0.0).r);
}

void main() {
    vec2 p = PointFromBottomLeft(uv);
    FILL_FACES(FaceColor, p);
}
