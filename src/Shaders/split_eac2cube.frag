// Two frames of one strip each to a cube.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"
#include "eac.glsl"
#include "frame.glsl"

layout(location = 0) in vec2 uv;

vec3 FaceColor(int face, vec2 e) {
    return SampleStrip(IsOnFrontStrip(face), StripCoordinate(face, e), kWholeFrame);
}

void main() {
    vec2 e = ToEquiAngular(PointFromTopLeft(uv));
    FILL_FACES(FaceColor, e);
}
