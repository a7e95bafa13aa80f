// Two dual-lens frames to the cube that one of the lenses saw.
//
// Beyond its reach a lens is continued with the other's picture, shifted by what the two differ by
// at the seam. So the two cubes are equal where the lenses agree, and blending cannot change them;
// where one lens is darker, they differ evenly, and blending spreads the step out.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "cube.glsl"
#include "eac.glsl"
#include "frame.glsl"

layout(location = 0) in vec2 uv;

layout(std140, binding = 0) uniform HalfCube {
    uint selector;  // 0 for the back lens, 1 for the front lens.
};

// A strip is: outer half, inner half, middle face, inner half, outer half. These are fractions of
// its width.
float FaceWidth() {
    return frames[0].height / frames[0].width;
}

float HalfWidth() {
    return (1.0 - FaceWidth()) / 4.0;
}

// One stored half of a side face: the inner (`side` -1) or the outer (1). `along` runs from -1 at
// the middle face to 1 at the end of the strip.
vec3 SampleHalf(int face, float side, float along, float v) {
    float outwards = PlaceInStrip(face);
    float join = 0.5 + outwards * (0.5 - HalfWidth());
    float faceEdge = join + outwards * side * HalfWidth();
    float u = faceEdge + outwards * (along - side) * FaceWidth() / 2.0;
    vec4 bounds = vec4(min(join, faceEdge), 0.0, max(join, faceEdge), 1.0);
    return SampleStrip(IsOnFrontStrip(face), vec2(u, v), bounds);
}

vec3 FaceColor(int face, vec2 e) {
    vec2 st = AsInStrip(face, e);
    float v = 0.5 + st.y / 2.0;
    if (PlaceInStrip(face) == 0.0) {
        vec2 middle = vec2(0.5 + st.x * FaceWidth() / 2.0, v);
        return SampleStrip(IsOnFrontStrip(face), middle, kWholeFrame);
    }

    // The lens that saw a strip's middle face also saw its inner halves.
    float own = IsOnFrontStrip(face) == (selector == 1u) ? -1.0 : 1.0;
    // A lens is used for half of the overlap; its last pixels are the least reliable.
    float reach = (2.0 * HalfWidth() / FaceWidth() - 1.0) / 2.0;
    float along = st.x * PlaceInStrip(face);
    float nearest = own * max(own * along, -reach);
    vec3 continuation = SampleHalf(face, -own, along, v) - SampleHalf(face, -own, nearest, v);
    return SampleHalf(face, own, nearest, v) + continuation;
}

void main() {
    vec2 e = ToEquiAngular(PointFromTopLeft(uv));
    FILL_FACES(FaceColor, e);
}
