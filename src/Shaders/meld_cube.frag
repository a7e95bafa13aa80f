// Adds one level's detail, blended through that level's mask, to the blend of the coarser levels.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"

layout(location = 0) in vec2 uv;
layout(binding = 0) uniform samplerCube coarserFront;
layout(binding = 1) uniform samplerCube front;
layout(binding = 2) uniform samplerCube coarserBack;
layout(binding = 3) uniform samplerCube back;
layout(binding = 4) uniform samplerCube coarserBlend;
layout(binding = 5) uniform samplerCube mask;

vec3 FaceColor(int face, vec2 p) {
    vec3 d = Direction(face, p);
    vec3 frontDetail = textureLod(front, d, 0.0).rgb - textureLod(coarserFront, d, 0.0).rgb;
    vec3 backDetail = textureLod(back, d, 0.0).rgb - textureLod(coarserBack, d, 0.0).rgb;
    return textureLod(coarserBlend, d, 0.0).rgb +
           mix(backDetail, frontDetail, textureLod(mask, d, 0.0).r);
}

void main() {
    vec2 p = PointFromBottomLeft(uv);
    FILL_FACES(FaceColor, p);
}
