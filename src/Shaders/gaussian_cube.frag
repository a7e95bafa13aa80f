// The next coarser level of a pyramid of cubes.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"

layout(location = 0) in vec2 uv;
layout(binding = 0) uniform samplerCube finer;

vec3 Tap(int face, vec2 p) {
    return textureLod(finer, Direction(face, p), 0.0).rgb;
}

// Four filtered taps, each 3/4 of a finer pixel off centre, weigh 4x4 pixels as 1 3 3 1.
vec3 FaceColor(int face, vec2 p) {
    float d = 0.75 * 2.0 / float(textureSize(finer, 0).x);
    return 0.25 * (Tap(face, p + vec2(-d, -d)) + Tap(face, p + vec2(d, -d)) +
                   Tap(face, p + vec2(-d, d)) + Tap(face, p + vec2(d, d)));
}

void main() {
    vec2 p = PointFromBottomLeft(uv);
    FILL_FACES(FaceColor, p);
}
