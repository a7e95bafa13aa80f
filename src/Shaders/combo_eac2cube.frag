// One frame, the front strip above the back strip, to a cube.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"
#include "eac.glsl"
#include "frame.glsl"

layout(location = 0) in vec2 uv;

vec3 FaceColor(int face, vec2 e) {
    float top = IsOnFrontStrip(face) ? 0.0 : 0.5;
    vec2 inStrip = StripCoordinate(face, e);
    return SampleFirstFrame(vec2(inStrip.x, top + 0.5 * inStrip.y), vec4(0.0, top, 1.0, top + 0.5));
}

void main() {
    vec2 e = ToEquiAngular(PointFromTopLeft(uv));
    FILL_FACES(FaceColor, e);
}
