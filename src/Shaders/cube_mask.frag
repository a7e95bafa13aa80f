// The front lens's share of each direction: 1 ahead, 0 behind.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"

layout(location = 0) in vec2 uv;

// About half a degree, which stays inside the lenses' overlap.
const float kFeather = 0.009;

vec3 FaceColor(int face, vec2 p) {
    return vec3(smoothstep(-kFeather, kFeather, Direction(face, p).z));
}

void main() {
    vec2 p = PointFromTopLeft(uv);
    FILL_FACES(FaceColor, p);
}
